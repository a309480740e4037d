/*
 * Writes dates and times in the default locale's form and reads typed dates back. parse() first
 * takes a time off the end, so that its digits are not counted as date fields, then sorts the rest
 * into numbers and names. A month name, a leading four-digit year or the locale's field order
 * decides what each number means. Input that does not fit gives no value instead of a guess.
 */
#include "platform/DateTimeText.h"

#include <QLocale>
#include <QRegularExpression>

namespace DateTimeText {

QString dateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Matches exactly two y's: "dd/MM/yy" becomes "dd/MM/yyyy", while a format that already has
    // "yyyy" is left alone.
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
    // Turns "HH:mm:ss t" into "HH:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    format.remove(zone);
    return format.trimmed();
}

QString time(const QTime& time)
{
    return QLocale().toString(time, timeFormat());
}

} // namespace DateTimeText

namespace DateTimeText {
namespace {

// The order of day, month and year in the locale's short date format, as 'd', 'M', 'y'.
QString fieldOrder()
{
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    QString order;
    // Only the first of each letter counts, so "dd.MM.yy" gives "dMy".
    for (const QChar c : format) {
        if ((c == u'd' || c == u'M' || c == u'y') && !order.contains(c))
            order += c;
    }
    // The result has three letters in every case, which parse() needs when it indexes by number.
    return order.size() == 3 ? order : QStringLiteral("Mdy");
}

std::optional<int> monthNamed(const QString& word)
{
    const QString folded = word.toCaseFolded();
    // English names are tried after the locale's own, so they are understood under every locale.
    for (const QLocale& locale : {QLocale(), QLocale(QLocale::English)}) {
        for (int month = 1; month <= 12; ++month) {
            for (const auto format : {QLocale::LongFormat, QLocale::ShortFormat}) {
                for (const QString& name :
                     {locale.monthName(month, format), locale.standaloneMonthName(month, format)}) {
                    QString candidate = name.toCaseFolded();
                    // Some locales abbreviate with a full stop, but parse() splits at full stops,
                    // so the word arrives without it.
                    if (candidate.endsWith(u'.'))
                        candidate.chop(1);
                    if (!candidate.isEmpty() && candidate == folded)
                        return month;
                }
            }
        }
    }
    return std::nullopt;
}

bool isDayName(const QString& word)
{
    const QString folded = word.toCaseFolded();
    for (const QLocale& locale : {QLocale(), QLocale(QLocale::English)}) {
        for (int day = 1; day <= 7; ++day) {
            for (const auto format : {QLocale::LongFormat, QLocale::ShortFormat}) {
                QString name = locale.dayName(day, format).toCaseFolded();
                if (name.endsWith(u'.'))
                    name.chop(1);
                if (name == folded)
                    return true;
            }
        }
    }
    return false;
}

int fullYear(const QString& digits)
{
    const int year = digits.toInt();
    // The count of digits decides, not the value: "68" is 2068 and "69" is 1969, but "0068" stays
    // the year 68.
    if (digits.size() > 2)
        return year;
    return year <= 68 ? 2000 + year : 1900 + year;
}

// Takes a time of day off the end of text.
std::optional<QTime> takeTime(QString& text)
{
    // The hour must follow the start, a space or a T, and a fraction of a second is matched but
    // dropped: "2024-05-03T14:30:05.25" gives 14:30:05 and leaves "2024-05-03".
    static const QRegularExpression timePattern(
        QStringLiteral("(?:^|[\\sT])(\\d{1,2}):(\\d{2})(?::(\\d{2}))?(?:[.,]\\d+)?\\s*([ap]\\.?m\\.?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    QString pm = QLocale().pmText();
    QString am = QLocale().amText();
    // Works on a copy, so that text is unchanged when no valid time is found.
    QString stripped = text;
    bool afternoon = false;
    bool morning = false;
    // The locale's own markers are cut off here because the pattern knows only the am and pm
    // forms, which are left for it to match.
    if (!pm.isEmpty() && stripped.endsWith(pm, Qt::CaseInsensitive) &&
        pm.compare(QLatin1String("pm"), Qt::CaseInsensitive) != 0) {
        stripped.chop(pm.size());
        afternoon = true;
    } else if (!am.isEmpty() && stripped.endsWith(am, Qt::CaseInsensitive) &&
               am.compare(QLatin1String("am"), Qt::CaseInsensitive) != 0) {
        stripped.chop(am.size());
        morning = true;
    }
    stripped = stripped.trimmed();
    const QRegularExpressionMatch match = timePattern.match(stripped);
    if (!match.hasMatch())
        return std::nullopt;
    int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    const int second = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    const QString marker = match.captured(4).toLower().remove(u'.');
    afternoon = afternoon || marker == QLatin1String("pm");
    morning = morning || marker == QLatin1String("am");
    if (afternoon || morning) {
        // A marker calls for a 12-hour clock, so "13:00 pm" is refused.
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // The remainder turns 12 into 0 first: 12 am is 0, 12 pm is 12 and 3 pm is 15.
        hour = hour % 12 + (afternoon ? 12 : 0);
    }
    const QTime time(hour, minute, second);
    if (!time.isValid())
        return std::nullopt;
    text = stripped.left(match.capturedStart()).trimmed();
    return time;
}

} // namespace

std::optional<ParsedDate> parse(const QString& input, const QDate& today)
{
    QString text = input.simplified();
    if (text.isEmpty())
        return std::nullopt;
    ParsedDate parsed;
    // A time out of range, such as "25:61", stays in text and fails below as an unknown word, so
    // the whole input is refused. A time alone leaves no numbers and is refused too.
    parsed.time = takeTime(text);

    static const QRegularExpression separators(QStringLiteral("[\\s/.,\\-]+"));
    const QStringList tokens = text.split(separators, Qt::SkipEmptyParts);
    QStringList numbers;
    std::optional<int> month;
    for (const QString& token : tokens) {
        bool isNumber = false;
        token.toUInt(&isNumber);
        // A longer run of digits, such as "20240503", is not split up; it is refused as an unknown
        // word.
        if (isNumber && token.size() <= 4) {
            numbers.append(token);
        } else if (const auto named = monthNamed(token); named && !month) {
            month = named;
        } else if (!isDayName(token)) {
            // Day names are passed over without being checked against the date; any other word,
            // including a second month name, ends the parse.
            return std::nullopt;
        }
    }

    int day = 0;
    int monthNumber = 0;
    // Stands when no year is typed: "5 May" is in today's year.
    int year = today.year();
    if (month) {
        monthNumber = *month;
        if (numbers.size() == 1) {
            day = numbers.at(0).toInt();
        } else if (numbers.size() == 2) {
            // The number that can only be a year is the year; else day first.
            const bool firstIsYear = numbers.at(0).size() > 2 || numbers.at(0).toInt() > 31;
            // "2024 May 3" has its year first; in "3 May 24" neither test holds for 3, so it is
            // the day and 24 becomes 2024.
            day = numbers.at(firstIsYear ? 1 : 0).toInt();
            year = fullYear(numbers.at(firstIsYear ? 0 : 1));
        } else {
            return std::nullopt;
        }
    } else if (numbers.size() == 3 && numbers.at(0).size() == 4) {
        // Four digits in front mean year, month, day under every locale.
        year = numbers.at(0).toInt();
        monthNumber = numbers.at(1).toInt();
        day = numbers.at(2).toInt();
    } else if (numbers.size() == 3 || numbers.size() == 2) {
        QString order = fieldOrder();
        // Without its y the order fits two numbers: "5/3" is 3 May under "Mdy" and 5 March under
        // "dMy".
        if (numbers.size() == 2)
            order.remove(u'y');
        for (int i = 0; i < numbers.size(); ++i) {
            const QChar field = order.at(i);
            if (field == u'd')
                day = numbers.at(i).toInt();
            else if (field == u'M')
                monthNumber = numbers.at(i).toInt();
            else
                year = fullYear(numbers.at(i));
        }
    } else {
        return std::nullopt;
    }
    // QDate does the range check, so 30 February or a month of 13 is refused here.
    parsed.date = QDate(year, monthNumber, day);
    if (!parsed.date.isValid())
        return std::nullopt;
    return parsed;
}

QString text(const ParsedDate& parsed)
{
    QString result = date(parsed.date);
    if (parsed.time)
        result += u' ' + time(*parsed.time);
    return result;
}

} // namespace DateTimeText
