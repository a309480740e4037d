#include "platform/SingleFileCopy.h"

#include "platform/DosAttributes.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileAttributes.h"
#include "platform/NativePath.h"
#include "platform/TemporaryFile.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/limits.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace SingleFileCopy {
namespace {

std::function<void(const QByteArray&)>& copiedHook()
{
    static std::function<void(const QByteArray&)> hook;
    return hook;
}

std::function<void(const QByteArray&)>& chunkHook()
{
    static std::function<void(const QByteArray&)> hook;
    return hook;
}

Status failure(int errorCode, const QByteArray& source, const QByteArray& target)
{
    const bool targetSide = errorCode == ENOSPC || errorCode == EDQUOT || errorCode == EFBIG;
    return Status::fromErrno(errorCode, targetSide ? target : source);
}

// Copies the bytes [offset, end) of from to the same place in to with reads and writes.
Status copyByReadWrite(int from, int to, off_t offset, off_t end, const QByteArray& source, const QByteArray& target)
{
    static constexpr size_t BufferSize = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[BufferSize]);
    while (offset < end) {
        const ssize_t got = ::pread(from, buffer.get(), size_t(std::min<off_t>(end - offset, BufferSize)), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Status::fromErrno(errno, source);
        if (got == 0)
            return {}; // the source shrank while it was copied: the check after the copy tells
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = ::pwrite(to, buffer.get() + done, size_t(got - done), offset + done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return Status::fromErrno(errno, target);
            done += written;
        }
        offset += got;
    }
    return {};
}

Status stopped()
{
    return FileError{FileErrorNumber::UserInterrupt, QStringLiteral("the copy was stopped")};
}

// One copy's content: the ranges it copies, chunk by chunk, told and stoppable.
class ContentCopy {
public:
    ContentCopy(int from, int to, const QByteArray& source, const QByteArray& target, const CopyControl& control)
        : m_from(from)
        , m_to(to)
        , m_source(source)
        , m_target(target)
        , m_control(control)
    {}

    // Copies the bytes [offset, end) of the source to the same place in the copy.
    Status range(off_t offset, off_t end)
    {
        while (offset < end) {
            // Between chunks: a copy begun is stopped, one that fits in a chunk finishes.
            if (m_chunksCopied > 0 && m_control.stop.stop_requested())
                return stopped();
            const off_t chunkEnd = std::min<off_t>(end, offset + std::max<qint64>(m_control.chunkBytes, 1));
            if (const Status status = chunk(offset, chunkEnd); !status.ok())
                return status;
            ++m_chunksCopied;
            if (m_control.progress)
                m_control.progress(chunkEnd - offset);
            if (const auto& hook = chunkHook())
                hook(m_source);
            offset = chunkEnd;
        }
        return {};
    }

private:
    Status chunk(off_t offset, off_t end)
    {
        while (offset < end && !m_readWrite) {
            loff_t in = offset;
            loff_t out = offset;
            const ssize_t n = ::copy_file_range(m_from, &in, m_to, &out, size_t(end - offset), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // Not offered between these file systems: plain reads and writes do it.
                if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
                    m_readWrite = true;
                    break;
                }
                return failure(errno, m_source, m_target);
            }
            if (n == 0)
                return {}; // the source shrank while it was copied: the check after the copy tells
            offset += n;
        }
        return offset < end ? copyByReadWrite(m_from, m_to, offset, end, m_source, m_target) : Status();
    }

    const int m_from;
    const int m_to;
    const QByteArray& m_source;
    const QByteArray& m_target;
    const CopyControl& m_control;
    bool m_readWrite = false;
    int m_chunksCopied = 0;
};

// Only the data regions are copied; the rest of the copy stays holes.
Status copyDataRegions(int from, int to, off_t length, ContentCopy& content, const QByteArray& source,
                       const QByteArray& target)
{
    for (off_t offset = 0; offset < length;) {
        const off_t data = ::lseek(from, offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // nothing but a hole up to the end
        if (data < 0)
            return content.range(offset, length);
        if (data >= length)
            break;
        const off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0)
            return Status::fromErrno(errno, source);
        const off_t end = std::min(hole, length);
        if (const Status status = content.range(data, end); !status.ok())
            return status;
        offset = end;
    }
    if (::ftruncate(to, length) != 0)
        return failure(errno, source, target);
    return {};
}

// Clones (shared extents) where the file system offers them. A file system
// that refuses once refuses always, so it is not asked again for every file.
bool cloned(int from, int to, dev_t device)
{
    thread_local dev_t refusingDevice = 0;
    thread_local bool refusingKnown = false;
    if (refusingKnown && refusingDevice == device)
        return false;
    if (::ioctl(to, FICLONE, from) == 0)
        return true;
    if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EINVAL) {
        refusingDevice = device;
        refusingKnown = true;
    }
    return false;
}

Status copyContent(int from, int to, const struct stat& st, const QByteArray& source, const QByteArray& target,
                   const CopyControl& control)
{
    const off_t length = st.st_size;
    if (length == 0)
        return {};
    // A clone keeps the holes by itself.
    if (cloned(from, to, st.st_dev))
        return {};
    ContentCopy content(from, to, source, target, control);
    // Fewer blocks than the length needs: the file has holes, which stay holes.
    if (off_t(st.st_blocks) * 512 < length)
        return copyDataRegions(from, to, length, content, source, target);
    return content.range(0, length);
}

// The source's stored hidden and system bits with the archive bit, for a new copy.
Status copyDosAttributes(int from, int to, bool readOnly, const QByteArray& target)
{
    char blob[256];
    const ssize_t size = ::fgetxattr(from, DosAttribName, blob, sizeof blob);
    if (size < 0)
        return {}; // nothing stored: the copy counts as archived-changed as it is
    const auto stored = DosAttributes::decode(QByteArray(blob, size));
    if (!stored)
        return {};
    DosAttributes copied;
    copied.attributes = (stored->attributes & (HiddenAttribute | SystemAttribute)) | ArchiveAttribute |
                        (readOnly ? ReadOnlyAttribute : 0);
    const QByteArray encoded = copied.encode();
    if (::fsetxattr(to, DosAttribName, encoded.constData(), size_t(encoded.size()), 0) != 0 && errno != ENOTSUP)
        return Status::fromErrno(errno, target);
    return {};
}

// Every user.* extended attribute but the archive stamps (a fresh copy has
// none: its archive bit follows the stored attributes), then the stored
// attributes as a new copy gets them, read-only too with keepReadOnly.
Status copyExtendedAttributes(int from, int to, bool keepReadOnly, const QByteArray& source, const QByteArray& target)
{
    bool dosStored = false;
    const auto wanted = [&dosStored](const char* name) {
        if (std::strcmp(name, DosAttribName) == 0) {
            dosStored = true;
            return false;
        }
        return std::strcmp(name, FileAttributes::ArchivedStampName) != 0 &&
               std::strcmp(name, FileAttributes::OldArchivedStampName) != 0;
    };
    if (const Status status = ExtendedAttributes::copyUser(from, to, wanted, source, target); !status.ok())
        return status;
    return dosStored ? copyDosAttributes(from, to, keepReadOnly, target) : Status();
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

Result<CopiedContent> copy(const QByteArray& source, const QByteArray& target)
{
    const OpenFolder sourceFolder = OpenFolder::byPath(folderOf(source));
    const OpenFolder targetFolder = OpenFolder::byPath(folderOf(target));
    return copy(FileAt{sourceFolder, source}, FileAt{targetFolder, target});
}

Result<CopiedContent> copy(const FileAt& sourceFile, const FileAt& targetFile, bool newOnly, bool readOnly,
                           const CopyControl& control)
{
    const QByteArray& source = sourceFile.path;
    const QByteArray& target = targetFile.path;
    UniqueFd from(::openat(sourceFile.at(), sourceFile.name(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!from.valid())
        return FileError::fromErrno(errno, source);
    struct stat before {};
    if (::fstat(from.get(), &before) != 0)
        return FileError::fromErrno(errno, source);
    if (!S_ISREG(before.st_mode))
        return FileError::fromErrno(S_ISDIR(before.st_mode) ? EISDIR : EINVAL, source);

    TemporaryFile temporary;
    const mode_t mode = (before.st_mode & 07777) | S_IWUSR;
    if (const Status status = temporary.create(targetFile.folder, mode); !status.ok())
        return status.error();
    const int to = temporary.fd();
    if (const Status status = copyContent(from.get(), to, before, source, target, control); !status.ok())
        return status.error();
    if (!temporary.modeApplied() && ::fchmod(to, mode) != 0)
        return FileError::fromErrno(errno, target);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (::futimens(to, times) != 0)
        return FileError::fromErrno(errno, target);
    if (const Status status = copyExtendedAttributes(from.get(), to, readOnly, source, target); !status.ok())
        return status.error();
    // Last, as a file without write permission takes no extended attributes.
    if (readOnly && ::fchmod(to, mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) != 0)
        return FileError::fromErrno(errno, target);

    if (const auto& hook = copiedHook())
        hook(source);
    // An edit while the copy ran can leave a mix of old and new content that
    // the source never held; such a copy must not replace the target.
    struct stat after {};
    if (::fstat(from.get(), &after) != 0)
        return FileError::fromErrno(errno, source);
    if (after.st_size != before.st_size || !sameTime(after.st_mtim, before.st_mtim) ||
        !sameTime(after.st_ctim, before.st_ctim))
        return FileError{FileErrorNumber::PathFileAccess, QStringLiteral("the source changed while it was copied")};

    if (const Status status = newOnly ? temporary.link(targetFile) : temporary.replace(targetFile); !status.ok())
        return status.error();
    return CopiedContent{before.st_mtim, qint64(before.st_size)};
}

bool targetExists(const QByteArray& target)
{
    const OpenFolder folder = OpenFolder::byPath(folderOf(target));
    return targetExists(FileAt{folder, target});
}

bool targetExists(const FileAt& target)
{
    UniqueFd fd(::openat(target.at(), target.name(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    return fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

void setCopiedHook(std::function<void(const QByteArray& source)> hook)
{
    copiedHook() = std::move(hook);
}

void setChunkHook(std::function<void(const QByteArray& source)> hook)
{
    chunkHook() = std::move(hook);
}

} // namespace SingleFileCopy
