/*
 * Turns an errno value into a FileError: a switch gives the number, asking the disk only for
 * ENOENT, and strerror gives the text. The value comes as an argument, so the stat here may
 * overwrite errno.
 */
#include "platform/FileError.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

bool parentFolderExists(const QByteArray& path)
{
    QByteArray trimmed = path;
    // With the trailing slash left on, "/a/b/" would give "/a/b" as its parent, not "/a"; a lone
    // "/" is kept.
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : trimmed.left(slash);
    struct stat st {};
    return ::stat(parent.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

int numberOf(int errorCode, const QByteArray& path)
{
    switch (errorCode) {
    case ENOENT:
        return parentFolderExists(path) ? FileErrorNumber::FileNotFound : FileErrorNumber::PathNotFound;
    case ENOTDIR:
        return FileErrorNumber::PathNotFound;
    case ENAMETOOLONG:
        return FileErrorNumber::BadFileName;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileErrorNumber::PermissionDenied;
    default:
        return FileErrorNumber::PathFileAccess;
    }
}

} // namespace

FileError FileError::fromErrno(int errorCode, const QByteArray& path)
{
    return FileError{numberOf(errorCode, path), QString::fromLocal8Bit(std::strerror(errorCode))};
}
