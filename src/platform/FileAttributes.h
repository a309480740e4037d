#pragma once

#include "platform/FileError.h"
#include "platform/OpenFolder.h"

#include <QByteArray>

#include <ctime>
#include <optional>
#include <sys/stat.h>

// The attribute bits of a file or folder.
enum FileAttribute : int {
    ReadOnlyAttribute = 1,
    HiddenAttribute = 2,
    SystemAttribute = 4,
    FolderAttribute = 16,
    ArchiveAttribute = 32,
};

// Read-only is the owner's missing write permission. Hidden is a name that
// begins with "." or a stored hidden bit; system is a stored bit. Archive is
// set when nothing is stored, when the stored bit says so, or when the file's
// content changed after this program cleared the bit.
namespace FileAttributes {

// Attributes of path (links followed).
Result<int> read(const QByteArray& path);
// The same for a file of a folder held open: only a link at its name is followed.
Result<int> read(const FileAt& file);
// The same from a stat of path that the caller already has.
int fromStat(const QByteArray& path, const struct stat& st);
// The same for the entry name of the open folder folderFd, whose whole path is
// path: the kernel need not walk the whole path again for each attribute.
int fromStatAt(int folderFd, const char* name, const QByteArray& path, const struct stat& st);
// fromStatAt in its two parts: what the stat and the name give (folder,
// read-only, hidden by name), and what the stored extended attributes give
// (hidden, system, archive), which costs a read of them.
int fromStatAlone(const QByteArray& path, const struct stat& st);
int storedAt(int folderFd, const char* name, const QByteArray& path, const struct stat& st);

// The attributes of a symbolic link itself: hidden by its name, and archive,
// since a link can hold no stored attributes (Linux takes no user extended
// attributes on links), so it counts as changed, as a file without them does.
int ofLink(const QByteArray& name);

// Sets read-only through the mode (clearing it gives the owner write
// permission, other mode bits stay) and hidden, system and archive through
// the stored DOS attributes, keeping a stored create time. Clearing archive
// records the modification time copied (by default the file's time now): a
// file changed since then counts as changed.
Status set(const QByteArray& path, int attributes, std::optional<struct timespec> copied = std::nullopt);

// The stamp: the modification time when the bit was cleared and the time of
// the clear, each as 8 bytes of seconds and 4 of nanoseconds, little-endian
// (earlier builds wrote the first alone). A file whose modification time
// differs, or whose change time is later than the clear, has changed since.
// Name and value are short so that on ext4 both it and the stored attributes
// fit in the inode, and a file needs no block of its own for them.
inline constexpr char ArchivedStampName[] = "user.tavlo.a";
// The stamp as earlier builds wrote it ("seconds.nanoseconds"), still read.
inline constexpr char OldArchivedStampName[] = "user.tavlo.archived";

} // namespace FileAttributes
