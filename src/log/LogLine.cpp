#include "LogLine.h"

#include <Clock.h>
#include <DateTimeText.h>

namespace LogLine {

namespace {

QString stamped(const QString& caption, const Clock& clock)
{
    const QString date = DateTimeText::date(clock.now().date());
    const QString time = DateTimeText::time(clock.now().time());
    return caption + date + QStringLiteral(" - ") + time;
}

} // namespace

QString runHeader(const Clock& clock)
{
    return stamped(QStringLiteral("Copying started: "), clock);
}

QString cancelLine(const Clock& clock)
{
    return stamped(QStringLiteral("Copying Canceled: "), clock);
}

QString doneLine(const Clock& clock)
{
    return stamped(QStringLiteral("Copying DONE: "), clock);
}

QString fileLine(const QString& sourceFolder, const QString& fileName, const QString& targetFolder)
{
    return sourceFolder + fileName + QStringLiteral("  -->  ") + targetFolder + fileName;
}

} // namespace LogLine
