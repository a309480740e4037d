#include "log/LogLine.h"

#include "log/LogLineKind.h"
#include "log/LogPathText.h"
#include "platform/Clock.h"
#include "platform/DateTimeText.h"

namespace LogLine {

namespace {

QString stamped(Kind kind, const Clock& clock)
{
    // One reading, so a line written at midnight never pairs one day's date with the next day's time.
    const QDateTime now = clock.now();
    return line(kind, DateTimeText::date(now.date()) + QStringLiteral(" - ") + DateTimeText::time(now.time()));
}

} // namespace

QString runHeader(const Clock& clock)
{
    return stamped(Kind::RunHeader, clock);
}

QString cancelLine(const Clock& clock)
{
    return stamped(Kind::RunCancelled, clock);
}

QString doneLine(const Clock& clock)
{
    return stamped(Kind::RunDone, clock);
}

QString checkHeader(const Clock& clock)
{
    return stamped(Kind::CheckHeader, clock);
}

QString checkCancelLine(const Clock& clock)
{
    return stamped(Kind::CheckCancelled, clock);
}

QString checkDoneLine(const Clock& clock)
{
    return stamped(Kind::CheckDone, clock);
}

QString fileLine(const QString& sourceFolder, const QString& fileName, const QString& targetFolder)
{
    // Nothing is put between folder and name, so a folder without its final "/" would run into the
    // name.
    return sourceFolder + fileName + QStringLiteral("  -->  ") + targetFolder + fileName;
}

QString copyFailed(const QByteArray& source, const QByteArray& target, const QString& why)
{
    return line(Kind::CopyFailed, QStringLiteral("%1  -->  %2 (%3)").arg(pathText(source), pathText(target), why));
}

QString copyFailed(const QByteArray& path, const QString& why)
{
    return line(Kind::CopyFailed, QStringLiteral("%1 (%2)").arg(pathText(path), why));
}

QString folderSkipped(const QByteArray& folder, const QString& why)
{
    return line(Kind::FolderSkipped, QStringLiteral("%1 (%2)").arg(pathText(folder), why));
}

QString notRemoved(const QByteArray& path, const QString& why)
{
    return line(Kind::NotRemoved, QStringLiteral("%1 (%2)").arg(pathText(path), why));
}

QString linkSkipped(const QByteArray& path, SkippedLink kind)
{
    return line(Kind::LinkSkipped,
                pathText(path) + (kind == SkippedLink::ToFolder ? QStringLiteral(" (a link to a folder)")
                                                                : QStringLiteral(" (the link points nowhere)")));
}

QString notCopied(const QByteArray& path)
{
    return line(Kind::NotCopied, pathText(path) + QStringLiteral(" (the run was cancelled)"));
}

QString copiedLine(const QByteArray& source, const QByteArray& target)
{
    return pathText(source) + QStringLiteral("  -->  ") + pathText(target);
}

QString line(Kind kind, const QString& text)
{
    return QLatin1String(rowOf(kind).prefix) + text;
}

std::optional<Kind> kindOf(const QString& line)
{
    // A copied file's line, the most common, begins with its path.
    if (line.isEmpty() || line.front() == u'/')
        return std::nullopt;
    for (const KindRow& row : Kinds) {
        if (line.startsWith(QLatin1String(row.prefix)))
            return row.kind;
    }
    return std::nullopt;
}

bool isLinkSkipped(const QString& text)
{
    return kindOf(text) == Kind::LinkSkipped;
}

bool isFailure(const QString& text)
{
    const std::optional<Kind> kind = kindOf(text);
    return kind && rowOf(*kind).failure;
}

bool isRunHeader(const QString& text)
{
    const std::optional<Kind> kind = kindOf(text);
    return kind == Kind::RunHeader || kind == Kind::CheckHeader;
}

bool isRunEnd(const QString& text)
{
    const std::optional<Kind> kind = kindOf(text);
    return kind == Kind::RunCancelled || kind == Kind::RunDone || kind == Kind::CheckCancelled ||
           kind == Kind::CheckDone;
}

} // namespace LogLine
