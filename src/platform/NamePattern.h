#pragma once

#include <QByteArray>
#include <QString>

// A file name pattern with "*" and "?", matched without regard to letter case.
// "*.*" matches every name, with or without a dot.
class NamePattern {
public:
    explicit NamePattern(const QString& pattern = QStringLiteral("*"));
    bool matches(const QByteArray& name) const;

private:
    QString m_folded;
    bool m_matchesAll = false;
};
