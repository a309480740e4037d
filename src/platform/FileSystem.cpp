#include "FileSystem.h"

#include "NativePath.h"
#include "UniqueFd.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {

Result<QByteArray> currentFolder()
{
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return FileError::fromErrno(errno, QByteArrayLiteral("."));
    return QByteArray(buffer);
}

Status setCurrentFolder(const QByteArray& path)
{
    if (::chdir(path.constData()) != 0)
        return Status::fromErrno(errno, path);
    return {};
}

Status makeFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0777) != 0)
        return Status::fromErrno(errno, path);
    return {};
}

bool folderExists(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<QDateTime> lastModified(const QByteArray& path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return FileError::fromErrno(errno, path);
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

Result<qint64> fileLength(const QByteArray& path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return FileError::fromErrno(errno, path);
    return qint64(st.st_size);
}

Status deleteFile(const QByteArray& path)
{
    if (::unlink(path.constData()) != 0)
        return Status::fromErrno(errno, path);
    return {};
}

Status createFile(const QByteArray& path)
{
    UniqueFd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
    if (!fd.valid())
        return Status::fromErrno(errno, path);
    return {};
}

Status flushFileSystem(const QByteArray& path)
{
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return Status::fromErrno(errno, path);
    if (::syncfs(fd.get()) != 0)
        return Status::fromErrno(errno, path);
    return {};
}

Result<QByteArray> finalTarget(const QByteArray& path)
{
    QByteArray current = path;
    // As the kernel does, a chain of more than 40 links is a loop.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(current.constData(), buffer, sizeof buffer);
        if (length < 0)
            return FileError::fromErrno(errno, current);
        const QByteArray target(buffer, length);
        if (target.startsWith('/')) {
            current = target;
        } else {
            const QByteArray folder = folderOf(current);
            current = folder.endsWith('/') ? folder + target : folder + '/' + target;
        }
    }
    return FileError::fromErrno(ELOOP, path);
}

} // namespace FileSystem
