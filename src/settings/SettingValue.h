#pragma once

#include <QString>

#include <optional>
#include <variant>

// A value read from or given to the settings store: a 32-bit signed integer or a text.
class SettingValue {
public:
    SettingValue(qint32 number)
        : m_value(number)
    {}
    SettingValue(const QString& text)
        : m_value(text)
    {}
    SettingValue(const char* text)
        : m_value(QString::fromUtf8(text))
    {}

    bool isNumber() const { return std::holds_alternative<qint32>(m_value); }

    // The number as text in decimal digits, or the text itself.
    QString toText() const;
    // The number itself, or the text read as a decimal integer (blanks around it allowed).
    std::optional<qint32> toNumber() const;

    bool operator==(const SettingValue& other) const = default;

private:
    std::variant<qint32, QString> m_value;
};
