#include "engine/History.h"

#include "log/LogLine.h"
#include "log/LogLineKind.h"
#include "log/LogPathText.h"
#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"
#include "platform/Listing.h"

#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace {
// Kept files are the user's old versions: only the owner reaches them.
constexpr mode_t HistoryFolderMode = 0700;
const QString RunFolderFormat = QStringLiteral("yyyy-MM-dd HH.mm.ss");

// renameat2 with RENAME_NOREPLACE, or where the file system does not take
// the flag (several FUSE drivers), a look before a plain rename: only this
// run writes in its own history folder.
int moveNoReplace(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat st {};
    if (::fstatat(toFolder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromFolder, from, toFolder, to);
}
} // namespace

History::History(const QByteArray& targetFolder, const QDateTime& runStart)
    : m_targetFolder(targetFolder)
    , m_runFolder(targetFolder + FolderName + '/' + runFolderName(runStart) + '/')
{}

QByteArray History::runFolderName(const QDateTime& runStart)
{
    const QDateTime local = runStart.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return (local.toString(RunFolderFormat) + QStringLiteral(" %1%2%3")
                                                  .arg(QChar(offset < 0 ? u'-' : u'+'))
                                                  .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                                  .arg(minutes % 60, 2, 10, QLatin1Char('0')))
        .toLatin1();
}

QDateTime History::runStartOf(const QByteArray& name)
{
    const QString text = QString::fromLatin1(name);
    const qsizetype timeLength = RunFolderFormat.size();
    // Builds before named them in the user's clock alone.
    if (text.size() == timeLength)
        return QDateTime::fromString(text, RunFolderFormat);
    if (text.size() != timeLength + 6 || text.at(timeLength) != u' ' ||
        (text.at(timeLength + 1) != u'+' && text.at(timeLength + 1) != u'-'))
        return {};
    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = text.mid(timeLength + 2, 2).toInt(&hoursOk);
    const int minutes = text.mid(timeLength + 4, 2).toInt(&minutesOk);
    const QDateTime wall = QDateTime::fromString(text.left(timeLength), RunFolderFormat);
    if (!hoursOk || !minutesOk || !wall.isValid())
        return {};
    const int offset = (text.at(timeLength + 1) == u'-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    return QDateTime(wall.date(), wall.time(), QTimeZone(offset));
}

bool History::isHistoryFolder(const QByteArray& targetFolder, const QByteArray& folder)
{
    return folder.size() == targetFolder.size() + FolderName.size() + 1 && folder.startsWith(targetFolder) &&
           folder.endsWith(FolderName + '/');
}

Result<int> History::folderFor(const QByteArray& relative)
{
    if (m_held.valid() && relative == m_heldRelative)
        return m_held.get();
    m_held.reset();
    // The top target folder may be a link the user named (a mounted disk); below it none is followed.
    UniqueFd folder = FileSystem::openFolderAt(AT_FDCWD, m_targetFolder.constData(), /*followLink*/ true);
    if (!folder.valid())
        return FileError::fromErrno(errno, m_targetFolder);
    QByteArray path = m_targetFolder;
    const QByteArray below =
        FolderName + '/' + m_runFolder.mid(m_targetFolder.size() + FolderName.size() + 1) + relative;
    for (const QByteArray& name : below.split('/')) {
        if (name.isEmpty())
            continue;
        path += name + '/';
        UniqueFd next = FileSystem::openFolderAt(folder.get(), name.constData());
        if (!next.valid() && errno == ENOENT) {
            // Made by another run meanwhile is as good as made here.
            const Status made = FileSystem::makeFolderAt(folder.get(), name.constData(), HistoryFolderMode,
                                                         FileSystem::currentUmask(), path);
            next = FileSystem::openFolderAt(folder.get(), name.constData());
            if (!next.valid() && !made.ok())
                return made.error();
        }
        if (!next.valid())
            return FileError::fromErrno(errno, path);
        folder = std::move(next);
    }
    m_heldRelative = relative;
    m_held = std::move(folder);
    return m_held.get();
}

Result<QByteArray> History::keepIfThere(const FileAt& file)
{
    struct stat st {};
    Result<QByteArray> kept = QByteArray();
    if (::fstatat(file.at(), file.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            kept = FileError::fromErrno(errno, file.path);
    } else if (!S_ISDIR(st.st_mode)) {
        // A second name where the disk takes one: the file then stays at its
        // place until the copy replaces it in one step, whatever happens between.
        kept = keepAs(file, [](int fromFolder, const char* from, int toFolder, const char* to) {
            const int linked = ::linkat(fromFolder, from, toFolder, to, 0);
            if (linked == 0 || errno == EEXIST)
                return linked;
            return moveNoReplace(fromFolder, from, toFolder, to);
        });
    }
    if (kept.ok())
        return kept;
    return FileError{kept.error().number,
                     QStringLiteral("the file it replaces cannot be kept in history: ") + kept.error().message};
}

void History::putBack(const QByteArray& keptAt, const FileAt& file)
{
    // Kept as a second name, the file is still at its place.
    struct stat st {};
    if (::fstatat(file.at(), file.name(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        (void)::unlink(keptAt.constData());
    else
        (void)moveNoReplace(AT_FDCWD, keptAt.constData(), file.at(), file.name());
}

Result<QByteArray> History::keep(const FileAt& file)
{
    return keepAs(file, moveNoReplace);
}

QByteArray History::pathFor(const FileAt& file)
{
    const Result<QByteArray> path = keepAs(file, [](int, const char*, int toFolder, const char* to) {
        struct stat st {};
        if (::fstatat(toFolder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return -1;
        }
        return 0;
    });
    return path.ok() ? path.value() : m_runFolder + file.path.mid(m_targetFolder.size());
}

Result<QByteArray> History::keepAs(const FileAt& file, int (*place)(int, const char*, int, const char*))
{
    const std::lock_guard lock(m_mutex);
    const QByteArray relativePath = file.path.mid(m_targetFolder.size());
    const qsizetype slash = relativePath.lastIndexOf('/');
    const QByteArray relative = relativePath.left(slash + 1);
    const QByteArray name = relativePath.mid(slash + 1);
    Result<int> folder = folderFor(relative);
    if (!folder.ok())
        return folder.error();
    const int into = folder.take();
    QByteArray keptName = name;
    for (int number = 2;; ++number) {
        if (place(file.at(), file.name(), into, keptName.constData()) == 0)
            return m_runFolder + relative + keptName;
        if (errno != EEXIST || number > 1000)
            return FileError::fromErrno(errno, file.path);
        keptName = name + '.' + QByteArray::number(number);
    }
}

std::vector<History::Pruned> History::prune(const QDateTime& now, int days) const
{
    std::vector<Pruned> pruned;
    if (days <= 0)
        return pruned;
    const QByteArray historyPath = m_targetFolder + FolderName + '/';
    OpenFolder target = OpenFolder::byPath(m_targetFolder);
    target.fd = FileSystem::openFolderAt(AT_FDCWD, m_targetFolder.constData(), /*followLink*/ true);
    Listing listing;
    if (!target.fd.valid() || !listing.open(target, FolderName).ok() || !listing.folder()->fd.valid())
        return pruned; // no history yet, or none this run can reach
    // The names sort as the times they name; anything else there is the user's and stays.
    const QDateTime oldest = now.addDays(-days);
    std::vector<QByteArray> due;
    const int everything = FolderAttribute | HiddenAttribute | SystemAttribute;
    for (const ListingEntry* entry : listing.select(NamePattern(QStringLiteral("*.*")), everything)) {
        if (!(entry->attributes & FolderAttribute) || entry->link != ListingEntry::Link::None)
            continue;
        const QDateTime when = runStartOf(entry->name);
        if (when.isValid() && when < oldest && historyPath + entry->name + '/' != m_runFolder)
            due.push_back(entry->name);
    }
    std::sort(due.begin(), due.end());
    for (const QByteArray& name : due) {
        const QByteArray path = historyPath + name;
        const Status removed = FileSystem::removeTreeAt(listing.folder()->fd.get(), name.constData(), path);
        pruned.push_back({path, removed.ok() ? std::nullopt : std::optional<FileError>(removed.error())});
    }
    return pruned;
}

QString History::Pruned::line() const
{
    return error ? LogLine::copyFailed(path, error->message)
                 : LogLine::line(LogLine::Kind::HistoryPruned, LogLine::pathText(path));
}
