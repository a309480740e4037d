#pragma once

#include "platform/DiskHabits.h"
#include "platform/FileError.h"
#include "platform/OpenFolder.h"
#include "platform/TemporaryFile.h"
#include "platform/UniqueFd.h"

#include <QByteArray>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <sys/stat.h>
#include <vector>

namespace SingleFileCopy {

// Copies a regular file (links followed) to target through a temporary file
// in the target's folder that is renamed over the target at the end, so the
// target is either left as it was or replaced whole. The copy keeps the
// source's permission bits (plus owner write), its times, its holes, its
// user.* extended attributes and its stored hidden and system bits, and gets
// the archive bit. A link at target is replaced, never written through; a
// folder at target makes the copy fail. When the source's size, modification
// time or change time after the copy differ from before it, the source changed
// while it was copied: the copy fails and the target stays as it was.
// What a copy did not keep because the target's file system holds no such
// thing (FAT and exFAT hold none of them): a copy there keeps its content,
// its name and, where the disk lets the user set it, its modification time
// to the disk's precision.
enum NotKept : int {
    NotKeptModes = 1,
    // user.* extended attributes and stored DOS attributes.
    NotKeptExtendedAttributes = 2,
    // /K: the read-only state, where the disk has no way to hold it.
    NotKeptReadOnly = 4,
    // The modification time, rounded by the disk (FAT: 2 s).
    NotKeptExactTime = 8,
    // The modification time: the disk lets this user set none.
    NotKeptTime = 16,
};
struct CopiedContent {
    // The source's modification time and size as copied.
    struct timespec modified {};
    qint64 size = 0;
    // With verify: false when the target's file system took no extended
    // attribute for the verified hash (the copy is verified all the same).
    bool hashRecorded = false;
    // With verify, when the hash was not recorded: the canonical hash and the
    // copy's own modification time, for a record kept elsewhere.
    QByteArray unrecordedHash;
    struct timespec copyModified {};
    // NotKept bits.
    int notKept = 0;
    // With keepOld: where the target that the copy replaced went; empty when none was there.
    QByteArray oldKeptAt;
};
Result<CopiedContent> copy(const QByteArray& source, const QByteArray& target);

// How a caller follows and stops a copy. The content is copied in chunks of
// about 100 ms each, and of at most chunkBytes; after each, progress hears
// how many bytes it held, and before the next the stop is looked at. A stopped copy fails with
// FileErrorNumber::UserInterrupt and leaves the target as it was.
struct CopyControl {
    std::stop_token stop;
    std::function<void(qint64 bytes)> progress;
    qint64 chunkBytes = qint64(64) << 20;
    // /V: the source is hashed (XXH3-128) as it is read; the copy is flushed,
    // its cached pages dropped, read back and hashed before it takes the
    // target's place. A copy that reads back different fails with
    // VerifyFailedMessage and leaves the target as it was. A verified copy
    // records the hash in VerifiedHashName (see formatVerifiedHash).
    bool verify = false;
    // With verify: after each chunk read back, how many bytes it held.
    std::function<void(qint64 bytes)> readBackProgress = {};
    // The run's, shared by its copies; none for a copy on its own.
    DiskHabits* habits = nullptr;
    // /J: once the copy is whole, just before it takes the place of a target
    // that may be there, the old target is moved aside: the path it has now,
    // empty when there was none to keep. A failure fails the copy and leaves
    // the target as it was. When the copy then cannot take the place,
    // putBackOld moves the old target back from that path.
    std::function<Result<QByteArray>(const FileAt& target)> keepOld = {};
    std::function<void(const QByteArray& keptAt, const FileAt& target)> putBackOld = {};
};

inline constexpr const char* VerifyFailedMessage = "the copy differs from the source when read back";
// The extended attribute of a verified copy.
inline constexpr const char* VerifiedHashName = "user.tavlo.xxh128";
// Its text: "xxh128:<32 lower-case hex digits, the canonical big-endian form>
// size:<bytes> mtime:<seconds>.<9 digits of nanoseconds>", the size and
// modification time being those of the content that was hashed, so that a
// later check can tell a file changed since from one that rotted.
QByteArray formatVerifiedHash(const QByteArray& canonicalHash, qint64 size, const struct timespec& modified);
// The parts of such a text; nothing when the text is not of that form.
struct VerifiedHash {
    QByteArray canonicalHash;
    qint64 size = 0;
    struct timespec modified {};
};
std::optional<VerifiedHash> parseVerifiedHash(const QByteArray& text);
// The canonical XXH3-128 of the content of the open file fd (path names it in
// errors), read in large chunks from the start; its cached pages are dropped
// after, so that a later check reads the storage again rather than the cache.
// A stop between two chunks fails it with FileErrorNumber::UserInterrupt.
Result<QByteArray> storedContentHash(int fd, const QByteArray& path, const std::stop_token& stop = {});

// The same for files in folders held open. With newOnly the target is
// known not to exist: a file that appears there meanwhile is kept and the
// copy fails. With readOnly the copy is read-only when it takes the
// target's place (no write permission, and the stored read-only bit where
// attributes are stored).
Result<CopiedContent> copy(const FileAt& source, const FileAt& target, bool newOnly = false, bool readOnly = false,
                           const CopyControl& control = {});

// The two halves of copy(), for copies verified in batches: the content of
// many is written, flushed to the storage once for all of them, then each is
// read back and put in place. A copy written and not yet in place holds the
// source and the copy open; dropped, it leaves the target as it was and no
// file behind.
class PendingCopy {
public:
    PendingCopy() = default;
    PendingCopy(const PendingCopy&) = delete;
    PendingCopy& operator=(const PendingCopy&) = delete;

    // The copy's open file and its file system.
    int copyFd() const { return m_temporary.fd(); }
    dev_t copyDevice() const { return m_copyDev; }
    qint64 size() const { return qint64(m_before.st_size); }
    const QByteArray& targetPath() const { return m_target; }

private:
    friend Result<std::unique_ptr<PendingCopy>> copyToTemporary(const FileAt&, const FileAt&, bool, bool,
                                                                const CopyControl&);
    friend Result<CopiedContent> finish(PendingCopy&, bool);

    // The steps of finish(). What the copy was given of its source's metadata.
    struct Applied {
        int notKept = 0;
        mode_t mode = 0;
        // With verify: the hash's record, and whether the copy took it.
        QByteArray verifiedHash;
        bool hashRecorded = false;
    };
    // An edit while the copy ran can leave a mix of old and new content that
    // the source never held; such a copy must not replace the target.
    std::optional<FileError> sourceChanged() const;
    // With verify: the canonical hash the copy reads back as, which is the
    // source's; empty without verify.
    Result<QByteArray> readBackVerified(bool flushed);
    // The source's mode, times and extended attributes, the hash read back,
    // and last the read-only mode, on the copy; what its disk cannot hold is dropped.
    Result<Applied> applyMetadata(const QByteArray& readCanonical);
    // The copy in the target's place, the old target kept first when asked:
    // where it went, empty when it was not kept.
    Result<QByteArray> putInPlace();
    // What the target's disk holds of the copy in place, where a call set
    // it: the bits of what it did not keep, and the time it holds. renamed:
    // the copy took the target's place by a rename; modesNotKept: the disk
    // was known to keep no modes when the copy began to finish.
    void lookAtHeld(CopiedContent& copied, mode_t mode, bool renamed, bool modesNotKept);

    // Kept while the copy waits: the folders are the caller's and must outlive it.
    QByteArray m_source;
    QByteArray m_target;
    const OpenFolder* m_targetFolder = nullptr;
    UniqueFd m_from;
    struct stat m_before {};
    TemporaryFile m_temporary;
    mode_t m_mode = 0;
    dev_t m_copyDev = 0;
    bool m_newOnly = false;
    bool m_readOnly = false;
    // With verify: the source's canonical hash, computed as it was read.
    QByteArray m_sourceHash;
    // The read-back of a large copy stops with the copy's control, and tells its progress.
    std::stop_token m_stop;
    std::function<void(qint64 bytes)> m_readBackProgress;
    DiskHabits* m_habits = nullptr;
    std::function<Result<QByteArray>(const FileAt& target)> m_keepOld;
    std::function<void(const QByteArray& keptAt, const FileAt& target)> m_putBackOld;
};

// Writes the source's content to a temporary file in the target's folder;
// with control.verify the source is hashed as it is read. The folders of
// source and target must outlive the pending copy.
Result<std::unique_ptr<PendingCopy>> copyToTemporary(const FileAt& source, const FileAt& target, bool newOnly,
                                                     bool readOnly, const CopyControl& control);
// Puts a pending copy in the target's place: a verified one after it reads
// back as the source was read (flushed: its data is on the storage already,
// see flushCopies), with the source's times, attributes and mode.
Result<CopiedContent> finish(PendingCopy& pending, bool flushed = false);
// Writes the data of the copies to their storage, once for each file system
// they are on (syncfs), which costs far less than one flush for each copy.
Status flushCopies(const std::vector<const PendingCopy*>& copies);

// True when target is a regular file (links followed), whether it can be
// opened or not.
bool targetExists(const QByteArray& target);
bool targetExists(const FileAt& target);

// For tests: what every copy does at chosen points while a ScopedHooks holds them.
struct Hooks {
    // With the source's path, after its content has been copied and before it
    // is checked for a change.
    std::function<void(const QByteArray& source)> copied = {};
    // With the source's path, after each chunk of its content has been copied and counted.
    std::function<void(const QByteArray& source)> chunk = {};
    // With verify: with the source's path and the copy's open file, after the
    // content is written and before it is flushed and read back, so that a test
    // can change the copy as a bad disk would.
    std::function<void(const QByteArray& source, int copyFd)> written = {};
    // Every verified copy's record is refused, as on a file system that takes
    // no user extended attributes.
    bool hashRecordRefused = false;
};

// For tests: the hooks apply to the copies made while it lives, in place of
// those of a ScopedHooks it outlives. Made before the copies start and left
// after they end; a copy without one pays a single pointer test.
class ScopedHooks {
public:
    explicit ScopedHooks(Hooks hooks);
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;
    ~ScopedHooks();

private:
    const Hooks m_hooks;
    const Hooks* const m_previous;
};

} // namespace SingleFileCopy
