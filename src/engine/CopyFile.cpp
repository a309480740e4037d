#include "CopyFile.h"

#include "Clock.h"
#include "FileAttributes.h"
#include "FileCopy.h"
#include "FileSystem.h"
#include "FolderPaths.h"
#include "Listing.h"
#include "ListingHelper.h"
#include "LogLine.h"
#include "LogPathText.h"
#include "NativePath.h"
#include "TemporaryFile.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

const NamePattern AllNames(QStringLiteral("*.*"));

// One copy worker with up to 8 copies waiting for it, beside the walk, which
// copies files itself while they wait, and the listing helper:
// that keeps the two cores of a small machine busy. Without copies waiting,
// the worker waited for the walk; two workers with them cost more in locks
// and shared descriptors than they won (measured).
constexpr int CopyWorkers = 1;
constexpr int QueuedCopies = 8;
// Copies done or in flight whose lines are not logged yet, so memory stays bounded
// when one large copy holds up the lines of many small ones after it. The walk
// copies a few hundred small files while the worker copies one of 16 MiB; with
// at most 64 it waited for that copy (fresh copy 0.54 against 0.51 x cp -a,
// measured), and 1024 waiting lines take well under a mebibyte.
constexpr size_t MaxPendingCopies = 1024;
// Larger copies are handed to the worker only when no other waits or runs there.
constexpr qint64 LargeCopyBytes = 256 * 1024;

// Ends the listing helper's level of a call, however the call ends.
struct LevelLeaver {
    ListingHelper* helper = nullptr;
    ~LevelLeaver()
    {
        if (helper)
            helper->leaveLevel();
    }
};

QByteArray withSlash(QByteArray path)
{
    if (!path.endsWith('/'))
        path += '/';
    return path;
}

} // namespace

CopyFile::CopyFile(CopyHost& host, RunFlags& flags, const Clock& clock)
    : m_host(host)
    , m_flags(flags)
    , m_clock(clock)
{}

CopyFile::~CopyFile() = default;

void CopyFile::CopyTree(const QString& fromPath, const QString& toPath, const CopyOptions& options)
{
    m_failures = 0;
    m_flags.Counts.reset();
    if (targetInsideSource(fromPath, toPath))
        return;
    m_options = &options;
    m_pattern = NamePattern(options.FilePattern);
    m_exclude = toNativePath(options.FileExclude);
    m_folderPath.clear();
    m_runStart = m_clock.now();
    m_umask = FileSystem::currentUmask();
    const QByteArray source = absoluteFolderPath(fromPath);
    struct stat st {};
    const bool privateSource = ::stat(withSlash(source).constData(), &st) == 0 && !(st.st_mode & 077);
    m_parentMode = privateSource ? 0700 : 0777 & ~m_umask;
    // A run that copies into folders of its own source reads each folder only
    // when it comes to it, after the copies before.
    m_listingHelper =
        std::make_unique<ListingHelper>((options.SubDir || options.Recourse) && !targetInsideSource(toPath, fromPath));
    m_topTarget.reset();
    auto listing = std::make_unique<Listing>();
    const Status listed = listing->open(withSlash(source));
    if (listed.ok() && !listing->folder()->fd.valid()) {
        // A source that is not there (a disk not mounted tonight) fails the
        // run: a backup that copied nothing must not look like one that had
        // nothing to copy. Its target is not made.
        struct stat missing {};
        const int error = ::stat(withSlash(source).constData(), &missing) == 0 ? ENOTDIR : errno;
        logFolderSkipped(withSlash(source), FileError::fromErrno(error, source).message);
    } else {
        copyFolder(std::move(listing), listed, source, absoluteFolderPath(toPath), nullptr);
    }
    // Copies in flight finish whole, cancelled or not, and each is logged.
    flushReports(0);
    m_pool.reset();
    m_listingHelper.reset();
    m_options = nullptr;
}

void CopyFile::flushTarget()
{
    if (!m_topTarget || !m_topTarget->fd.valid())
        return; // the run made or wrote nothing there
    if (const Status flushed = FileSystem::flushFileSystem(m_topTarget->fd.get(), m_topTarget->path); !flushed.ok())
        logLine(
            QStringLiteral("Copy failed: %1 (%2)").arg(LogLine::pathText(m_topTarget->path), flushed.error().message),
            true);
}

NewFolderModes CopyFile::modesFor(mode_t sourceMode) const
{
    // A target folder is as private as the source folder it mirrors. The owner
    // keeps full access, as with files, so that the run can fill it.
    return {mode_t((sourceMode & 0777) | S_IRWXU), m_parentMode, m_umask};
}

bool CopyFile::openTarget(Folder& folder)
{
    auto target = std::make_shared<OpenFolder>(OpenFolder::byPath(folder.target));
    folder.madeByRun = false;
    int parent = AT_FDCWD;
    QByteArray name = folder.target;
    if (folder.targetParent) {
        parent = folder.targetParent->fd.get();
        name = folder.target.mid(folder.targetParent->path.size());
        name.chop(1);
        target->fd = FileSystem::openFolderAt(parent, name.constData());
        if (!target->fd.valid() && errno == ENOENT) {
            folder.madeByRun = FileSystem::makeFolderAt(parent, name.constData(), folder.modes.folder,
                                                        folder.modes.umask, folder.target)
                                   .ok();
            target->fd = FileSystem::openFolderAt(parent, name.constData());
        }
    } else {
        // The folder the user named may itself be a link, as a ~/Backup on a mounted disk is.
        if (!FolderPresent(folder.target))
            folder.madeByRun = MakePath(folder.target, folder.modes);
        target->fd = FileSystem::openFolderAt(AT_FDCWD, folder.target.constData(), /*followLink*/ true);
    }
    if (!target->fd.valid()) {
        const int error = errno;
        struct stat st {};
        const bool link = folder.targetParent && ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(st.st_mode);
        logFolderSkipped(folder.target, link ? QStringLiteral("a symbolic link in the target is not followed")
                                             : FileError::fromErrno(error, folder.target).message);
        return false;
    }
    // A default ACL, not the umask, gives the bits of new files there.
    if (::fgetxattr(target->fd.get(), "system.posix_acl_default", nullptr, 0) < 0 && errno == ENODATA)
        target->newFileMask = int(m_umask);
    folder.targetHeld = std::move(target);
    if (!folder.targetParent)
        m_topTarget = folder.targetHeld;
    // A folder the run has just made holds no leftovers.
    if (!folder.madeByRun)
        removeLeftovers(folder);
    return true;
}

void CopyFile::copyFolder(std::unique_ptr<Listing> listing, const Status& listed, const QByteArray& sourceFolder,
                          const QByteArray& targetFolder, const SharedFolder& targetParent)
{
    Folder folder;
    folder.source = withSlash(sourceFolder);
    folder.target = withSlash(targetFolder);
    folder.targetParent = targetParent;
    folder.modes = {m_parentMode, m_parentMode, m_umask};

    // A serial run reads a folder after the copies before it are done: with
    // /M one of them may have cleared the archive bit of a file here too.
    if (m_options->AttributeTurnOff && listing->holdsSharedFiles()) {
        flushReports(0);
        listing->rereadSharedFiles();
    }
    const SharedFolder source = listing->folder();
    folder.sourceHeld = source;

    struct stat st {};
    const bool sourceFound = source->fd.valid() && ::fstat(source->fd.get(), &st) == 0;
    const std::pair<quint64, quint64> id(st.st_dev, st.st_ino);
    if (sourceFound) {
        if (std::find(m_folderPath.begin(), m_folderPath.end(), id) != m_folderPath.end())
            return;
        m_folderPath.push_back(id);
    }
    struct PathPopper {
        std::vector<std::pair<quint64, quint64>>* path;
        ~PathPopper()
        {
            if (path)
                path->pop_back();
        }
    } popper{sourceFound ? &m_folderPath : nullptr};

    m_flags.Counts.setFolder(folder.source);
    if (sourceFound)
        folder.modes = modesFor(st.st_mode);
    if (!openTarget(folder))
        return;

    if (!listed.ok()) {
        logFolderSkipped(folder.source, listed.error().message);
        return;
    }
    // The first subfolder pass sizes the list, the second fills it.
    std::vector<QByteArray> subfolders;
    LevelLeaver leaver;
    {
        const std::vector<const ListingEntry*> folderPass = listing->select(AllNames, FolderAttribute);
        qsizetype count = 0;
        for (const ListingEntry* entry : folderPass) {
            if (entry->attributes & FolderAttribute)
                ++count;
            m_host.yield();
        }
        subfolders.reserve(size_t(count) + 1);
        for (const ListingEntry* entry : folderPass) {
            if (entry->attributes & FolderAttribute)
                subfolders.push_back(entry->name);
            m_host.yield();
        }

        // The helper reads the subfolders while the files here are copied.
        m_listingHelper->enterLevel(source, subfolders);
        leaver.helper = m_listingHelper.get();
        if (filePass(*listing, folder) != Outcome::Continue)
            return;
    }
    listing.reset();

    if (!m_options->SubDir && !m_options->Recourse)
        return;
    // The check of each target folder that the descent makes is the one that
    // Recourse's change into it needs: a folder that is not there is made.
    for (size_t i = 0; i < subfolders.size(); ++i) {
        Status subfolderListed;
        std::unique_ptr<Listing> subfolderListing = m_listingHelper->open(i, subfolderListed);
        copyFolder(std::move(subfolderListing), subfolderListed, folder.source + subfolders[i],
                   folder.target + subfolders[i], folder.targetHeld);
    }
}

CopyFile::Outcome CopyFile::filePass(const Listing& listing, Folder& folder)
{
    for (const ListingEntry* entry : listing.select(m_pattern, ReadOnlyAttribute | HiddenAttribute | SystemAttribute)) {
        if (m_flags.CancelRequested)
            return Outcome::Cancelled;
        m_flags.Counts.entryChecked();
        if (!(entry->attributes & FolderAttribute)) {
            if (handleFile(*entry, folder) == Outcome::EndCall)
                return Outcome::EndCall;
        }
        flushReports(MaxPendingCopies);
        m_host.setStatusText(CheckingStatus);
        m_host.yield();
    }
    return Outcome::Continue;
}

bool CopyFile::passesEntryTests(const ListingEntry& entry) const
{
    const CopyOptions& options = *m_options;
    if ((options.AttributeDont || options.AttributeTurnOff) && !(entry.attributes & ArchiveAttribute))
        return false;
    if (!options.Hidden && (entry.attributes & (HiddenAttribute | SystemAttribute)))
        return false;
    return !options.Date || QDateTime::fromSecsSinceEpoch(entry.modifiedSeconds).date() >= options.FileDate.date();
}

bool CopyFile::passesTargetTests(Folder& folder, const QByteArray& targetPath)
{
    const CopyOptions& options = *m_options;
    if (options.Exclude && (m_exclude.isEmpty() || targetPath.contains(m_exclude)))
        return false;
    // The target probe has no effect of its own, so it waits until the tests
    // above have passed: a file they skip costs no look at the target. In a
    // folder the run has made, no target is there yet.
    const bool targetExists = !folder.madeByRun && FileCopy::targetExists(FileAt{*folder.targetHeld, targetPath});
    if (options.CopyifExisting && !targetExists)
        return false;
    if (!options.OverCopy && targetExists) {
        // The one asked sees the log of everything the walk did before the question.
        flushReports(0);
        const QString question =
            QStringLiteral("The file %1 already exists. Do you wish to overwrite it?").arg(fromNativePath(targetPath));
        if (!m_host.confirmOverwrite(question))
            return false;
    }
    if (targetExists) {
        const auto targetAttributes = FileAttributes::read(FileAt{*folder.targetHeld, targetPath});
        if (!targetAttributes.ok())
            return false;
        if ((targetAttributes.value() & ReadOnlyAttribute) && !options.ReadOnly)
            return false;
    }
    return true;
}

CopyFile::Outcome CopyFile::handleFile(const ListingEntry& entry, Folder& folder)
{
    const CopyOptions& options = *m_options;
    if (!passesEntryTests(entry))
        return Outcome::Continue;
    const QByteArray sourcePath = folder.source + entry.name;
    const QByteArray targetPath = folder.target + entry.name;

    // From the target probe on a failed step has no effect, except with SubDir
    // alone, where the change into the target folder makes a failure end the call.
    if (!passesTargetTests(folder, targetPath))
        return Outcome::Continue;
    Outcome onFailure = Outcome::Continue;
    if (options.SubDir && !options.Recourse) {
        // In place of a change into the target folder before the copy: a
        // folder that has gone since the call began is made again.
        if (!folder.checkedBeforeCopy) {
            folder.checkedBeforeCopy = true;
            struct stat st {};
            if (::fstat(folder.targetHeld->fd.get(), &st) == 0 && st.st_nlink == 0 && !openTarget(folder))
                return Outcome::EndCall;
        }
        onFailure = Outcome::EndCall;
    }

    logRunHeader();
    m_host.setStatusText(CopyingStatus);
    CopyJob job{sourcePath,        targetPath,
                folder.sourceHeld, folder.targetHeld,
                entry.attributes,  options.AttributeTurnOff,
                options.SlashK,    /*newTarget*/ folder.madeByRun,
                entry.device,      entry.inode};
    if (onFailure == Outcome::EndCall) {
        // A failure ends the call, so the walk cannot go on before the copy is done.
        const CopyOutcome outcome = runCopyJob(job);
        reportCopy({std::move(job), outcome});
        return outcome.copyError || !outcome.stepsDone ? onFailure : Outcome::Continue;
    }
    startCopy(std::move(job), entry.size);
    return Outcome::Continue;
}

void CopyFile::startCopy(CopyJob job, qint64 size)
{
    if (!m_pool)
        m_pool = std::make_unique<CopyPool>(CopyWorkers, QueuedCopies);
    // A file reached twice (hard links, a link to a file of the tree) is copied
    // after its copy in flight is done, as a serial run would: the archive bit
    // cleared by the first changes the file under the second.
    if (m_pool->busyWith(job.device, job.inode))
        flushReports(0);
    flushReports(MaxPendingCopies - 1);
    if (!m_pool->tryStart(job, size > LargeCopyBytes)) {
        // The walk copies the file itself rather than wait: a hand-over costs
        // about as much as a small copy, and a large one copied here runs
        // beside the worker's (waiting for the worker instead took 3-5 % more
        // time in a fresh copy of the benchmark tree: measured).
        CopyOutcome outcome = runCopyJob(job);
        m_reports.push_back({{}, false, true, FinishedCopy{std::move(job), std::move(outcome)}});
        return;
    }
    m_reports.push_back({{}, false, true, std::nullopt});
}

void CopyFile::reportCopy(const FinishedCopy& copy)
{
    const QString source = LogLine::pathText(copy.job.source);
    const QString target = LogLine::pathText(copy.job.target);
    if (copy.outcome.copyError) {
        logFailure(
            QStringLiteral("Copy failed: %1  -->  %2 (%3)").arg(source, target, copy.outcome.copyError->message));
        return;
    }
    m_flags.Counts.fileCopied(quint64(copy.outcome.size));
    appendLogLine(source + QStringLiteral("  -->  ") + target);
}

void CopyFile::flushReports(size_t maxPending)
{
    while (!m_reports.empty()) {
        if (m_reports.front().done) {
            const FinishedCopy done = std::move(*m_reports.front().done);
            m_reports.pop_front();
            reportCopy(done);
            continue;
        }
        if (!m_reports.front().copy) {
            const Report report = std::move(m_reports.front());
            m_reports.pop_front();
            report.failure ? logFailure(report.line) : appendLogLine(report.line);
            continue;
        }
        std::optional<FinishedCopy> done = m_pool->takeDone();
        if (!done && (m_pool->pending() > maxPending || m_reports.size() > maxPending))
            done = m_pool->waitAndTake();
        if (!done)
            return;
        m_reports.pop_front();
        reportCopy(*done);
    }
}

void CopyFile::removeLeftovers(const Folder& folder)
{
    for (const QByteArray& path : TemporaryFile::removeLeftovers(*folder.targetHeld, m_runStart))
        logLine(QStringLiteral("Leftover removed: ") + LogLine::pathText(path), false);
}

void CopyFile::logRunHeader()
{
    if (!m_flags.RunHeaderPending)
        return;
    if (m_host.logLineCount() > 0)
        m_host.appendLogLine(QString());
    m_host.appendLogLine(LogLine::runHeader(m_clock));
    m_flags.RunHeaderPending = false;
}

void CopyFile::logFolderSkipped(const QByteArray& folder, const QString& why)
{
    logLine(QStringLiteral("Folder skipped: %1 (%2)").arg(LogLine::pathText(folder), why), true);
}

void CopyFile::logLine(const QString& line, bool failure)
{
    // Whatever a run logs first, its header comes before it.
    logRunHeader();
    if (!m_reports.empty())
        m_reports.push_back({line, failure, false, std::nullopt});
    else if (failure)
        logFailure(line);
    else
        appendLogLine(line);
}

void CopyFile::appendLogLine(const QString& line)
{
    m_host.appendLogLine(line);
    const bool logHoldsLines = m_host.logLineCount() > 0;
    m_host.setLogButtonEnabled(logHoldsLines);
    m_host.setClearButtonEnabled(logHoldsLines);
}

void CopyFile::logFailure(const QString& line)
{
    appendLogLine(line);
    ++m_failures;
    m_flags.Counts.failed();
}
