/*
 * Climbs path one name at a time until stat and statvfs both accept a folder, so "/a/b/c" may be
 * measured at "/a".
 */
#include "platform/FreeSpace.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

std::optional<FreeSpace> FreeSpace::of(const QByteArray& path)
{
    QByteArray folder = path;
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    for (;;) {
        struct stat st {};
        struct statvfs fs {};
        if (::stat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::statvfs(folder.constData(), &fs) == 0)
            return FreeSpace{folder, qint64(fs.f_bavail) * qint64(fs.f_frsize)};
        const qsizetype slash = folder.lastIndexOf('/');
        if (slash < 0 || folder == "/")
            return std::nullopt;
        // For "/a" the slash is at 0; keeping at least one character leaves "/" rather than an
        // empty path.
        folder.truncate(qMax<qsizetype>(slash, 1));
    }
}
