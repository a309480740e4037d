#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

// Dates and times as the user's locale writes them (QLocale()).
namespace DateTimeText {

// The short date format with a two-digit year widened to four digits,
// because a two-digit year read back lands in the 1900s.
QString dateFormat();
QString date(const QDate& date);

// The time format with seconds and without a time zone.
QString timeFormat();
QString time(const QTime& time);

// A date read from a person's text, with the time of day when the text held one.
struct ParsedDate {
    QDate date;
    std::optional<QTime> time;
};

// Reads a date leniently, as a desktop date parser does: the locale's forms,
// ISO 8601, day, month and year in the locale's order with "/", ".", "-" or a
// space between them, month names of the locale's language (or English), and
// an optional time of day after the date. A two-digit year 00 to 68 means 2000
// to 2068, 69 to 99 means 1969 to 1999; a missing year is today's.
std::optional<ParsedDate> parse(const QString& text, const QDate& today);

// The date text, followed by the time text when there is a time.
QString text(const ParsedDate& parsed);

} // namespace DateTimeText
