#include "DateTimeText.h"

#include <QLocale>
#include <QRegularExpression>

namespace DateTimeText {

QString dateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    format.replace(twoDigitYear, QStringLiteral("yyyy"));
    return format;
}

QString date(const QDate& date)
{
    return QLocale().toString(date, dateFormat());
}

QString timeFormat()
{
    // The long format has seconds; drop its time zone and the space before it.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    format.remove(zone);
    return format.trimmed();
}

QString time(const QTime& time)
{
    return QLocale().toString(time, timeFormat());
}

} // namespace DateTimeText
