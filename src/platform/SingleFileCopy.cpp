#include "platform/SingleFileCopy.h"

#include "platform/DosAttributes.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileAttributes.h"
#include "platform/NativePath.h"
#include "platform/TemporaryFile.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/limits.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>
#include <xxhash.h>

namespace SingleFileCopy {
namespace {

// The hooks of the ScopedHooks that lives, if one does. Set before a test's
// copies start and cleared after they end; acquire pairs with the release.
std::atomic<const Hooks*> activeHooks = nullptr;

const Hooks* hooks()
{
    return activeHooks.load(std::memory_order_acquire);
}

struct HashStateFree {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

// An XXH3-128 hash being fed, freed with it.
class ContentHash {
public:
    ContentHash()
        : m_state(XXH3_createState())
    {
        if (m_state)
            XXH3_128bits_reset(m_state.get());
    }
    bool valid() const { return m_state != nullptr; }
    void add(const void* data, size_t size) { XXH3_128bits_update(m_state.get(), data, size); }
    // Holes read as zeros, so they are hashed as zeros.
    void addZeros(off_t count)
    {
        static constexpr char Zeros[64 * 1024] = {};
        for (; count > 0; count -= std::min<off_t>(count, sizeof Zeros))
            add(Zeros, size_t(std::min<off_t>(count, sizeof Zeros)));
    }
    XXH128_hash_t digest() const { return XXH3_128bits_digest(m_state.get()); }

private:
    std::unique_ptr<XXH3_state_t, HashStateFree> m_state;
};

Status failure(int errorCode, const QByteArray& source, const QByteArray& target)
{
    const bool targetSide = errorCode == ENOSPC || errorCode == EDQUOT || errorCode == EFBIG;
    return Status::fromErrno(errorCode, targetSide ? target : source);
}

// Copies the bytes [offset, end) of from to the same place in to with reads
// and writes; with hash, the bytes read are hashed in order.
Status copyByReadWrite(int from, int to, off_t offset, off_t end, const QByteArray& source, const QByteArray& target,
                       ContentHash* hash)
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
        if (hash)
            hash->add(buffer.get(), size_t(got));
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
    // With hash, every byte goes through here to be hashed: no copy_file_range.
    ContentCopy(int from, int to, const QByteArray& source, const QByteArray& target, const CopyControl& control,
                ContentHash* hash)
        : m_from(from)
        , m_to(to)
        , m_source(source)
        , m_target(target)
        , m_control(control)
        , m_hash(hash)
        , m_readWrite(hash != nullptr || (control.habits && control.habits->noCopyRange))
    {}

    // The hash takes the holes up to end as zeros.
    void hashHolesUpTo(off_t end)
    {
        if (m_hash && end > m_hashedTo)
            m_hash->addZeros(end - m_hashedTo);
        m_hashedTo = std::max(m_hashedTo, end);
    }

    // Copies the bytes [offset, end) of the source to the same place in the copy.
    Status range(off_t offset, off_t end)
    {
        while (offset < end) {
            // Between chunks: a copy begun is stopped, one that fits in a chunk finishes.
            if (m_chunksCopied > 0 && m_control.stop.stop_requested())
                return stopped();
            const off_t chunkEnd = std::min<off_t>(end, offset + m_chunkBytes);
            hashHolesUpTo(offset);
            const auto started = std::chrono::steady_clock::now();
            if (const Status status = chunk(offset, chunkEnd); !status.ok())
                return status;
            m_hashedTo = chunkEnd;
            ++m_chunksCopied;
            if (m_control.progress)
                m_control.progress(chunkEnd - offset);
            if (const Hooks* test = hooks(); test && test->chunk)
                test->chunk(m_source);
            // The time from one look at the stop to the next.
            sizeNextChunk(chunkEnd - offset, std::chrono::steady_clock::now() - started);
            offset = chunkEnd;
        }
        return {};
    }

private:
    // Chunks are sized by time, not bytes: about ChunkTime each, so that a
    // stop is seen as soon on a busy disk or a slow stick as on a fast disk.
    // They start small and grow while they take less than half of that, up
    // to control.chunkBytes.
    static constexpr auto ChunkTime = std::chrono::milliseconds(100);
    static constexpr qint64 FirstChunkBytes = qint64(1) << 20;
    static constexpr qint64 LeastChunkBytes = qint64(64) << 10;

    void sizeNextChunk(qint64 bytes, std::chrono::steady_clock::duration took)
    {
        if (bytes < m_chunkBytes)
            return; // the end of a range says nothing of the speed
        if (took < ChunkTime / 2)
            m_chunkBytes = std::min(m_chunkBytes * 2, m_largestChunk);
        else if (took > ChunkTime)
            m_chunkBytes = std::max(qint64(double(m_chunkBytes) * double(ChunkTime.count()) /
                                           std::chrono::duration<double, std::milli>(took).count()),
                                    std::min(LeastChunkBytes, m_largestChunk));
    }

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
                    if (m_control.habits)
                        m_control.habits->noCopyRange = true;
                    break;
                }
                return failure(errno, m_source, m_target);
            }
            if (n == 0)
                return {}; // the source shrank while it was copied: the check after the copy tells
            offset += n;
        }
        return offset < end ? copyByReadWrite(m_from, m_to, offset, end, m_source, m_target, m_hash) : Status();
    }

    const int m_from;
    const int m_to;
    const QByteArray& m_source;
    const QByteArray& m_target;
    const CopyControl& m_control;
    ContentHash* const m_hash;
    off_t m_hashedTo = 0;
    bool m_readWrite;
    int m_chunksCopied = 0;
    const qint64 m_largestChunk = std::max<qint64>(m_control.chunkBytes, 1);
    qint64 m_chunkBytes = std::min(FirstChunkBytes, m_largestChunk);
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
    content.hashHolesUpTo(length);
    return {};
}

// Clones (shared extents) where the file system offers them. A file system
// that refuses once refuses always, so it is not asked again for every file.
bool cloned(int from, int to, dev_t device, DiskHabits* habits)
{
    thread_local dev_t refusingDevice = 0;
    thread_local bool refusingKnown = false;
    if ((refusingKnown && refusingDevice == device) || (habits && habits->noClone))
        return false;
    if (::ioctl(to, FICLONE, from) == 0)
        return true;
    if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EINVAL) {
        refusingDevice = device;
        refusingKnown = true;
    }
    // Between two file systems: so it stays for the run's copies.
    if (errno == EXDEV && habits)
        habits->noClone = true;
    return false;
}

Status copyContent(int from, int to, const struct stat& st, const QByteArray& source, const QByteArray& target,
                   const CopyControl& control, ContentHash* hash)
{
    const off_t length = st.st_size;
    if (length == 0)
        return {};
    // A clone keeps the holes by itself. A verified copy is written, not
    // cloned: a clone shares the source's blocks, so reading it back would
    // prove nothing about the target's storage.
    if (!hash && cloned(from, to, st.st_dev, control.habits))
        return {};
    ContentCopy content(from, to, source, target, control, hash);
    // Fewer blocks than the length needs: the file has holes, which stay holes.
    if (off_t(st.st_blocks) * 512 < length)
        return copyDataRegions(from, to, length, content, source, target);
    return content.range(0, length);
}

// Hashes the content of fd from its start, read sequentially in large chunks;
// a stop ends it between chunks, progress hears each chunk's bytes.
Result<XXH128_hash_t> hashContent(int fd, const QByteArray& path, const std::stop_token& stop = {},
                                  const std::function<void(qint64 bytes)>& progress = {})
{
    // Advice only: a read ahead that is refused costs time, not the hash.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ContentHash hash;
    if (!hash.valid())
        return FileError::fromErrno(ENOMEM, path);
    static constexpr size_t BufferSize = 1024 * 1024;
    std::unique_ptr<char[]> buffer(new char[BufferSize]);
    for (off_t offset = 0;;) {
        if (stop.stop_requested())
            return stopped().error();
        const ssize_t got = ::pread(fd, buffer.get(), BufferSize, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FileError::fromErrno(errno, path);
        if (got == 0)
            return hash.digest();
        hash.add(buffer.get(), size_t(got));
        offset += got;
        if (progress)
            progress(got);
    }
}

// Reads the copy back from its storage and hashes it: its data is flushed
// (unless flushed says it is) and its cached pages dropped first, so the read
// comes from the disk rather than from the pages just written.
Result<XXH128_hash_t> readBack(const TemporaryFile& copy, const QByteArray& target, bool flushed,
                               const std::stop_token& stop, const std::function<void(qint64 bytes)>& progress)
{
    if (!flushed && ::fdatasync(copy.fd()) != 0)
        return FileError::fromErrno(errno, target);
    const UniqueFd reread = copy.openForReading();
    if (!reread.valid())
        return FileError::fromErrno(errno, target);
    // Advice only: where the pages stay (tmpfs), they are what is read back.
    (void)::posix_fadvise(reread.get(), 0, 0, POSIX_FADV_DONTNEED);
    return hashContent(reread.get(), target, stop, progress);
}

QByteArray canonical(const XXH128_hash_t& hash)
{
    XXH128_canonical_t bytes;
    XXH128_canonicalFromHash(&bytes, hash);
    return QByteArray(reinterpret_cast<const char*>(bytes.digest), sizeof bytes.digest);
}

// A mode, extended attribute or time change that the target's file system
// does not offer: FUSE drivers answer ENOSYS, FAT EPERM, others EOPNOTSUPP.
bool notHeld(int errorCode)
{
    return errorCode == ENOSYS || errorCode == EPERM || errorCode == EOPNOTSUPP || errorCode == ENOTSUP;
}

// The source's stored hidden and system bits with the archive bit, for a new copy.
Status copyDosAttributes(int from, int to, bool readOnly, const QByteArray& target, int& notKept)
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
    if (::fsetxattr(to, DosAttribName, encoded.constData(), size_t(encoded.size()), 0) != 0) {
        if (errno != ENOTSUP)
            return Status::fromErrno(errno, target);
        notKept |= NotKeptExtendedAttributes;
    }
    return {};
}

// Every user.* extended attribute but the archive stamps (a fresh copy has
// none: its archive bit follows the stored attributes), then the stored
// attributes as a new copy gets them, read-only too with keepReadOnly.
Status copyExtendedAttributes(int from, int to, bool keepReadOnly, const QByteArray& source, const QByteArray& target,
                              int& notKept)
{
    bool dosStored = false;
    const auto wanted = [&dosStored](const char* name) {
        if (std::strcmp(name, DosAttribName) == 0) {
            dosStored = true;
            return false;
        }
        // A verified hash is written by the copy that verified it, never
        // taken over from a source that was itself a verified copy.
        return std::strcmp(name, FileAttributes::ArchivedStampName) != 0 &&
               std::strcmp(name, FileAttributes::OldArchivedStampName) != 0 && std::strcmp(name, VerifiedHashName) != 0;
    };
    bool refused = false;
    if (const Status status = ExtendedAttributes::copyUser(from, to, wanted, source, target, &refused); !status.ok())
        return status;
    if (refused)
        notKept |= NotKeptExtendedAttributes;
    return dosStored ? copyDosAttributes(from, to, keepReadOnly, target, notKept) : Status();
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
    Result<std::unique_ptr<PendingCopy>> pending = copyToTemporary(sourceFile, targetFile, newOnly, readOnly, control);
    if (!pending.ok())
        return pending.error();
    return finish(*pending.take());
}

Result<std::unique_ptr<PendingCopy>> copyToTemporary(const FileAt& sourceFile, const FileAt& targetFile, bool newOnly,
                                                     bool readOnly, const CopyControl& control)
{
    auto pending = std::make_unique<PendingCopy>();
    PendingCopy& p = *pending;
    p.m_source = sourceFile.path;
    p.m_target = targetFile.path;
    p.m_targetFolder = &targetFile.folder;
    p.m_newOnly = newOnly;
    p.m_readOnly = readOnly;
    p.m_stop = control.stop;
    p.m_habits = control.habits;
    p.m_readBackProgress = control.readBackProgress;
    p.m_keepOld = control.keepOld;
    p.m_putBackOld = control.putBackOld;
    const QByteArray& source = p.m_source;
    const QByteArray& target = p.m_target;
    p.m_from.reset(::openat(sourceFile.at(), sourceFile.name(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!p.m_from.valid())
        return FileError::fromErrno(errno, source);
    if (::fstat(p.m_from.get(), &p.m_before) != 0)
        return FileError::fromErrno(errno, source);
    if (!S_ISREG(p.m_before.st_mode))
        return FileError::fromErrno(S_ISDIR(p.m_before.st_mode) ? EISDIR : EINVAL, source);

    p.m_mode = (p.m_before.st_mode & 07777) | S_IWUSR;
    const bool tryUnnamed = !(p.m_habits && p.m_habits->noUnnamedFiles);
    if (const Status status = p.m_temporary.create(targetFile.folder, p.m_mode, tryUnnamed); !status.ok())
        return status.error();
    if (p.m_habits && tryUnnamed && p.m_temporary.named())
        p.m_habits->noUnnamedFiles = true;
    const int to = p.m_temporary.fd();
    // A set-user-ID or set-group-ID program copied to another owner or group
    // would run with the copier's rights (a root run makes it root's), so
    // the bit goes, as cp clears it.
    if (struct stat copySt{}; p.m_mode & (S_ISUID | S_ISGID)) {
        const bool known = ::fstat(to, &copySt) == 0;
        if (!known || copySt.st_uid != p.m_before.st_uid)
            p.m_mode &= ~mode_t(S_ISUID | S_ISGID);
        if (!known || copySt.st_gid != p.m_before.st_gid)
            p.m_mode &= ~mode_t(S_ISGID);
    }
    std::optional<ContentHash> sourceHash;
    if (control.verify && !sourceHash.emplace().valid())
        return FileError::fromErrno(ENOMEM, source);
    if (const Status status =
            copyContent(p.m_from.get(), to, p.m_before, source, target, control, sourceHash ? &*sourceHash : nullptr);
        !status.ok())
        return status.error();
    if (sourceHash) {
        p.m_sourceHash = canonical(sourceHash->digest());
        struct stat copySt {};
        if (::fstat(to, &copySt) != 0)
            return FileError::fromErrno(errno, target);
        p.m_copyDev = copySt.st_dev;
        if (const Hooks* test = hooks(); test && test->written)
            test->written(source, to);
    }
    return pending;
}

std::optional<FileError> PendingCopy::sourceChanged() const
{
    struct stat after {};
    if (::fstat(m_from.get(), &after) != 0)
        return FileError::fromErrno(errno, m_source);
    if (after.st_size != m_before.st_size || !sameTime(after.st_mtim, m_before.st_mtim) ||
        !sameTime(after.st_ctim, m_before.st_ctim))
        return FileError{FileErrorNumber::PathFileAccess, QStringLiteral("the source changed while it was copied")};
    return std::nullopt;
}

Result<QByteArray> PendingCopy::readBackVerified(bool flushed)
{
    if (m_sourceHash.isEmpty())
        return QByteArray();
    const auto readHash = readBack(m_temporary, m_target, flushed, m_stop, m_readBackProgress);
    if (!readHash.ok())
        return readHash.error();
    QByteArray readCanonical = canonical(readHash.value());
    if (readCanonical != m_sourceHash) {
        // A source edited meanwhile is told as such, not as a bad copy.
        if (auto changed = sourceChanged())
            return *changed;
        return FileError{FileErrorNumber::PathFileAccess, QLatin1String(VerifyFailedMessage)};
    }
    return readCanonical;
}

Result<PendingCopy::Applied> PendingCopy::applyMetadata(const QByteArray& readCanonical)
{
    const int from = m_from.get();
    const int to = m_temporary.fd();
    // What the target's file system cannot hold is dropped, never a failure:
    // a copy promises its content, name and modification time.
    Applied applied;
    applied.mode = m_mode;
    if (m_habits && m_habits->modesNotKept)
        applied.notKept |= NotKeptModes;
    else if (!m_temporary.modeApplied() && ::fchmod(to, applied.mode) != 0) {
        if (!notHeld(errno))
            return FileError::fromErrno(errno, m_target);
        applied.notKept |= NotKeptModes;
    }
    const struct timespec times[2] = {m_before.st_atim, m_before.st_mtim};
    if (::futimens(to, times) != 0) {
        // A disk mounted for another user (exFAT with default_permissions) lets
        // no one else set times: the content still goes there.
        if (!notHeld(errno))
            return FileError::fromErrno(errno, m_target);
        applied.notKept |= NotKeptTime;
    }
    if (const Status status = copyExtendedAttributes(from, to, m_readOnly, m_source, m_target, applied.notKept);
        !status.ok())
        return status.error();
    if (!readCanonical.isEmpty()) {
        // The time as the disk holds it (NTFS: to 100 ns), which a later check finds.
        struct stat held {};
        applied.verifiedHash = formatVerifiedHash(readCanonical, qint64(m_before.st_size),
                                                  ::fstat(to, &held) == 0 ? held.st_mtim : m_before.st_mtim);
    }
    // A file system that takes no user extended attributes (or no more of
    // them) keeps the verified copy without the record: the copy is good, a
    // later check only cannot tell whether it stays so.
    const Hooks* test = hooks();
    applied.hashRecorded = !applied.verifiedHash.isEmpty() && !(test && test->hashRecordRefused) &&
                           ::fsetxattr(to, VerifiedHashName, applied.verifiedHash.constData(),
                                       size_t(applied.verifiedHash.size()), 0) == 0;
    // Last, as a file without write permission takes no extended attributes.
    if (m_readOnly) {
        applied.mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
        if (::fchmod(to, applied.mode) != 0) {
            if (!notHeld(errno))
                return FileError::fromErrno(errno, m_target);
            applied.notKept |= NotKeptReadOnly;
        }
    }
    return applied;
}

Result<QByteArray> PendingCopy::putInPlace()
{
    const FileAt targetFile{*m_targetFolder, m_target};
    // The temporary file loses its name when it takes the target's.
    const bool renamed = m_temporary.named();
    const bool tryExclusive = !(m_habits && m_habits->noExclusiveRename);
    // Only now, with the copy whole, does the old target leave its place.
    QByteArray oldKeptAt;
    if (!m_newOnly && m_keepOld) {
        Result<QByteArray> kept = m_keepOld(targetFile);
        if (!kept.ok())
            return FileError{FileErrorNumber::OldTargetNotKept, kept.error().message};
        oldKeptAt = kept.take();
    }
    if (const Status status = m_newOnly ? m_temporary.link(targetFile, tryExclusive) : m_temporary.replace(targetFile);
        !status.ok()) {
        if (!oldKeptAt.isEmpty() && m_putBackOld)
            m_putBackOld(oldKeptAt, targetFile);
        return status.error();
    }
    if (m_habits && m_newOnly && renamed && tryExclusive && !m_temporary.renamedExclusively())
        m_habits->noExclusiveRename = true;
    return oldKeptAt;
}

void PendingCopy::lookAtHeld(CopiedContent& copied, mode_t mode, bool renamed, bool modesNotKept)
{
    const FileAt targetFile{*m_targetFolder, m_target};
    struct stat held {};
    if (::fstatat(targetFile.at(), targetFile.name(), &held, AT_SYMLINK_NOFOLLOW) != 0)
        return; // gone or replaced meanwhile: nothing more to tell of it
    // Some FUSE drivers (fusefat) give a renamed file the time of the
    // rename; FAT's own rounding (2 s) is no such change.
    if (copied.notKept & NotKeptTime) {
        // Nothing more to learn of the time.
    } else if (renamed && std::llabs(qint64(held.st_mtim.tv_sec) - qint64(m_before.st_mtim.tv_sec)) > 2) {
        const struct timespec times[2] = {m_before.st_atim, m_before.st_mtim};
        if (::utimensat(targetFile.at(), targetFile.name(), times, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstatat(targetFile.at(), targetFile.name(), &held, AT_SYMLINK_NOFOLLOW) != 0)
            copied.notKept |= NotKeptExactTime;
    } else if (renamed && m_habits && std::llabs(qint64(::time(nullptr)) - qint64(m_before.st_mtim.tv_sec)) > 60) {
        // Only a time far from now shows that the rename kept it.
        m_habits->renameKeepsTime = true;
    }
    if (m_readOnly && (held.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        copied.notKept |= NotKeptReadOnly;
    else if ((held.st_mode & 07777) != mode && !modesNotKept) {
        copied.notKept |= NotKeptModes;
        if (m_habits && !m_readOnly)
            m_habits->modesNotKept = true;
    }
    if (!sameTime(held.st_mtim, m_before.st_mtim) && !(copied.notKept & NotKeptTime))
        copied.notKept |= NotKeptExactTime;
    copied.copyModified = held.st_mtim;
}

Result<CopiedContent> finish(PendingCopy& p, bool flushed)
{
    const Result<QByteArray> readCanonical = p.readBackVerified(flushed);
    if (!readCanonical.ok())
        return readCanonical.error();
    // Before the copy is in place: where its disk takes modes, it takes them now.
    const bool modesNotKept = p.m_habits && p.m_habits->modesNotKept;
    const Result<PendingCopy::Applied> applied = p.applyMetadata(readCanonical.value());
    if (!applied.ok())
        return applied.error();
    const Hooks* test = hooks();
    if (test && test->copied)
        test->copied(p.m_source);
    if (auto changed = p.sourceChanged())
        return *changed;
    const bool renamed = p.m_temporary.named();
    Result<QByteArray> oldKeptAt = p.putInPlace();
    if (!oldKeptAt.ok())
        return oldKeptAt.error();

    const PendingCopy::Applied& metadata = applied.value();
    CopiedContent copied{p.m_before.st_mtim, qint64(p.m_before.st_size), metadata.hashRecorded, {},
                         p.m_before.st_mtim, metadata.notKept,           oldKeptAt.take()};
    const bool unrecorded = !metadata.verifiedHash.isEmpty() && !metadata.hashRecorded;
    if (unrecorded)
        copied.unrecordedHash = readCanonical.value();
    // Where the mode was set by a call, the disk may have kept none of it
    // (exFAT, NTFS) or rounded the time (FAT): what it holds tells. A file
    // made with its mode on a file system that holds modes needs no look,
    // nor does one on a disk already known to keep neither mode nor a renamed file's time.
    const bool known = !renamed ? p.m_temporary.modeApplied() : modesNotKept && p.m_habits->renameKeepsTime;
    if (!known || p.m_readOnly || unrecorded)
        p.lookAtHeld(copied, metadata.mode, renamed, modesNotKept);
    return copied;
}

Status flushCopies(const std::vector<const PendingCopy*>& copies)
{
    std::vector<dev_t> flushed;
    for (const PendingCopy* copy : copies) {
        if (std::find(flushed.begin(), flushed.end(), copy->copyDevice()) != flushed.end())
            continue;
        if (::syncfs(copy->copyFd()) != 0)
            return Status::fromErrno(errno, copy->targetPath());
        flushed.push_back(copy->copyDevice());
    }
    return {};
}

bool targetExists(const QByteArray& target)
{
    const OpenFolder folder = OpenFolder::byPath(folderOf(target));
    return targetExists(FileAt{folder, target});
}

bool targetExists(const FileAt& target)
{
    // Not opened: a file that the user cannot read is there all the same, and
    // is replaced only as the overwrite rules allow.
    struct stat st {};
    return ::fstatat(target.at(), target.name(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

ScopedHooks::ScopedHooks(Hooks hooks)
    : m_hooks(std::move(hooks))
    , m_previous(activeHooks.exchange(&m_hooks, std::memory_order_acq_rel))
{}

ScopedHooks::~ScopedHooks()
{
    activeHooks.store(m_previous, std::memory_order_release);
}

QByteArray formatVerifiedHash(const QByteArray& canonicalHash, qint64 size, const struct timespec& modified)
{
    char nanoseconds[16];
    std::snprintf(nanoseconds, sizeof nanoseconds, "%09ld", long(modified.tv_nsec));
    return "xxh128:" + canonicalHash.toHex() + " size:" + QByteArray::number(size) +
           " mtime:" + QByteArray::number(qint64(modified.tv_sec)) + '.' + nanoseconds;
}

std::optional<VerifiedHash> parseVerifiedHash(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(' ');
    if (parts.size() != 3 || !parts.at(0).startsWith("xxh128:") || !parts.at(1).startsWith("size:") ||
        !parts.at(2).startsWith("mtime:"))
        return std::nullopt;
    const QByteArray hex = parts.at(0).mid(7);
    const auto isHexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    if (hex.size() != 32 || !std::all_of(hex.begin(), hex.end(), isHexDigit))
        return std::nullopt;
    VerifiedHash parsed;
    parsed.canonicalHash = QByteArray::fromHex(hex);
    bool ok = false;
    parsed.size = parts.at(1).mid(5).toLongLong(&ok);
    if (!ok || parsed.size < 0)
        return std::nullopt;
    const QList<QByteArray> time = parts.at(2).mid(6).split('.');
    if (time.size() != 2 || time.at(1).size() != 9)
        return std::nullopt;
    parsed.modified.tv_sec = time_t(time.at(0).toLongLong(&ok));
    if (!ok)
        return std::nullopt;
    parsed.modified.tv_nsec = long(time.at(1).toLong(&ok));
    if (!ok || parsed.modified.tv_nsec < 0)
        return std::nullopt;
    return parsed;
}

Result<QByteArray> storedContentHash(int fd, const QByteArray& path, const std::stop_token& stop)
{
    const Result<XXH128_hash_t> hash = hashContent(fd, path, stop);
    // Advice only: the next check reads the storage, and the pages of a large target do not crowd out the user's.
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (!hash.ok())
        return hash.error();
    return canonical(hash.value());
}

} // namespace SingleFileCopy
