#include "engine/Mirror.h"

#include "engine/CopyHost.h"
#include "engine/EngineTuning.h"
#include "engine/FolderPaths.h"
#include "engine/History.h"
#include "engine/OrderedLog.h"
#include "engine/RunCounts.h"
#include "engine/RunMark.h"
#include "engine/VerifiedSums.h"
#include "log/LogLine.h"
#include "log/LogLineKind.h"
#include "log/LogPathText.h"
#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"
#include "platform/Listing.h"
#include "platform/MountPoints.h"
#include "platform/NativePath.h"
#include "platform/TargetLock.h"
#include "platform/TemporaryFile.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int Everything = FolderAttribute | HiddenAttribute | SystemAttribute;

QString caseFolded(const QByteArray& name)
{
    return QString::fromUtf8(name).toCaseFolded();
}

// Adds the files in a folder and its whole tree, links not followed, and
// their bytes to gone; sets its onAnotherDisk when a folder there lies on
// another file system than device.
void addFilesIn(const OpenFolder& parent, const QByteArray& name, dev_t device, Mirror::Gone& gone)
{
    Listing listing;
    struct stat st {};
    if (!listing.open(parent, name).ok() || !listing.folder()->fd.valid() ||
        ::fstat(listing.folder()->fd.get(), &st) != 0)
        return;
    if (st.st_dev != device) {
        gone.onAnotherDisk = true;
        return;
    }
    for (const ListingEntry* entry : listing.select(NamePattern(QStringLiteral("*.*")), Everything)) {
        if (entry->attributes & FolderAttribute) {
            addFilesIn(*listing.folder(), entry->name, device, gone);
        } else {
            ++gone.files;
            gone.bytes += entry->link == ListingEntry::Link::None ? entry->size : entry->linkSize;
        }
    }
}
// The entries of the folder open as fd, each with whether it is a folder,
// by their names and kinds alone; false when it cannot be read.
bool namesAndKinds(int fd, std::vector<std::pair<QByteArray, bool>>& entries)
{
    const int listed = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent* item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        bool isFolder = item->d_type == DT_DIR;
        if (item->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(fd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.emplace_back(name, isFolder);
    }
    ::closedir(dir);
    return true;
}

} // namespace

Mirror::Mirror(const CopyOptions& options, const QByteArray& source, const QByteArray& target,
               const Status& sourceListed, const Listing& sourceListing)
    : m_hidden(options.Hidden)
    , m_pattern(options.FilePattern)
    , m_removeAtMost(options.RemoveAtMost)
    , m_target(target)
{
    if (options.Exclude)
        m_exclude = toNativePath(options.FileExclude);
    struct stat sourceStat {};
    struct stat targetStat {};
    const bool targetThere = ::stat(target.constData(), &targetStat) == 0;
    m_targetDevice = targetThere ? targetStat.st_dev : 0;
    if (!options.subfolders())
        m_sourceRefusal = QStringLiteral("/P compares whole folder trees, with /S or /E");
    else if (!sourceListed.ok())
        m_sourceRefusal = QStringLiteral("the source folder cannot be read: ") + sourceListed.error().message;
    else if (!sourceListing.folder()->fd.valid() ||
             sourceListing.select(NamePattern(QStringLiteral("*.*")), Everything).empty())
        m_sourceRefusal = QStringLiteral("the source folder is missing or empty");
    else if (targetThere && ::stat(source.constData(), &sourceStat) == 0 && sourceStat.st_dev == targetStat.st_dev &&
             sourceStat.st_ino == targetStat.st_ino)
        m_sourceRefusal = QStringLiteral("the source and the target are the same folder");
    // Its own folder would be gone from itself: the mirror would remove the source.
    else if (targetInsideSource(QFile::decodeName(target), QFile::decodeName(source)))
        m_sourceRefusal = QStringLiteral("the source folder lies inside the target folder");
}

bool Mirror::candidate(const TreeWalk::Folder& folder, const QByteArray& name, bool isFolder) const
{
    // A copy in flight of another run, or a leftover the next run sweeps.
    if (TemporaryFile::isTemporaryName(name))
        return false;
    if (m_exclude && (m_exclude->isEmpty() || (folder.target + name).contains(*m_exclude)))
        return false;
    if (!isFolder && !m_pattern.matches(name))
        return false;
    // Hidden and system folders are never walked, so never compared; such files only with /H.
    if (isFolder || !m_hidden) {
        if (name.startsWith('.'))
            return false;
        struct stat st {};
        const QByteArray path = folder.target + name;
        if (::fstatat(folder.targetHeld->fd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        const int attributes =
            S_ISLNK(st.st_mode) ? FileAttributes::ofLink(name)
                                : FileAttributes::fromStatAt(folder.targetHeld->fd.get(), name.constData(), path, st);
        if (attributes & (HiddenAttribute | SystemAttribute))
            return false;
    }
    return true;
}

void Mirror::compare(const TreeWalk::Folder& folder, const Listing& sourceListing)
{
    if (!folder.targetHeld || !folder.targetHeld->fd.valid() || folder.madeByRun)
        return;
    // Names and kinds alone: the stored attributes are read only for what is gone,
    // so that comparing costs the run little more than a listing of each folder.
    const int fd = folder.targetHeld->fd.get();
    struct stat folderStat {};
    const bool foreignFolder = ::fstat(fd, &folderStat) != 0 || folderStat.st_dev != m_targetDevice;
    std::vector<std::pair<QByteArray, bool>> entries;
    if (!namesAndKinds(fd, entries))
        return;
    std::sort(entries.begin(), entries.end());
    m_comparedTarget = folder.target;
    m_comparedNames.clear();
    m_comparedNames.reserve(entries.size());
    for (const auto& entry : entries)
        m_comparedNames.push_back(entry.first);
    // Without regard to letter case: on a disk that folds it (exFAT, FAT) a target
    // "Photo.jpg" is the file the source's "photo.jpg" was just copied onto, and
    // elsewhere an old name kept is only a file too many.
    std::set<QString> sourceNames;
    for (const ListingEntry* entry : sourceListing.select(NamePattern(QStringLiteral("*.*")), Everything))
        sourceNames.insert(caseFolded(entry->name));
    for (const auto& [name, isFolder] : entries) {
        if (folder.target == m_target && (name == History::FolderName || VerifiedSums::isOwnFile(name)))
            continue;
        // The program's own files in the making, the mark of a run and the lock
        // of one (here or in a folder another run copies into) are no content of the target.
        if (TemporaryFile::isTemporaryName(name) || name == TargetLock::FileName ||
            (folder.target == m_target && name == RunMark::name()))
            continue;
        if (!isFolder)
            ++m_targetFiles;
        if (sourceNames.contains(caseFolded(name)) || !candidate(folder, name, isFolder))
            continue;
        Gone gone{folder.targetHeld, name, isFolder, foreignFolder};
        if (isFolder) {
            addFilesIn(*folder.targetHeld, name, m_targetDevice, gone);
            m_targetFiles += gone.files;
        } else {
            struct stat st {};
            gone.files = 1;
            gone.bytes = ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? qint64(st.st_size) : 0;
        }
        m_goneFiles += gone.files;
        m_gone.push_back(std::move(gone));
    }
}

QString Mirror::unmountedLine(const QByteArray& folder, bool removeGone)
{
    if (removeGone)
        return LogLine::line(
            LogLine::Kind::NothingRemoved,
            QStringLiteral(" under %1: %2").arg(LogLine::pathText(folder), MountPoints::notMountedText()));
    return LogLine::folderSkipped(folder, MountPoints::notMountedText());
}

bool Mirror::holds(const TreeWalk::Folder& folder, const QByteArray& name) const
{
    return folder.target == m_comparedTarget &&
           std::binary_search(m_comparedNames.begin(), m_comparedNames.end(), name);
}

std::optional<QString> Mirror::refusalLine() const
{
    const std::optional<QString> why = refusal();
    return why ? std::optional<QString>(LogLine::line(LogLine::Kind::NothingRemoved, QStringLiteral(": ") + *why))
               : std::nullopt;
}

std::optional<QString> Mirror::refusal() const
{
    if (m_sourceRefusal)
        return m_sourceRefusal;
    if (m_goneFiles * 2 > m_targetFiles)
        return QStringLiteral("%1 of the target's %2 files are gone from the source, more than half")
            .arg(m_goneFiles)
            .arg(m_targetFiles);
    if (m_removeAtMost > 0 && m_goneFiles > m_removeAtMost)
        return QStringLiteral("%1 files are gone from the source, more than the %2 to remove at most")
            .arg(m_goneFiles)
            .arg(m_removeAtMost);
    return std::nullopt;
}

void Mirror::removeGone(const Removal& removal) const
{
    OrderedLog& log = removal.log;
    if (const std::optional<QString> line = refusalLine()) {
        log.append({*line});
        return;
    }
    History* history = removal.history;
    for (size_t first = 0; first < m_gone.size() && !removal.stop.stop_requested();
         first += EngineTuning::RemovalsOnRecord) {
        const size_t end = std::min(m_gone.size(), first + EngineTuning::RemovalsOnRecord);
        // Told, and on the disk, before it is done: a run killed meanwhile
        // still names everything it removed or moved into history.
        for (size_t i = first; i < end; ++i) {
            const Gone& item = m_gone[i];
            if (item.onAnotherDisk) {
                log.append({LogLine::notRemoved(item.path(), QLatin1String(FileSystem::AnotherDiskMessage))});
                continue;
            }
            QString line = LogLine::line(LogLine::Kind::Removed, LogLine::pathText(item.path()));
            if (history)
                line +=
                    QStringLiteral(" (kept in history: %1)")
                        .arg(LogLine::pathText(history->pathFor(FileAt{*item.folder, item.folder->path + item.name})));
            log.append({line});
        }
        if (!removal.host.keepOnRecord()) {
            log.append({LogLine::line(LogLine::Kind::NotRemoved,
                                      QStringLiteral("the %1 above, nor the rest (the log could not be written to "
                                                     "its disk first)")
                                          .arg(end - first))});
            return;
        }
        for (size_t i = first; i < end; ++i) {
            const Gone& item = m_gone[i];
            if (item.onAnotherDisk)
                continue;
            const QByteArray path = item.folder->path + item.name;
            Status removed;
            if (!history)
                removed = FileSystem::removeTreeAt(item.folder->at(), item.folder->nameOf(path), path);
            else if (const Result<QByteArray> kept = history->keep(FileAt{*item.folder, path}); !kept.ok())
                removed = kept.error();
            if (!removed.ok()) {
                log.append({LogLine::notRemoved(item.path(), removed.error().message)});
                continue;
            }
            removal.counts.removed(item.files, item.bytes);
            if (removal.removed)
                removal.removed(path, item.isFolder);
        }
    }
}
