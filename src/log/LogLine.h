#pragma once

#include <QByteArray>
#include <QString>

class Clock;

// The texts of the lines the copy log is made of. Dates and times are the
// user's locale's (DateTimeText); a line's date and time come from one
// reading of the clock.
namespace LogLine {

QString runHeader(const Clock& clock);
QString cancelLine(const Clock& clock);
QString doneLine(const Clock& clock);
// The same three for a check of a target (--check, "Check target..."), so
// that the log never says a copy ran when none did: "Checking started: ",
// "Checking Canceled: ", "Checking DONE: ".
QString checkHeader(const Clock& clock);
QString checkCancelLine(const Clock& clock);
QString checkDoneLine(const Clock& clock);
// Both folders end with "/": "/src/a.txt  -->  /dst/a.txt".
QString fileLine(const QString& sourceFolder, const QString& fileName, const QString& targetFolder);
// The same of a file's whole paths, escaped: a copied file's line.
QString copiedLine(const QByteArray& source, const QByteArray& target);
// "Copy failed: SOURCE  -->  TARGET (why)", the paths escaped.
QString copyFailed(const QByteArray& source, const QByteArray& target, const QString& why);
// "Copy failed: PATH (why)": a step of the run that is no one file's copy
// (the final flush, the sum file, pruning the history).
QString copyFailed(const QByteArray& path, const QString& why);
// "Folder skipped: FOLDER (why)", the path escaped.
QString folderSkipped(const QByteArray& folder, const QString& why);
// "Not removed: PATH (why)", what /P was to remove and did not, the path escaped.
QString notRemoved(const QByteArray& path, const QString& why);
// What a run without /B does not copy of a symbolic link met in the source.
enum class SkippedLink { ToFolder, Dangling };
// "Link skipped: " + the link's path + why: a note, not a failure.
QString linkSkipped(const QByteArray& path, SkippedLink kind);
bool isLinkSkipped(const QString& line);
// "Not copied: " + the source's path + " (the run was cancelled)": a copy the
// cancel stopped or left undone, named so that the log skips no file before
// the cancel. Not a failure.
QString notCopied(const QByteArray& path);
// A line the engine writes for something it could not do, as its kind says
// (LogLineKind.h): a file not copied ("Copy failed: ...") or a folder not
// walked ("Folder skipped: ...") or left after a failed copy with /S alone
// ("Folder not finished: "), a file of a target whose content no longer
// matches its hash ("Check failed: ..."), and what /P was to remove and did
// not ("Nothing removed: ...", "Nothing removed under ...", "Not removed: ...").
bool isFailure(const QString& line);
// The run header, the first line of a run that logged anything, or a check's.
bool isRunHeader(const QString& line);
// The cancel and done lines, which end a run's lines, or a check's.
bool isRunEnd(const QString& line);

} // namespace LogLine
