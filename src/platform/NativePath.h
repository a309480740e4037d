#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Paths are handled as the bytes the kernel uses, so names that are not valid
// UTF-8 survive; text shown to a person decodes them with replacement characters.
inline QByteArray toNativePath(const QString& path)
{
    return QFile::encodeName(path);
}

inline QString fromNativePath(const QByteArray& path)
{
    return QString::fromUtf8(path);
}

// The folder part of a path ("." for a bare name, "/" for a name in the root).
inline QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}
