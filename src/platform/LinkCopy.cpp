#include "platform/LinkCopy.h"

#include "platform/FileAttributes.h"
#include "platform/SingleFileCopy.h"
#include "platform/TemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LinkCopy {
namespace {

// The target text of the link name in folder at; expected is its size as a stat gave it.
Result<QByteArray> readLink(int at, const char* name, qint64 expected, const QByteArray& path)
{
    QByteArray text(qsizetype(std::max<qint64>(expected, 63)) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::readlinkat(at, name, text.data(), size_t(text.size()));
        if (got < 0)
            return FileError::fromErrno(errno, path);
        // A text that fills the buffer may have been cut: read it again with more room.
        if (got < text.size()) {
            text.truncate(got);
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// Removes the temporary link unless it has taken the target's place.
class TemporaryLink {
public:
    explicit TemporaryLink(const OpenFolder& folder)
        : m_folder(folder)
    {}
    TemporaryLink(const TemporaryLink&) = delete;
    TemporaryLink& operator=(const TemporaryLink&) = delete;
    ~TemporaryLink()
    {
        if (!m_path.isEmpty())
            ::unlinkat(m_folder.at(), name(), 0);
    }

    // Makes the link under a new hidden name of the temporary files' form,
    // so that one a killed run leaves is removed as a leftover.
    Status create(const QByteArray& text, const QByteArray& target)
    {
        for (int tries = 0; tries < 100; ++tries) {
            const QByteArray path = TemporaryFile::newHiddenName(m_folder.path);
            if (::symlinkat(text.constData(), m_folder.at(), m_folder.nameOf(path)) == 0) {
                m_path = path;
                return {};
            }
            // symlink(2)'s EPERM, or a FUSE driver's ENOSYS: a file system
            // without links, such as FAT or exFAT on a USB stick.
            if (errno == EPERM || errno == ENOSYS)
                return FileError{FileErrorNumber::PermissionDenied,
                                 QStringLiteral("the target's file system holds no symbolic links")};
            if (errno != EEXIST)
                return Status::fromErrno(errno, target);
        }
        return Status::fromErrno(EEXIST, target);
    }
    const char* name() const { return m_folder.nameOf(m_path); }
    const QByteArray& path() const { return m_path; }
    // The link now has the target's name.
    void placed() { m_path.clear(); }

private:
    const OpenFolder& m_folder;
    QByteArray m_path;
};

bool sameLink(const struct stat& a, const struct stat& b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

Result<CopiedLink> copy(const FileAt& source, const FileAt& target, bool newOnly, bool verify)
{
    struct stat before {};
    if (::fstatat(source.at(), source.name(), &before, AT_SYMLINK_NOFOLLOW) != 0)
        return FileError::fromErrno(errno, source.path);
    if (!S_ISLNK(before.st_mode))
        return FileError::fromErrno(EINVAL, source.path);
    const Result<QByteArray> text = readLink(source.at(), source.name(), qint64(before.st_size), source.path);
    if (!text.ok())
        return text.error();

    TemporaryLink temporary(target.folder);
    if (const Status status = temporary.create(text.value(), target.path); !status.ok())
        return status.error();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (::utimensat(target.at(), temporary.name(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return FileError::fromErrno(errno, target.path);
    if (verify) {
        const Result<QByteArray> copied =
            readLink(target.at(), temporary.name(), qint64(text.value().size()), target.path);
        if (!copied.ok())
            return copied.error();
        if (copied.value() != text.value())
            return FileError{FileErrorNumber::PathFileAccess, QLatin1String(SingleFileCopy::VerifyFailedMessage)};
    }
    // A link replaced while it was read may have given a text it never held with this time.
    struct stat after {};
    if (::fstatat(source.at(), source.name(), &after, AT_SYMLINK_NOFOLLOW) != 0 || !sameLink(before, after))
        return FileError{FileErrorNumber::PathFileAccess, QStringLiteral("the source changed while it was copied")};

    if (newOnly) {
        if (::renameat2(target.at(), temporary.name(), target.at(), target.name(), RENAME_NOREPLACE) != 0) {
            // A file system without the flag: a second name for the link cannot replace anything either.
            if (errno != EINVAL && errno != ENOSYS)
                return FileError::fromErrno(errno, target.path);
            if (::linkat(target.at(), temporary.name(), target.at(), target.name(), 0) != 0)
                return FileError::fromErrno(errno, target.path);
            return CopiedLink{before.st_mtim, qint64(before.st_size)}; // the temporary name goes with temporary
        }
    } else if (::renameat(target.at(), temporary.name(), target.at(), target.name()) != 0) {
        return FileError::fromErrno(errno, target.path);
    }
    temporary.placed();
    return CopiedLink{before.st_mtim, qint64(before.st_size)};
}

bool targetExists(const FileAt& target)
{
    struct stat st {};
    return ::fstatat(target.at(), target.name(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

Result<int> targetAttributes(const FileAt& target)
{
    struct stat st {};
    if (::fstatat(target.at(), target.name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FileError::fromErrno(errno, target.path);
    if (S_ISLNK(st.st_mode))
        return FileAttributes::ofLink(target.path);
    return FileAttributes::fromStatAt(target.at(), target.name(), target.path, st);
}

} // namespace LinkCopy
