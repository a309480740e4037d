#include "CopyFile.h"

#include "Clock.h"
#include "FileAttributes.h"
#include "FileCopy.h"
#include "FileSystem.h"
#include "FolderPaths.h"
#include "Listing.h"
#include "LogLine.h"
#include "LogPathText.h"
#include "NativePath.h"
#include "TemporaryFile.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

const NamePattern AllNames(QStringLiteral("*.*"));

// Copies in flight at once. More than the two cores of a small machine, as a
// copy also waits for the disk; the walk only hands a copy over when a worker is free.
constexpr int CopyWorkers = 3;
// Copies done or in flight whose lines are not logged yet, so memory stays bounded
// when one large copy holds up the lines of many small ones after it.
constexpr size_t MaxPendingCopies = 64;

QByteArray withSlash(QByteArray path)
{
    if (!path.endsWith('/'))
        path += '/';
    return path;
}

} // namespace

// Puts the current folder back when a call returns, unless told not to
// (a cancelled call leaves it where it is).
class CopyFile::CurrentFolderRestorer {
public:
    explicit CurrentFolderRestorer(CopyFile& engine)
        : m_engine(engine)
        , m_folder(engine.currentFolder())
    {}
    ~CurrentFolderRestorer()
    {
        if (m_restore && !m_folder.isEmpty())
            (void)m_engine.changeFolder(m_folder);
    }
    void keepCurrent() { m_restore = false; }

private:
    CopyFile& m_engine;
    QByteArray m_folder;
    bool m_restore = true;
};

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
    m_currentFolder.clear();
    m_runStart = m_clock.now();
    m_umask = FileSystem::currentUmask();
    const QByteArray source = absoluteFolderPath(fromPath);
    struct stat st {};
    const bool privateSource = ::stat(withSlash(source).constData(), &st) == 0 && !(st.st_mode & 077);
    m_parentMode = privateSource ? 0700 : 0777 & ~m_umask;
    copyFolder(source, absoluteFolderPath(toPath), false);
    // Copies in flight finish whole, cancelled or not, and each is logged.
    flushReports(0);
    m_pool.reset();
    m_options = nullptr;
}

QByteArray CopyFile::currentFolder()
{
    if (m_currentFolder.isEmpty()) {
        if (auto folder = FileSystem::currentFolder(); folder.ok())
            m_currentFolder = folder.value();
    }
    return m_currentFolder;
}

bool CopyFile::changeFolder(const QByteArray& folder)
{
    // Only the walk changes the current folder while it runs, so a change to
    // the folder it is in already can be left out.
    if (folder == m_currentFolder)
        return true;
    m_currentFolder.clear();
    if (!FileSystem::setCurrentFolder(folder).ok())
        return false;
    m_currentFolder = folder;
    return true;
}

NewFolderModes CopyFile::modesFor(mode_t sourceMode) const
{
    // A target folder is as private as the source folder it mirrors. The owner
    // keeps full access, as with files, so that the run can fill it.
    return {mode_t((sourceMode & 0777) | S_IRWXU), m_parentMode, m_umask};
}

void CopyFile::copyFolder(const QByteArray& sourceFolder, const QByteArray& targetFolder, bool targetMade)
{
    CurrentFolderRestorer restorer(*this);
    Folder folder{withSlash(sourceFolder), withSlash(targetFolder), {m_parentMode, m_parentMode, m_umask}};

    struct stat st {};
    const bool sourceFound = ::stat(folder.source.constData(), &st) == 0;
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
    if (!targetMade && !FolderPresent(folder.target))
        targetMade = MakePath(folder.target, folder.modes);
    // A folder the run has just made holds no leftovers.
    folder.leftoversHandled = targetMade;

    // The folder is read once; the two subfolder passes and the file pass walk
    // that reading. The first subfolder pass sizes the list, the second fills it.
    struct Subfolder {
        QByteArray name;
        mode_t mode;
    };
    std::vector<Subfolder> subfolders;
    {
        Listing listing;
        if (const Status status = listing.open(folder.source); !status.ok()) {
            logLine(
                QStringLiteral("Folder skipped: %1 (%2)").arg(LogLine::pathText(folder.source), status.error().message),
                true);
            return;
        }
        const std::vector<const ListingEntry*> folderPass = listing.select(AllNames, FolderAttribute);
        qsizetype count = 0;
        for (const ListingEntry* entry : folderPass) {
            if (entry->attributes & FolderAttribute)
                ++count;
            m_host.yield();
        }
        subfolders.reserve(size_t(count) + 1);
        for (const ListingEntry* entry : folderPass) {
            if (entry->attributes & FolderAttribute)
                subfolders.push_back({entry->name, entry->mode});
            m_host.yield();
        }

        switch (filePass(listing, folder)) {
        case Outcome::Cancelled:
            restorer.keepCurrent();
            return;
        case Outcome::EndCall:
            return;
        case Outcome::Continue:
            break;
        }
    }

    if (!m_options->SubDir && !m_options->Recourse)
        return;
    for (const Subfolder& subfolder : subfolders) {
        const QByteArray subTarget = folder.target + subfolder.name;
        bool made = false;
        if (m_options->Recourse && !changeFolder(subTarget))
            made = MakePath(subTarget, modesFor(subfolder.mode));
        copyFolder(folder.source + subfolder.name, subTarget, made);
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

bool CopyFile::passesOptions(const ListingEntry& entry, const QByteArray& targetPath)
{
    const CopyOptions& options = *m_options;
    if ((options.AttributeDont || options.AttributeTurnOff) && !(entry.attributes & ArchiveAttribute))
        return false;
    if (!options.Hidden && (entry.attributes & (HiddenAttribute | SystemAttribute)))
        return false;
    if (options.Date && QDateTime::fromSecsSinceEpoch(entry.modifiedSeconds).date() < options.FileDate.date())
        return false;
    if (options.Exclude && (m_exclude.isEmpty() || targetPath.contains(m_exclude)))
        return false;
    // The target probe has no effect of its own, so it waits until the tests
    // above have passed: a file they skip costs no look at the target.
    const bool targetExists = FileCopy::targetExists(targetPath);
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
        const auto targetAttributes = FileAttributes::read(targetPath);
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
    const QByteArray sourcePath = folder.source + entry.name;
    const QByteArray targetPath = folder.target + entry.name;

    // From the target probe on a failed step has no effect, except with SubDir
    // alone, where the change into the target folder makes a failure end the call.
    if (!passesOptions(entry, targetPath))
        return Outcome::Continue;
    Outcome onFailure = Outcome::Continue;
    if (options.SubDir && !options.Recourse) {
        if (!changeFolder(folder.target))
            MakePath(folder.target, folder.modes);
        onFailure = Outcome::EndCall;
    }

    logRunHeader();
    removeLeftovers(folder);
    m_host.setStatusText(CopyingStatus);
    CopyJob job{sourcePath,     targetPath,   entry.attributes, options.AttributeTurnOff,
                options.SlashK, entry.device, entry.inode};
    if (onFailure == Outcome::EndCall) {
        // A failure ends the call, so the walk cannot go on before the copy is done.
        const CopyOutcome outcome = runCopyJob(job);
        reportCopy({std::move(job), outcome});
        return outcome.copyError || !outcome.stepsDone ? onFailure : Outcome::Continue;
    }
    startCopy(std::move(job));
    return Outcome::Continue;
}

void CopyFile::startCopy(CopyJob job)
{
    if (!m_pool)
        m_pool = std::make_unique<CopyPool>(CopyWorkers);
    // A file reached twice (hard links, a link to a file of the tree) is copied
    // after its copy in flight is done, as a serial run would: the archive bit
    // cleared by the first changes the file under the second.
    if (m_pool->busyWith(job.device, job.inode))
        flushReports(0);
    flushReports(MaxPendingCopies - 1);
    m_pool->start(std::move(job));
    m_reports.push_back({{}, false, true});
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
        if (!m_reports.front().copy) {
            const Report report = std::move(m_reports.front());
            m_reports.pop_front();
            report.failure ? logFailure(report.line) : appendLogLine(report.line);
            continue;
        }
        std::optional<FinishedCopy> done = m_pool->takeDone();
        if (!done && m_pool->pending() > maxPending)
            done = m_pool->waitAndTake();
        if (!done)
            return;
        m_reports.pop_front();
        reportCopy(*done);
    }
}

void CopyFile::removeLeftovers(Folder& folder)
{
    if (folder.leftoversHandled)
        return;
    folder.leftoversHandled = true;
    for (const QByteArray& path : TemporaryFile::removeLeftovers(folder.target, m_runStart))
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

void CopyFile::logLine(const QString& line, bool failure)
{
    if (!m_reports.empty())
        m_reports.push_back({line, failure, false});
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
