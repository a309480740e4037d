#include "log/LogLine.h"

#include "log/LogPathText.h"
#include "platform/Clock.h"
#include "platform/DateTimeText.h"

namespace LogLine {

namespace {

const QString HeaderPrefix = QStringLiteral("Copying started: ");
const QString CancelPrefix = QStringLiteral("Copying Canceled: ");
const QString DonePrefix = QStringLiteral("Copying DONE: ");
const QString CheckHeaderPrefix = QStringLiteral("Checking started: ");
const QString CheckCancelPrefix = QStringLiteral("Checking Canceled: ");
const QString CheckDonePrefix = QStringLiteral("Checking DONE: ");
const QString LinkSkippedPrefix = QStringLiteral("Link skipped: ");

QString stamped(const QString& caption, const Clock& clock)
{
    // One reading, so a line written at midnight never pairs one day's date with the next day's time.
    const QDateTime now = clock.now();
    return caption + DateTimeText::date(now.date()) + QStringLiteral(" - ") + DateTimeText::time(now.time());
}

} // namespace

QString runHeader(const Clock& clock)
{
    return stamped(HeaderPrefix, clock);
}

QString cancelLine(const Clock& clock)
{
    return stamped(CancelPrefix, clock);
}

QString doneLine(const Clock& clock)
{
    return stamped(DonePrefix, clock);
}

QString checkHeader(const Clock& clock)
{
    return stamped(CheckHeaderPrefix, clock);
}

QString checkCancelLine(const Clock& clock)
{
    return stamped(CheckCancelPrefix, clock);
}

QString checkDoneLine(const Clock& clock)
{
    return stamped(CheckDonePrefix, clock);
}

QString fileLine(const QString& sourceFolder, const QString& fileName, const QString& targetFolder)
{
    return sourceFolder + fileName + QStringLiteral("  -->  ") + targetFolder + fileName;
}

QString copyFailed(const QByteArray& source, const QByteArray& target, const QString& why)
{
    return QStringLiteral("Copy failed: %1  -->  %2 (%3)").arg(pathText(source), pathText(target), why);
}

QString copyFailed(const QByteArray& path, const QString& why)
{
    return QStringLiteral("Copy failed: %1 (%2)").arg(pathText(path), why);
}

QString folderSkipped(const QByteArray& folder, const QString& why)
{
    return QStringLiteral("Folder skipped: %1 (%2)").arg(pathText(folder), why);
}

QString notRemoved(const QByteArray& path, const QString& why)
{
    return QStringLiteral("Not removed: %1 (%2)").arg(pathText(path), why);
}

QString linkSkipped(const QByteArray& path, SkippedLink kind)
{
    return LinkSkippedPrefix + pathText(path) +
           (kind == SkippedLink::ToFolder ? QStringLiteral(" (a link to a folder)")
                                          : QStringLiteral(" (the link points nowhere)"));
}

QString notCopied(const QByteArray& path)
{
    return QStringLiteral("Not copied: ") + pathText(path) + QStringLiteral(" (the run was cancelled)");
}

bool isLinkSkipped(const QString& line)
{
    return line.startsWith(LinkSkippedPrefix);
}

bool isFailure(const QString& line)
{
    // A file line starts with an absolute path, so no file line reads like these.
    return line.startsWith(QLatin1String("Copy failed: ")) || line.startsWith(QLatin1String("Folder skipped: ")) ||
           line.startsWith(QLatin1String("Folder not finished: ")) ||
           line.startsWith(QLatin1String("Check failed: ")) || line.startsWith(QLatin1String("Nothing removed: ")) ||
           line.startsWith(QLatin1String("Not removed: "));
}

bool isRunHeader(const QString& line)
{
    return line.startsWith(HeaderPrefix) || line.startsWith(CheckHeaderPrefix);
}

bool isRunEnd(const QString& line)
{
    return line.startsWith(CancelPrefix) || line.startsWith(DonePrefix) || line.startsWith(CheckCancelPrefix) ||
           line.startsWith(CheckDonePrefix);
}

} // namespace LogLine
