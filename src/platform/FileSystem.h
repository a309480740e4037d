#pragma once

#include "platform/FileError.h"

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>

#include <sys/types.h>

// Folder and file services on native (byte) paths.
namespace FileSystem {

Result<QByteArray> currentFolder();
Status setCurrentFolder(const QByteArray& path);
// The process's umask, read without changing it.
mode_t currentUmask();
// Makes one folder with exactly the permission bits mode; fails when it exists
// or its parent is missing. It is made with mode at once and set to mode again
// only when umask (the process's, from currentUmask()) took bits away, so it
// is never more open than mode, not even for a moment.
Status makeFolder(const QByteArray& path, mode_t mode, mode_t umask);
// The same for the folder name in the open folder parent (AT_FDCWD: name is a
// path); path names it in messages.
Status makeFolderAt(int parent, const char* name, mode_t mode, mode_t umask, const QByteArray& path);
// Opens the folder name in the open folder parent for reading, or only to
// reach the files in it when it may be entered but not read. A symbolic link
// at name is followed only with followLink. Invalid, with errno set, on failure.
UniqueFd openFolderAt(int parent, const char* name, bool followLink = false);
// True for a folder, also one reached through a link.
bool folderExists(const QByteArray& path);
Result<QDateTime> lastModified(const QByteArray& path);
Result<qint64> fileLength(const QByteArray& path);
Status deleteFile(const QByteArray& path);
// Creates an empty file unless one exists; an existing file keeps its content.
Status createFile(const QByteArray& path);
// Writes the cached data of the file system that holds path to its disk.
Status flushFileSystem(const QByteArray& path);
// The same for the open file or folder fd, whose path is path.
Status flushFileSystem(int fd, const QByteArray& path);
// For tests: while it lives, hook is called with the path before each flush,
// and a failure it returns is the flush's. Made before the flushes start and
// left after they end.
class ScopedFlushHook {
public:
    explicit ScopedFlushHook(std::function<Status(const QByteArray& path)> hook);
    ScopedFlushHook(const ScopedFlushHook&) = delete;
    ScopedFlushHook& operator=(const ScopedFlushHook&) = delete;
    ~ScopedFlushHook();

private:
    const std::function<Status(const QByteArray& path)> m_hook;
    const std::function<Status(const QByteArray& path)>* const m_previous;
};
// Where a chain of symbolic links starting at path ends: path itself when it
// is no link. The end need not exist (a dangling link).
Result<QByteArray> finalTarget(const QByteArray& path);

// Removes the file, link or whole folder name in the open folder parent; no
// link is followed, and no folder of another file system than parent's is
// entered (a disk mounted there): that fails with AnotherDiskMessage before
// anything in it is removed. path names it in messages.
Status removeTreeAt(int parent, const char* name, const QByteArray& path);
inline constexpr const char* AnotherDiskMessage = "another disk is mounted there";

} // namespace FileSystem
