#include "platform/FileAttributes.h"

#include "platform/DosAttributes.h"

#include <QtEndian>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

// getxattrat (Linux 6.13) has the same number on every architecture; older
// headers lack it.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif

namespace FileAttributes {
namespace {

// The bits that set() compares and stores, 39 in all. The folder bit is left out because it
// follows from the mode, so a blob that differs only there is not rewritten.
constexpr int StoredBits = ReadOnlyAttribute | HiddenAttribute | SystemAttribute | ArchiveAttribute;

// Trailing slashes are skipped first, so "/a/.git/" is judged by ".git". For "/" the name comes
// out empty, which is not hidden.
bool hasHiddenName(const QByteArray& path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == '/')
        --end;
    const qsizetype start = path.lastIndexOf('/', end - 1) + 1;
    const QByteArrayView name(path.constData() + start, end - start);
    return name.startsWith('.') && name != "." && name != "..";
}

// A file as a folder and a name in it, or (folderFd AT_FDCWD) as a path.
struct Location {
    int folderFd = AT_FDCWD;
    const char* name = nullptr;
    // A reference, so the path must outlive the Location.
    const QByteArray& path;
};

// Returns the value's length, or -1 with errno set, which changedSinceArchived() reads to tell a
// value too long for the buffer from a missing one.
ssize_t getAttributeAt(const Location& file, const char* attribute, char* buffer, size_t size)
{
    // Kernels before 6.13 (or a seccomp filter that does not know the call)
    // answer ENOSYS or EPERM, once: then the path serves.
    static std::atomic<bool> withoutAt = false;
    // Relaxed order is enough, since the flag guards no other data; a thread that sees it late
    // merely makes one more refused call.
    if (file.folderFd != AT_FDCWD && !withoutAt.load(std::memory_order_relaxed)) {
        // The argument block the kernel expects: the buffer's address as 64 bits, then its size
        // and the flags as 32 bits each.
        struct {
            std::uint64_t value;
            std::uint32_t size;
            std::uint32_t flags;
        } arguments{std::uint64_t(reinterpret_cast<std::uintptr_t>(buffer)), std::uint32_t(size), 0};
        const long got =
            ::syscall(SYS_getxattrat, file.folderFd, file.name, 0, attribute, &arguments, sizeof arguments);
        if (got >= 0 || (errno != ENOSYS && errno != EPERM))
            return got;
        withoutAt.store(true, std::memory_order_relaxed);
    }
    return ::getxattr(file.path.constData(), attribute, buffer, size);
}

// A value of more than 256 bytes does not fit and reads as if there were none.
std::optional<QByteArray> readExtendedAttribute(const Location& file, const char* name)
{
    char buffer[256];
    const ssize_t size = getAttributeAt(file, name, buffer, sizeof buffer);
    if (size < 0)
        return std::nullopt;
    return QByteArray(buffer, size);
}

std::optional<QByteArray> readExtendedAttribute(const QByteArray& path, const char* name)
{
    return readExtendedAttribute(Location{AT_FDCWD, nullptr, path}, name);
}

std::optional<DosAttributes> readDos(const Location& file)
{
    // Read for every entry of every listing: decoded where it lies, without a copy.
    char buffer[256];
    const ssize_t size = getAttributeAt(file, DosAttribName, buffer, sizeof buffer);
    if (size < 0)
        return std::nullopt;
    // fromRawData() only points at the buffer, which is fine as long as decode() returns numbers
    // and keeps no part of the blob.
    return DosAttributes::decode(QByteArray::fromRawData(buffer, size));
}

std::optional<DosAttributes> readDos(const QByteArray& path)
{
    return readDos(Location{AT_FDCWD, nullptr, path});
}

// The modification time recorded when the archive bit was cleared, and when that was.
using Stamp = std::array<char, 24>;
// As builds before wrote it: the modification time alone.
using TimeOnlyStamp = std::array<char, 12>;

// A change time that far after the clear is a change since: the kernel takes
// the change time from a coarse clock, a FUSE driver from its own.
constexpr qint64 ClearMarginNs = qint64(2) * 1000 * 1000 * 1000;

qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000 * 1000 * 1000 + time.tv_nsec;
}

void putTime(const struct timespec& time, char* at)
{
    qToLittleEndian(qint64(time.tv_sec), at);
    qToLittleEndian(quint32(time.tv_nsec), at + 8);
}

struct timespec timeAt(const char* at)
{
    struct timespec time {};
    time.tv_sec = time_t(qFromLittleEndian<qint64>(at));
    time.tv_nsec = long(qFromLittleEndian<quint32>(at + 8));
    return time;
}

Stamp stampOf(const struct timespec& modified, const struct timespec& cleared)
{
    Stamp value;
    putTime(modified, value.data());
    putTime(cleared, value.data() + 12);
    return value;
}

QByteArray stampText(const Stamp& stamp)
{
    return QByteArray(stamp.data(), qsizetype(stamp.size()));
}

QByteArray oldStampOf(const struct timespec& modified)
{
    // The nanoseconds are padded to nine digits because the stamps are compared as text: 5 seconds
    // and 42 nanoseconds give "5.000000042".
    return QByteArray::number(qint64(modified.tv_sec)) + '.' +
           QByteArray::number(qint64(modified.tv_nsec)).rightJustified(9, '0');
}

// A modification time can be put back (touch -d, cp --preserve=all, which
// brings back an old stamp too); a change time cannot, and moves with every
// write. A stamp without the time of the clear (an earlier build's) counts
// the modification time as that time: such a file is copied once more.
bool changedSinceArchived(const Location& file, const struct stat& st)
{
    std::array<char, sizeof(Stamp) + 1> stamp{};
    const ssize_t size = getAttributeAt(file, ArchivedStampName, stamp.data(), stamp.size());
    struct timespec modified {};
    struct timespec cleared {};
    if (size == ssize_t(sizeof(Stamp))) {
        modified = timeAt(stamp.data());
        cleared = timeAt(stamp.data() + 12);
    } else if (size == ssize_t(sizeof(TimeOnlyStamp))) {
        modified = cleared = timeAt(stamp.data());
    } else if (size >= 0 || errno == ERANGE) {
        return true; // of no form ever written
    } else {
        const auto oldStamp = readExtendedAttribute(file, OldArchivedStampName);
        if (!oldStamp)
            return false;
        if (*oldStamp != oldStampOf(st.st_mtim))
            return true;
        modified = cleared = st.st_mtim;
    }
    return nanoseconds(modified) != nanoseconds(st.st_mtim) ||
           nanoseconds(st.st_ctim) > nanoseconds(cleared) + ClearMarginNs;
}

Status writeExtendedAttribute(const QByteArray& path, const char* name, const QByteArray& value)
{
    if (::setxattr(path.constData(), name, value.constData(), size_t(value.size()), 0) != 0)
        return Status::fromErrno(errno, path);
    return {};
}

} // namespace

int fromStat(const QByteArray& path, const struct stat& st)
{
    return fromStatAt(AT_FDCWD, nullptr, path, st);
}

int fromStatAt(int folderFd, const char* name, const QByteArray& path, const struct stat& st)
{
    return fromStatAlone(path, st) | storedAt(folderFd, name, path, st);
}

int fromStatAlone(const QByteArray& path, const struct stat& st)
{
    int attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FolderAttribute;
    if (!(st.st_mode & S_IWUSR))
        attributes |= ReadOnlyAttribute;
    if (hasHiddenName(path))
        attributes |= HiddenAttribute;
    return attributes;
}

// A missing blob and one that cannot be decoded both give archive alone. A read-only bit in the
// blob is ignored, because the mode decides that.
int storedAt(int folderFd, const char* name, const QByteArray& path, const struct stat& st)
{
    const Location file{folderFd, name, path};
    const auto dos = readDos(file);
    if (!dos)
        return ArchiveAttribute;
    int attributes = int(dos->attributes) & (HiddenAttribute | SystemAttribute);
    if ((dos->attributes & ArchiveAttribute) || changedSinceArchived(file, st))
        attributes |= ArchiveAttribute;
    return attributes;
}

int ofLink(const QByteArray& name)
{
    return (hasHiddenName(name) ? HiddenAttribute : 0) | ArchiveAttribute;
}

Result<int> read(const QByteArray& path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return FileError::fromErrno(errno, path);
    return fromStat(path, st);
}

Result<int> read(const FileAt& file)
{
    struct stat st {};
    if (::fstatat(file.at(), file.name(), &st, 0) != 0)
        return FileError::fromErrno(errno, file.path);
    return fromStatAt(file.at(), file.name(), file.path, st);
}

Status set(const QByteArray& path, int attributes, std::optional<struct timespec> copied)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return Status::fromErrno(errno, path);

    const bool readOnly = attributes & ReadOnlyAttribute;
    const bool isReadOnly = !(st.st_mode & S_IWUSR);
    if (readOnly != isReadOnly) {
        const mode_t mode = readOnly ? st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : st.st_mode | S_IWUSR;
        if (::chmod(path.constData(), mode & 07777) != 0)
            return Status::fromErrno(errno, path);
    }

    const auto stored = readDos(path);
    const int wanted = attributes & StoredBits;
    const bool archive = attributes & ArchiveAttribute;
    const bool hiddenByName = hasHiddenName(path);
    const bool mustStore =
        stored ? (int(stored->attributes) & StoredBits) != wanted
               : !archive || (attributes & SystemAttribute) || ((attributes & HiddenAttribute) && !hiddenByName);
    if (mustStore) {
        DosAttributes dos;
        dos.attributes = quint32(wanted | (S_ISDIR(st.st_mode) ? FolderAttribute : 0));
        if (stored)
            dos.createTime = stored->createTime;
        if (const Status status = writeExtendedAttribute(path, DosAttribName, dos.encode()); !status.ok())
            return status;
    }

    if (!archive) {
        // The stamp is written last: the change time it moves is the clear's.
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const QByteArray wantedStamp = stampText(stampOf(copied ? *copied : st.st_mtim, now));
        const auto stamp = readExtendedAttribute(path, ArchivedStampName);
        if (!mustStore && stamp && stamp->size() == wantedStamp.size() && stamp->left(12) == wantedStamp.left(12) &&
            !changedSinceArchived(Location{AT_FDCWD, nullptr, path}, st))
            return {};
        if (const Status status = writeExtendedAttribute(path, ArchivedStampName, wantedStamp); !status.ok())
            return status;
        if (!stamp)
            ::removexattr(path.constData(), OldArchivedStampName);
        return {};
    }
    if (stored && !(stored->attributes & ArchiveAttribute)) {
        // A stale stamp would not matter while the stored bit is set, but keep the file tidy.
        for (const char* name : {ArchivedStampName, OldArchivedStampName})
            ::removexattr(path.constData(), name);
    }
    return {};
}

} // namespace FileAttributes
