/*
 * Holds the conversions that let a caller read a setting as text or as a number, whichever form
 * was stored.
 */
#include "settings/SettingValue.h"

QString SettingValue::toText() const
{
    if (const auto* number = std::get_if<qint32>(&m_value))
        return QString::number(*number);
    return std::get<QString>(m_value);
}

std::optional<qint32> SettingValue::toNumber() const
{
    if (const auto* number = std::get_if<qint32>(&m_value))
        return *number;
    bool ok = false;
    // " 42 " gives 42; an empty text, "abc" or "2147483648" gives nullopt.
    const int number = std::get<QString>(m_value).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}
