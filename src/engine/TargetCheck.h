#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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
    // Folders or files that could not be read, in the words of their errors.
    QStringList problems;

    int failed() const { return int(failedPaths.size()); }
};

// Checks the regular files in folder, and with subfolders those in the folders below it.
Result of(const QString& folder, bool subfolders);

// "Check failed: PATH (the content changed since it was copied, but its size
// and time did not)", with the path as escaped by the caller.
QString failedLine(const QString& pathText);

// "Checked N files: F failed, C changed since they were copied, S without a recorded hash".
QString summary(const Result& result);

} // namespace TargetCheck
