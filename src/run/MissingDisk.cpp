#include "run/MissingDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

bool missing(const QString& path)
{
    struct stat st {};
    // A dangling link is there: the run tells what it leads to.
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT;
}

} // namespace

namespace MissingDisk {

std::optional<QString> problem(const QString& toPath)
{
    const QString target = QDir::cleanPath(toPath);
    const qsizetype slash = target.lastIndexOf(u'/');
    if (slash <= 0 || !missing(target))
        return std::nullopt;
    const QString parent = target.left(slash);
    if (!missing(parent))
        return std::nullopt;
    return QStringLiteral("The target folder's parent %1 does not exist; is the disk mounted?").arg(parent);
}

} // namespace MissingDisk
