/*
 * Splits key paths and folds names for comparison; the root is an empty list, a malformed path no
 * value.
 */
#include "settings/KeyPath.h"

namespace KeyPath {

std::optional<QStringList> split(const QString& path)
{
    QString trimmed = path;
    // A second "\" at the end stays and leaves an empty name, which is refused.
    if (trimmed.endsWith(QLatin1Char('\\')))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return QStringList();
    const QStringList names = trimmed.split(QLatin1Char('\\'));
    for (const QString& name : names) {
        if (name.isEmpty())
            return std::nullopt;
    }
    return names;
}

QByteArray folded(const QString& name)
{
    return name.toCaseFolded().toUtf8();
}

} // namespace KeyPath
