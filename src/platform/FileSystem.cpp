#include "platform/FileSystem.h"

#include "platform/NativePath.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

mode_t currentUmask()
{
    // The kernel shows it in /proc; setting and putting it back is the fallback,
    // which another thread making a file at that moment could notice.
    if (UniqueFd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC)); fd.valid()) {
        char buffer[4096];
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        const QByteArray status(buffer, got > 0 ? got : 0);
        // The leading newline ties the match to the start of a line, and with "Umask:" makes the 7
        // characters skipped below. The digits are octal: "0022" is read as 18, which is 022.
        const qsizetype at = status.indexOf("\nUmask:");
        if (at >= 0) {
            const qsizetype start = at + 7;
            bool ok = false;
            const uint mask = status.mid(start, status.indexOf('\n', start) - start).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode_t(mask);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

Status makeFolder(const QByteArray& path, mode_t mode, mode_t umask)
{
    return makeFolderAt(AT_FDCWD, path.constData(), mode, umask, path);
}

Status makeFolderAt(int parent, const char* name, mode_t mode, mode_t umask, const QByteArray& path)
{
    mode &= 07777;
    if (::mkdirat(parent, name, mode) != 0)
        return Status::fromErrno(errno, path);
    // A umask of 022 leaves mode 0755 whole, so mkdirat was enough; it cuts 0775 to 0755, and the
    // lost bit is set below.
    if ((mode & ~umask) == mode)
        return {};
    // Set through the folder itself, so a link put in its place meanwhile
    // changes nothing. The set-group-ID bit that it took from its parent stays.
    UniqueFd folder(::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // fchmod refuses an O_PATH descriptor, so the mode is set through its /proc/self/fd entry,
    // which leads to the folder held open.
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0 ||
        ::chmod(("/proc/self/fd/" + QByteArray::number(folder.get())).constData(), mode | (st.st_mode & S_ISGID)) != 0)
        return Status::fromErrno(errno, path);
    return {};
}

UniqueFd openFolderAt(int parent, const char* name, bool followLink)
{
    const int flags = O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    UniqueFd folder(::openat(parent, name, O_RDONLY | flags));
    // A folder the user may enter but not read is still one to copy into.
    if (!folder.valid() && errno == EACCES)
        folder.reset(::openat(parent, name, O_PATH | flags));
    return folder;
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
    // Nanoseconds are cut, not rounded, to milliseconds: 5 s and 250,999,999 ns give 5250.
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
    // O_NONBLOCK makes a pipe without a reader fail at once instead of waiting for one. The umask
    // still takes bits from 0666.
    UniqueFd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
    if (!fd.valid())
        return Status::fromErrno(errno, path);
    return {};
}

namespace {

// The hook of the ScopedFlushHook that lives, if one does; acquire pairs with the release.
std::atomic<const std::function<Status(const QByteArray&)>*> activeFlushHook = nullptr;

} // namespace

// m_hook is declared before m_previous, so it is complete when its address is published. Hooks
// nest: each puts back the one before it, so the last made must go first.
ScopedFlushHook::ScopedFlushHook(std::function<Status(const QByteArray& path)> hook)
    : m_hook(std::move(hook))
    , m_previous(activeFlushHook.exchange(&m_hook, std::memory_order_acq_rel))
{}

ScopedFlushHook::~ScopedFlushHook()
{
    activeFlushHook.store(m_previous, std::memory_order_release);
}

Status flushFileSystem(const QByteArray& path)
{
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return Status::fromErrno(errno, path);
    return flushFileSystem(fd.get(), path);
}

Status flushFileSystem(int fd, const QByteArray& path)
{
    // An empty std::function counts as no hook, since calling it would throw. A failing hook
    // returns before syncfs is reached.
    if (const auto* hook = activeFlushHook.load(std::memory_order_acquire); hook && *hook) {
        if (Status status = (*hook)(path); !status.ok())
            return status;
    }
    if (::syncfs(fd) == 0)
        return {};
    // A folder held only to reach its files (O_PATH) cannot name its file
    // system: every file system is flushed instead.
    if (errno != EBADF)
        return Status::fromErrno(errno, path);
    ::sync();
    return {};
}

Result<QByteArray> finalTarget(const QByteArray& path)
{
    QByteArray current = path;
    // As the kernel does, a chain of more than 40 links is a loop.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        // A name that lstat cannot read also ends the chain, which is how a dangling link yields
        // its missing end.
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
            // A relative text counts from the link's own folder: "../c" held by "/a/b" gives
            // "/a/../c", whose dots are left for the kernel to resolve.
            const QByteArray folder = folderOf(current);
            current = folder.endsWith('/') ? folder + target : folder + '/' + target;
        }
    }
    return FileError::fromErrno(ELOOP, path);
}

Status removeTreeAt(int parent, const char* name, const QByteArray& path)
{
    if (::unlinkat(parent, name, 0) == 0)
        return {};
    if (errno != EISDIR && errno != EPERM)
        return Status::fromErrno(errno, path);
    UniqueFd folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return Status::fromErrno(errno, path);
    struct stat st {};
    struct stat parentSt {};
    if (::fstat(folder.get(), &st) != 0 || ::fstatat(parent, ".", &parentSt, 0) != 0)
        return Status::fromErrno(errno, path);
    if (st.st_dev != parentSt.st_dev)
        return FileError{FileErrorNumber::PathFileAccess, QLatin1String(AnotherDiskMessage)};
    // A folder kept with a source's read-only mode is emptied all the same.
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        (void)::fchmod(folder.get(), st.st_mode | S_IRWXU);
    std::vector<QByteArray> names;
    {
        const int listed = ::dup(folder.get());
        DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
        if (!listing) {
            const int error = errno;
            if (listed >= 0)
                ::close(listed);
            return Status::fromErrno(error, path);
        }
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray entryName(entry->d_name);
            if (entryName != "." && entryName != "..")
                names.push_back(entryName);
        }
        ::closedir(listing);
    }
    for (const QByteArray& entryName : names) {
        if (Status removed = removeTreeAt(folder.get(), entryName.constData(), path + '/' + entryName); !removed.ok())
            return removed;
    }
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0)
        return Status::fromErrno(errno, path);
    return {};
}

} // namespace FileSystem
