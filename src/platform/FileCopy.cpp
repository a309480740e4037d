/*
 * Copies a regular file by filling a temporary file in the target's folder and putting it in the
 * target's place as the last step. The content goes by the cheapest way that works: a clone, then
 * an in-kernel copy, then plain reads and writes. Mode, times and DOS attributes follow on the
 * same descriptor. An error at any step returns before the replacement.
 */
#include "FileCopy.h"

#include "DosAttributes.h"
#include "FileAttributes.h"
#include "NativePath.h"
#include "TemporaryFile.h"
#include "UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace FileCopy {
namespace {

Status copyByReadWrite(int from, int to, const QByteArray& source, const QByteArray& target)
{
    static constexpr size_t BufferSize = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[BufferSize]);
    for (;;) {
        const ssize_t got = ::read(from, buffer.get(), BufferSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Status::fromErrno(errno, source);
        if (got == 0)
            return {};
        // A write may take less than it was given: if 100000 of 262144 bytes went out, the next
        // one starts at 100000 with 162144 left.
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::write(to, buffer.get() + done, size_t(got - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return Status::fromErrno(errno, target);
            done += written;
        }
    }
}

// Clones (shared extents) where the file system offers them. A file system
// that refuses once refuses always, so it is not asked again for every file.
bool cloned(int from, int to, dev_t device)
{
    // Kept for each thread, so no lock is needed, and for one source device at a time: a refusal
    // from another device takes its place. The flag tells a remembered device from the initial 0.
    thread_local dev_t refusingDevice = 0;
    thread_local bool refusingKnown = false;
    if (refusingKnown && refusingDevice == device)
        return false;
    if (::ioctl(to, FICLONE, from) == 0)
        return true;
    // Other errors, such as EXDEV for a target on another file system, say nothing lasting about
    // the source's device and are not remembered.
    if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EINVAL) {
        refusingDevice = device;
        refusingKnown = true;
    }
    return false;
}

Status copyContent(int from, int to, const struct stat& source, const QByteArray& sourcePath, const QByteArray& target)
{
    const off_t length = source.st_size;
    if (length == 0)
        return {};
    if (cloned(from, to, source.st_dev))
        return {};
    off_t copied = 0;
    while (copied < length) {
        // Null offsets make the call use and advance both descriptors' own positions. While
        // nothing has been copied these still stand at the start, which is why the fallback below
        // can begin without seeking.
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t(length - copied), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Not offered between these file systems: fall back to plain reads and writes.
            if (copied == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
                return copyByReadWrite(from, to, sourcePath, target);
            // A full disk or an exhausted quota concerns the target; other errors are reported
            // against the source.
            return Status::fromErrno(errno, errno == ENOSPC || errno == EDQUOT ? target : sourcePath);
        }
        if (n == 0)
            break; // the source shrank while it was copied
        copied += n;
    }
    return {};
}

// The source's stored hidden and system bits with the archive bit, for a new copy.
Status copyDosAttributes(int from, int to, const QByteArray& target)
{
    char blob[256];
    const ssize_t size = ::fgetxattr(from, DosAttribName, blob, sizeof blob);
    if (size < 0)
        return {}; // nothing stored: the copy counts as archived-changed as it is
    const auto stored = DosAttributes::decode(QByteArray(blob, size));
    if (!stored)
        return {};
    DosAttributes copied;
    // A stored 0x07 becomes 0x26: read-only is dropped, hidden and system stay, archive is added.
    // The create time is not taken over, as it belongs to the source.
    copied.attributes = (stored->attributes & (HiddenAttribute | SystemAttribute)) | ArchiveAttribute;
    const QByteArray encoded = copied.encode();
    if (::fsetxattr(to, DosAttribName, encoded.constData(), size_t(encoded.size()), 0) != 0 && errno != ENOTSUP)
        return Status::fromErrno(errno, target);
    return {};
}

} // namespace

Status copy(const QByteArray& source, const QByteArray& target)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the type
    // check below then turns it away.
    UniqueFd from(::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!from.valid())
        return Status::fromErrno(errno, source);
    struct stat st {};
    if (::fstat(from.get(), &st) != 0)
        return Status::fromErrno(errno, source);
    if (!S_ISREG(st.st_mode))
        return Status::fromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, source);

    TemporaryFile temporary;
    if (const Status status = temporary.create(folderOf(target)); !status.ok())
        return status;
    const int to = temporary.fd();
    if (const Status status = copyContent(from.get(), to, st, source, target); !status.ok())
        return status;
    // Owner write permission is added, so the copy of a read-only file is not read-only: 0444
    // becomes 0644. This comes after the content because writing can clear the set-user-ID and
    // set-group-ID bits.
    if (::fchmod(to, (st.st_mode & 07777) | S_IWUSR) != 0)
        return Status::fromErrno(errno, target);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // Must follow the content, since each write would set the modification time anew; the
    // attribute write after it does not touch that time.
    if (::futimens(to, times) != 0)
        return Status::fromErrno(errno, target);
    if (const Status status = copyDosAttributes(from.get(), to, target); !status.ok())
        return status;
    return temporary.replace(target);
}

// True only for a regular file that opens for reading, with links followed. A folder, a dangling
// link or a file without read permission gives false.
bool targetExists(const QByteArray& target)
{
    UniqueFd fd(::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    return fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace FileCopy
