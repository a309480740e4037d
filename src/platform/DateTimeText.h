#pragma once

#include <QDate>
#include <QString>
#include <QTime>

// Dates and times as the user's locale writes them (QLocale()).
namespace DateTimeText {

// The short date format with a two-digit year widened to four digits,
// because a two-digit year read back lands in the 1900s.
QString dateFormat();
QString date(const QDate& date);

// The time format with seconds and without a time zone.
QString timeFormat();
QString time(const QTime& time);

} // namespace DateTimeText
