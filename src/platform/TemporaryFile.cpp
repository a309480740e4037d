#include "platform/TemporaryFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links an unnamed file into place through its /proc entry, which needs no privilege.
QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

std::atomic<bool> unnamedAllowed = true;

bool procAvailable()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// The letters mkostemp() puts in place of its X's.
constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int LetterCount = int(sizeof Letters) - 1;

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The key of the mark: the running user on this machine, so a name made by
// another user, or on another machine, and carried here in a tree is no
// leftover of this user's runs.
const QByteArray& markKey()
{
    static const QByteArray key = [] {
        QByteArray machine;
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            QFile file(QString::fromLatin1(path));
            if (file.open(QIODevice::ReadOnly) && !(machine = file.readAll().trimmed()).isEmpty())
                break;
        }
        return QByteArrayLiteral("tavlo temporary file ") + machine + ' ' + QByteArray::number(::geteuid());
    }();
    return key;
}

QByteArray markOf(QByteArrayView randomPart)
{
    const QByteArray digest =
        QMessageAuthenticationCode::hash(randomPart.toByteArray(), markKey(), QCryptographicHash::Sha256);
    QByteArray mark;
    for (int i = 0; i < TemporaryFile::MarkLetters; ++i)
        mark += Letters[uchar(digest.at(i)) % LetterCount];
    return mark;
}

} // namespace

QByteArray TemporaryFile::newHiddenName(const QByteArray& folder)
{
    QByteArray randomPart;
    for (int i = 0; i < TemporaryFile::NameLetters; ++i)
        randomPart += Letters[QRandomGenerator::global()->bounded(LetterCount)];
    return folder + markedName(randomPart);
}

QByteArray TemporaryFile::markedName(QByteArrayView letters)
{
    return NamePrefix + letters.toByteArray() + '.' + markOf(letters);
}

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

void TemporaryFile::setUnnamedAllowed(bool allowed)
{
    unnamedAllowed.store(allowed, std::memory_order_relaxed);
}

bool TemporaryFile::isTemporaryName(QByteArrayView name)
{
    const QByteArrayView prefix(NamePrefix);
    if (name.size() != prefix.size() + NameLetters + 1 + MarkLetters || !name.startsWith(prefix))
        return false;
    const QByteArrayView randomPart = name.sliced(prefix.size(), NameLetters);
    const QByteArrayView mark = name.sliced(prefix.size() + NameLetters + 1);
    return std::all_of(randomPart.begin(), randomPart.end(), isLetter) && name.at(prefix.size() + NameLetters) == '.' &&
           mark == markOf(randomPart);
}

std::vector<QByteArray> TemporaryFile::removeLeftovers(const OpenFolder& folder, const QDateTime& before)
{
    std::vector<QByteArray> removed;
    // A reading of its own, from the folder held open: the path may lead elsewhere by now.
    UniqueFd readFd(folder.fd.valid() ? ::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                      : ::open(folder.path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readFd.valid())
        return removed;
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(readFd.get()));
    if (!dir)
        return removed;
    readFd.release();
    const int dirFd = ::dirfd(dir.get());
    const uid_t user = ::geteuid();
    const qint64 beforeMSecs = before.toMSecsSinceEpoch();
    while (const dirent* item = ::readdir(dir.get())) {
        if (!isTemporaryName(item->d_name))
            continue;
        // The change time, which nobody can set back: a leftover's modification
        // time is the source's, which says nothing of when the file was made.
        struct stat st {};
        if (::fstatat(dirFd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) || st.st_uid != user ||
            qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000 >= beforeMSecs)
            continue;
        if (::unlinkat(dirFd, item->d_name, 0) == 0)
            removed.push_back(folder.path + item->d_name);
    }
    // In name order, as every listing, so the log is the same from run to run.
    std::sort(removed.begin(), removed.end());
    return removed;
}

TemporaryFile::~TemporaryFile()
{
    m_fd.reset();
    if (!m_path.isEmpty())
        ::unlinkat(m_folder->at(), m_folder->nameOf(m_path), 0);
}

UniqueFd TemporaryFile::openForReading() const
{
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    if (!m_path.isEmpty())
        return UniqueFd(::openat(m_folder->at(), m_folder->nameOf(m_path), flags | O_NOFOLLOW));
    return UniqueFd(::open(procPath(m_fd.get()).constData(), flags));
}

Status TemporaryFile::create(const QByteArray& folder)
{
    m_ownFolder = std::make_unique<OpenFolder>(OpenFolder::byPath(folder));
    return create(*m_ownFolder);
}

Status TemporaryFile::create(const OpenFolder& folder, mode_t mode, bool tryUnnamed)
{
    m_folder = &folder;
    // Bits that a write clears (set-user-ID) or that the mask takes away need a chmod afterwards.
    const bool modeKept = folder.newFileMask >= 0 && !(mode & 07000) && !(mode & mode_t(folder.newFileMask));
    const mode_t initialMode = modeKept ? mode : 0600;
    if (tryUnnamed && procAvailable() && unnamedAllowed.load(std::memory_order_relaxed)) {
        const int fd = folder.fd.valid() ? ::openat(folder.fd.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, initialMode)
                                         : ::open(folder.path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, initialMode);
        if (fd >= 0) {
            m_fd.reset(fd);
            m_modeApplied = modeKept;
            return {};
        }
        // Only a file system without unnamed files falls through to a named one.
        // Errors name a file in the folder, so a missing folder is "path not found".
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Status::fromErrno(errno, folder.path + NamePrefix);
    }
    return createNamed();
}

Status TemporaryFile::createNamed()
{
    // As mkostemp() does, but in the folder held open; private, since others
    // can open a named file before it is complete.
    return takeNewName([this](const char* name) {
        m_fd.reset(::openat(m_folder->at(), name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        m_modeApplied = false;
        return m_fd.valid();
    });
}

Status TemporaryFile::takeNewName(const std::function<bool(const char* name)>& attempt)
{
    for (int tries = 0; tries < 100; ++tries) {
        const QByteArray path = newHiddenName(m_folder->path);
        if (attempt(m_folder->nameOf(path))) {
            m_path = path;
            return {};
        }
        if (errno != EEXIST)
            return Status::fromErrno(errno, path);
    }
    return Status::fromErrno(EEXIST, m_folder->path + NamePrefix);
}

bool TemporaryFile::linkAs(int folder, const char* name) const
{
    // The file itself as the link's source saves the kernel the look-up of
    // its /proc entry. Kernels before 6.10 allow that only with
    // CAP_DAC_READ_SEARCH and answer ENOENT otherwise, which a missing
    // folder answers too: so it is given up only once /proc did better.
    static std::atomic<bool> emptyPathRefused = false;
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (::linkat(m_fd.get(), "", folder, name, AT_EMPTY_PATH) == 0)
            return true;
        if (errno != ENOENT && errno != EPERM)
            return false;
    }
    if (::linkat(AT_FDCWD, procPath(m_fd.get()).constData(), folder, name, AT_SYMLINK_FOLLOW) != 0)
        return false;
    emptyPathRefused.store(true, std::memory_order_relaxed);
    return true;
}

Status TemporaryFile::linkUnderNewName()
{
    return takeNewName([this](const char* name) { return linkAs(m_folder->at(), name); });
}

Status TemporaryFile::replace(const QByteArray& target)
{
    return replace(FileAt{*m_folder, target});
}

Status TemporaryFile::link(const FileAt& target, bool tryExclusive)
{
    if (m_path.isEmpty()) {
        if (!linkAs(target.at(), target.name()))
            return Status::fromErrno(errno, target.path);
        m_fd.reset();
        return {};
    }
    // A named file is closed first, as for a rename: a file system that
    // writes late reports its failure there.
    if (::close(m_fd.release()) != 0)
        return Status::fromErrno(errno, m_path);
    m_renamedExclusively =
        tryExclusive &&
        ::renameat2(m_folder->at(), m_folder->nameOf(m_path), target.at(), target.name(), RENAME_NOREPLACE) == 0;
    if (!m_renamedExclusively) {
        // FAT, exFAT and FUSE drivers offer neither the flag nor hard links.
        if (tryExclusive && errno != EINVAL && errno != ENOSYS)
            return Status::fromErrno(errno, target.path);
        if (::renameat(m_folder->at(), m_folder->nameOf(m_path), target.at(), target.name()) != 0)
            return Status::fromErrno(errno, target.path);
    }
    m_path.clear();
    return {};
}

Status TemporaryFile::replace(const FileAt& target)
{
    if (m_path.isEmpty()) {
        // A new target: the complete file appears under its name at once.
        if (linkAs(target.at(), target.name())) {
            m_fd.reset();
            return {};
        }
        if (errno != EEXIST)
            return Status::fromErrno(errno, target.path);
        // Something is there: name the file, then rename it over the target.
        if (const Status status = linkUnderNewName(); !status.ok())
            return status;
    }
    if (::close(m_fd.release()) != 0)
        return Status::fromErrno(errno, m_path);
    if (::renameat(m_folder->at(), m_folder->nameOf(m_path), target.at(), target.name()) != 0)
        return Status::fromErrno(errno, target.path);
    m_path.clear();
    return {};
}
