#pragma once

#include "engine/VerifiedSums.h"
#include "platform/SingleFileCopy.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

class Clock;

// --check: the files of a target that carry the hash of a verified copy
// (/V) are read again and compared with it, so that content which rotted on
// the disk since it was copied is found. A file whose size or modification
// time no longer match its hash was changed in the ordinary way and is only
// counted; a file without a hash is skipped and counted.
namespace TargetCheck {

struct Result {
    // The files whose content no longer matches their hash, in the walk's order.
    QList<QByteArray> failedPaths;
    // Files whose content was read and compared, the failed ones among them.
    int checked = 0;
    int changed = 0;
    int withoutHash = 0;
    // Folders or files that could not be read, the target folder itself
    // among them, each a failure line with its path in the log's form:
    // "Folder skipped: PATH (why)" or "Check failed: PATH (it could not be read: why)".
    QStringList problems;
    // The check was stopped before it had read every file.
    bool stopped = false;

    int failed() const { return int(failedPaths.size()); }
};

// How a caller follows and stops a check. A stop is looked at between files
// and between the chunks of a large one.
struct Control {
    std::stop_token stop;
    // After each file looked at, on the checking thread: how many so far.
    std::function<void(int filesSeen)> progress;
};

// The hash recorded for the verified copy open as fd: its extended
// attribute, else its record in sums under relative, its path from the top
// target folder; none when it has neither.
std::optional<SingleFileCopy::VerifiedHash> recordedHash(int fd, const QByteArray& relative, const VerifiedSums& sums);

// Checks the regular files in folder, and with subfolders those in the folders below it.
Result of(const QString& folder, bool subfolders, const Control& control = {});

// "Check failed: PATH (the content changed since it was copied, but its size
// and time did not)", with the path as escaped by the caller.
QString failedLine(const QString& pathText);

// The check in the log's form of a run, with a header of its own
// (LogLine::checkHeader): a failed line for each file that failed, the
// problems, then the done line, or the cancel line when it was stopped.
// After other lines (logHasLines) an empty line parts it from them. The
// lines of a repair (TargetRepair) come before the done line.
QStringList logLines(const Result& result, const Clock& clock, bool logHasLines, const QStringList& repairLines = {});

// "Checked N files: F failed, C changed since they were copied, S without a
// recorded hash", and ", U could not be read" when any could not.
QString summary(const Result& result);

} // namespace TargetCheck
