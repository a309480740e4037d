#include "engine/CopyFile.h"

#include "engine/EngineTuning.h"
#include "engine/FirstLook.h"
#include "engine/RunCounts.h"
#include "engine/RunMark.h"
#include "engine/TargetLook.h"
#include "log/LogLine.h"
#include "log/LogLineKind.h"
#include "log/LogPathText.h"
#include "platform/AttributeCache.h"
#include "platform/Clock.h"
#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"
#include "platform/Listing.h"
#include "platform/NativePath.h"
#include "platform/TemporaryFile.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

namespace {

// What the one asked is told of the two files.
OverwriteFiles overwriteFiles(const ListingEntry& entry, const FileAt& target, bool asLink)
{
    OverwriteFiles files;
    files.replacement = {entry.size, entry.modifiedSeconds};
    // As the rules look at the target: a link itself for a link's copy, else through a link.
    struct stat st {};
    if (::fstatat(target.at(), target.name(), &st, asLink ? AT_SYMLINK_NOFOLLOW : 0) == 0)
        files.there = OverwriteFiles::File{qint64(st.st_size), qint64(st.st_mtim.tv_sec)};
    return files;
}

} // namespace

CopyFile::CopyFile(CopyHost& host, RunCounts& counts, const Clock& clock, SpareCores spareCores)
    : m_host(host)
    , m_counts(counts)
    , m_clock(clock)
    , m_spareCores(std::move(spareCores))
{}

CopyFile::~CopyFile() = default;

CopyFile::Refusal CopyFile::CopyTree(const QString& fromPath, const QString& toPath, const CopyOptions& options,
                                     OrderedLog& log, std::stop_token stop)
{
    m_counts.reset();
    // Asked here, as it resolves links on the file system.
    if (targetInsideSource(fromPath, toPath, options.subfolders()))
        return Refusal::TargetInsideSource;
    const QByteArray source = walkFolderPath(fromPath);
    beginRun(source, toPath, options, log, std::move(stop));
    // A run that copies into folders of its own source reads each folder
    // only when it comes to it, after the copies before.
    walkAndCopy(source, /*readAhead*/ !targetInsideSource(toPath, fromPath));
    return endRun();
}

void CopyFile::beginRun(const QByteArray& source, const QString& toPath, const CopyOptions& options, OrderedLog& log,
                        std::stop_token stop)
{
    m_options = &options;
    m_log = &log;
    m_stop = std::move(stop);
    m_answerForAll.reset();
    m_pattern = NamePattern(options.FilePattern);
    m_runStart = m_clock.now();
    const mode_t umask = FileSystem::currentUmask();
    struct stat st {};
    const bool privateSource = ::stat(source.constData(), &st) == 0 && !(st.st_mode & 077);
    m_folders.emplace([this](const QByteArray& folder, const QString& why) { logFolderSkipped(folder, why); },
                      [this](TreeWalk::Folder& folder) { targetOpened(folder); }, privateSource ? 0700 : 0777 & ~umask,
                      umask);
    m_topTarget.reset();
    m_targetFolder = walkFolderPath(toPath);
    m_names = TargetNames(TargetDisk::of(m_targetFolder));
    m_rules.emplace(options, m_names.disk().kind);
    m_history.reset();
    if (options.KeepHistory)
        m_history.emplace(m_targetFolder, m_runStart);
    m_copies.emplace(m_host, m_counts, log, m_stop, options.serial(), m_targetFolder, m_names.disk(), m_spareCores);
    m_sweep = false;
    m_marked = false;
    m_mounts = SourceMounts(source);
    m_clearedBits.clear();
    m_mirror.reset();
    m_counts.readsBack(options.Verify);
}

void CopyFile::walkAndCopy(const QByteArray& source, bool readAhead)
{
    const CopyOptions& options = *m_options;
    const auto cache = AttributeCache::load(options.attributeCacheFolder, source, options.subfolders());
    auto listing = std::make_unique<Listing>();
    const Status listed = listing->open(source, cache);
    if (options.RemoveGone)
        m_mirror.emplace(options, source, m_targetFolder, listed, *listing);
    if (listed.ok() && !listing->folder()->fd.valid()) {
        // A source that is not there (a disk not mounted tonight) fails the
        // run: a backup that copied nothing must not look like one that had
        // nothing to copy. Its target is not made.
        logFolderSkipped(source, TargetFolders::missingSource(source));
        m_copies->finish();
        return;
    }
    // The whole the progress is told against, counted beside the walk and
    // its copies; not where the copies change the folders to come.
    std::optional<FirstLook> look;
    if (readAhead)
        look.emplace(source, m_targetFolder, options, m_names.disk().kind, m_counts, m_stop);
    {
        TreeWalk walk(*this, options.subfolders(), readAhead);
        walk.walk(std::move(listing), listed, source, m_targetFolder);
    }
    if (cache && !m_stop.stop_requested())
        cache->save();
    m_copies->finish();
    if (look && !m_stop.stop_requested())
        look->waitForEnd();
}

CopyFile::Refusal CopyFile::endRun()
{
    const bool targetBusy = m_targetLock.state() == TargetLock::State::Busy;
    if (!targetBusy) {
        removeGone();
        m_copies->writeSums(m_topTarget);
        pruneHistory();
    }
    m_mirror.reset();
    // Every copy has ended, its temporary file gone with it; a sweep that
    // was stopped before the end leaves the mark for the next run.
    if (m_topTarget && (m_marked || m_sweep) && !(m_sweep && m_stop.stop_requested()))
        RunMark::clearIn(*m_topTarget);
    m_targetLock = TargetLock();
    m_copies.reset();
    m_options = nullptr;
    m_log = nullptr;
    return targetBusy ? Refusal::TargetBusy : Refusal::None;
}

void CopyFile::flushTarget(OrderedLog& log)
{
    if (!m_topTarget || !m_topTarget->fd.valid())
        return; // the run made or wrote nothing there
    if (const Status flushed = FileSystem::flushFileSystem(m_topTarget->fd.get(), m_topTarget->path); !flushed.ok())
        log.append({LogLine::copyFailed(m_topTarget->path, flushed.error().message)});
}

bool CopyFile::enter(TreeWalk::Folder& folder, Listing&)
{
    // The replaced files of earlier runs are neither a source's content nor a target's.
    if (History::isHistoryFolder(m_targetFolder, folder.target))
        return false;
    m_counts.setFolder(folder.source);
    // A disk not mounted tonight is missing, not empty: nothing under its copy goes.
    if (m_mounts.unmounted(folder.source)) {
        m_log->append({Mirror::unmountedLine(folder.source, m_mirror.has_value())});
        if (!folder.parent)
            m_mirror.reset();
        return false;
    }
    // Before its target folder is made: the disk could not hold it under that name.
    if (const QString why = m_names.refusal(folder); !why.isEmpty()) {
        logFolderSkipped(folder.source, why);
        return false;
    }
    // The top folder is opened at once; after a killed run every folder is,
    // to be swept; else a folder is only looked for (and made when missing)
    // and opened when a file there needs it.
    return m_folders->enter(folder, /*openAll*/ m_sweep) && m_targetLock.state() != TargetLock::State::Busy;
}

void CopyFile::unreadable(const TreeWalk::Folder& folder, const FileError& error)
{
    logFolderSkipped(folder.source, error.message);
}

void CopyFile::targetOpened(TreeWalk::Folder& folder)
{
    if (!folder.targetParent) {
        // Before anything there is looked at: another run's copies in the
        // making are no leftovers, nor are its copies files gone.
        m_targetLock = TargetLock::take(*folder.targetHeld);
        if (m_targetLock.state() == TargetLock::State::Busy)
            return;
        m_topTarget = folder.targetHeld;
        m_copies->readSums(*m_topTarget);
        m_sweep = m_sweep || RunMark::foundIn(*m_topTarget);
    }
    // A folder the run has just made holds no leftovers.
    if (m_sweep && !folder.madeByRun)
        removeLeftovers(folder);
}

bool CopyFile::files(TreeWalk::Folder& folder, const Listing& listing)
{
    // Before any copy into the folder: none of its own names is taken for one gone.
    // The folder is opened for it: what it holds is compared with the source.
    if (m_mirror && m_folders->hold(folder))
        m_mirror->compare(folder, listing);
    for (const ListingEntry* entry : listing.select(m_pattern, FileRules::ListedAttributes)) {
        if (m_stop.stop_requested())
            return false;
        m_counts.entryChecked();
        Outcome outcome = Outcome::Continue;
        switch (m_rules->handlingOf(*entry, folder.target)) {
        case FileRules::Handling::AsFile:
            outcome = handleFile(*entry, listing.caseTwinOf(*entry), folder);
            break;
        case FileRules::Handling::AsLink:
            outcome = handleFile(entry->linkItself(), listing.caseTwinOf(*entry), folder, /*asLink*/ true);
            break;
        case FileRules::Handling::TellDangling:
            m_log->append({LogLine::linkSkipped(folder.source + entry->name, LogLine::SkippedLink::Dangling)});
            break;
        case FileRules::Handling::Leave:
            break;
        }
        if (outcome == Outcome::LeaveFolder)
            return false;
        m_copies->waitForRoom(EngineTuning::MaxPendingCopies);
        m_host.setStage(CopyHost::Stage::Checking);
    }
    return true;
}

void CopyFile::folderLink(const TreeWalk::Folder& folder, const QByteArray& name)
{
    // With /B the file pass copied it as a link. A cancelled run tells nothing more.
    if (!m_options->CopyLinks && !m_stop.stop_requested())
        m_log->append({LogLine::linkSkipped(folder.source + name, LogLine::SkippedLink::ToFolder)});
}

FileRules::Verdict CopyFile::decide(const ListingEntry& entry, const QByteArray& caseTwinOf, TreeWalk::Folder& folder,
                                    const QByteArray& targetPath, bool asLink, FileRules::Target& found)
{
    const FileRules::Verdict verdict = m_rules->decide(entry, targetPath);
    if (verdict.decision != FileRules::Decision::LookAtTarget)
        return verdict;
    // Of the whole the first look counts, a file the target decides is done
    // with now; one the look left out (see Mirror::holds) joins it once it is copied.
    const bool ofWhole = FileRules::passesSource(verdict);
    const FileRules::Verdict atTarget = decideAtTarget(entry, caseTwinOf, folder, targetPath, asLink, found, verdict);
    if (ofWhole && atTarget.decision != FileRules::Decision::Copy)
        m_counts.filePassed(entry.size);
    else if (!ofWhole && atTarget.decision == FileRules::Decision::Copy)
        m_counts.addToWhole(entry.size);
    return atTarget;
}

FileRules::Verdict CopyFile::decideAtTarget(const ListingEntry& entry, const QByteArray& caseTwinOf,
                                            TreeWalk::Folder& folder, const QByteArray& targetPath, bool asLink,
                                            FileRules::Target& found, FileRules::Verdict verdict)
{
    // /P: a file the archive or date test leaves is copied only where the target lacks it.
    if (verdict.reason != FileRules::Reason::None && m_mirror && m_mirror->holds(folder, entry.name))
        return {FileRules::Decision::Skip, verdict.reason};
    // Told before the target is looked at: there a twin's name finds the other file.
    if (const QString why = m_names.refusal(folder.source, entry.name, caseTwinOf, asLink ? 0 : entry.size);
        !why.isEmpty()) {
        m_log->append({LogLine::copyFailed(folder.source + entry.name, targetPath, why)});
        return {FileRules::Decision::Skip, FileRules::Reason::None};
    }
    // The target is looked at only now: a file the entry's tests skip costs
    // no look at the target, nor at its folder. In a folder the run has made,
    // no target is there yet.
    if (!m_folders->hold(folder))
        return {FileRules::Decision::Skip, FileRules::Reason::None};
    found = folder.madeByRun ? FileRules::Target{}
                             : lookAtTarget(FileAt{*folder.targetHeld, targetPath}, asLink, entry, *m_rules);
    verdict = m_rules->decide(entry, targetPath, &found);
    if (verdict.decision != FileRules::Decision::Ask)
        return verdict;
    if (!m_answerForAll) {
        // The one asked sees the log of everything the walk did before the question.
        m_copies->waitForAll();
        const QString question =
            QStringLiteral("The file %1 already exists. Do you wish to overwrite it?").arg(fromNativePath(targetPath));
        switch (
            m_host.confirmOverwrite(question, overwriteFiles(entry, FileAt{*folder.targetHeld, targetPath}, asLink))) {
        case OverwriteAnswer::Yes:
            return m_rules->decide(entry, targetPath, &found, true);
        case OverwriteAnswer::No:
        case OverwriteAnswer::Cancel: // the host cancels the run
            return m_rules->decide(entry, targetPath, &found, false);
        case OverwriteAnswer::YesToAll:
            m_answerForAll = true;
            break;
        case OverwriteAnswer::NoToAll:
            m_answerForAll = false;
            break;
        }
    }
    return m_rules->decide(entry, targetPath, &found, m_answerForAll);
}

std::optional<ListingEntry> CopyFile::stillArchived(const ListingEntry& listed) const
{
    // /M: a file whose bit the run cleared through another name is still
    // archived under this one, as it was when the run began.
    if (!listed.shared || (listed.attributes & ArchiveAttribute) ||
        !m_clearedBits.contains(listed.device, listed.inode))
        return std::nullopt;
    ListingEntry archived = listed;
    archived.attributes |= ArchiveAttribute;
    return archived;
}

CopyFile::Outcome CopyFile::handleFile(const ListingEntry& listed, const QByteArray& caseTwinOf,
                                       TreeWalk::Folder& folder, bool asLink)
{
    const CopyOptions& options = *m_options;
    const std::optional<ListingEntry> archived = stillArchived(listed);
    const ListingEntry& entry = archived ? *archived : listed;
    const QByteArray targetPath = folder.target + entry.name;
    // From the target probe on a failed step has no effect, except with SubDir
    // alone, where the change into the target folder makes a failure end the call.
    FileRules::Target found;
    const FileRules::Verdict verdict = decide(entry, caseTwinOf, folder, targetPath, asLink, found);
    if (verdict.reason == FileRules::Reason::Unchanged)
        m_counts.fileUnchanged();
    if (verdict.decision != FileRules::Decision::Copy)
        return folder.targetUnreachable ? Outcome::LeaveFolder : Outcome::Continue;
    const bool serial = options.serial();
    if (serial && !folder.checkedBeforeCopy) {
        // In place of a change into the target folder before the copy: a
        // folder that has gone since the call began is made again.
        folder.checkedBeforeCopy = true;
        struct stat st {};
        if (::fstat(folder.targetHeld->fd.get(), &st) == 0 && st.st_nlink == 0 && !m_folders->open(folder))
            return Outcome::LeaveFolder;
    }

    if (!m_marked) {
        // Before the first temporary file of the run can get a name.
        m_marked = true;
        RunMark::setIn(*m_topTarget);
    }
    // A link's copy is made in one step: its old target is kept before. A
    // file's is kept once its copy is whole, so that a copy that fails leaves it.
    if (m_history && found.exists && asLink && !keepInHistory(folder, targetPath, folder.source + entry.name))
        return Outcome::Continue;

    m_host.setStage(CopyHost::Stage::Copying);
    CopyJob job{folder.source + entry.name,
                targetPath,
                folder.sourceHeld,
                folder.targetHeld,
                entry.attributes,
                options.AttributeTurnOff,
                options.SlashK,
                /*newTarget*/ folder.madeByRun,
                options.Verify,
                asLink,
                entry.device,
                entry.inode,
                m_history && found.exists && !asLink ? &*m_history : nullptr,
                options.AttributeTurnOff && entry.shared ? &m_clearedBits : nullptr,
                entry.size};
    m_counts.copyStarted();
    if (serial)
        return copyBeforeGoingOn(job, folder);
    m_copies->start(std::move(job));
    return Outcome::Continue;
}

CopyFile::Outcome CopyFile::copyBeforeGoingOn(const CopyJob& job, const TreeWalk::Folder& folder)
{
    CopyOutcome outcome;
    m_copies->copyNow(job, m_log->reserve(), &outcome);
    // A copy that could not keep the file it replaces replaced nothing: it is passed over, as a skipped file.
    if ((!outcome.copyError && outcome.stepsDone) ||
        (outcome.copyError && outcome.copyError->number == FileErrorNumber::OldTargetNotKept))
        return Outcome::Continue;
    // What the failure leaves untried is named, not passed over in silence.
    if (!outcome.stopped())
        m_log->append({LogLine::line(LogLine::Kind::FolderNotFinished,
                                     QStringLiteral("%1 (a copy failed, so the rest of it and its subfolders were "
                                                    "not copied)")
                                         .arg(LogLine::pathText(folder.source)))});
    return Outcome::LeaveFolder;
}

bool CopyFile::keepInHistory(const TreeWalk::Folder& folder, const QByteArray& targetPath, const QByteArray& source)
{
    const Result<QByteArray> kept = m_history->keepIfThere(FileAt{*folder.targetHeld, targetPath});
    if (!kept.ok()) {
        m_log->append({LogLine::copyFailed(source, targetPath, kept.error().message)});
        return false;
    }
    if (!kept.value().isEmpty())
        m_log->append({LogLine::line(LogLine::Kind::KeptInHistory, LogLine::pathText(kept.value()))});
    return true;
}

void CopyFile::removeGone()
{
    // A cancelled run compared only part of the target: nothing is removed.
    if (!m_mirror || m_stop.stop_requested())
        return;
    m_mirror->removeGone({*m_log, m_host, m_counts, m_history ? &*m_history : nullptr,
                          [this](const QByteArray& path, bool isFolder) { m_copies->forgetSumsUnder(path, isFolder); },
                          m_stop});
}

void CopyFile::pruneHistory()
{
    // A cancelled run stops doing things, this too.
    if (!m_history || m_stop.stop_requested())
        return;
    for (const History::Pruned& pruned : m_history->prune(m_clock.now(), m_options->HistoryDays))
        m_log->append({pruned.line()});
}

void CopyFile::removeLeftovers(const TreeWalk::Folder& folder)
{
    for (const QByteArray& path : TemporaryFile::removeLeftovers(*folder.targetHeld, m_runStart))
        m_log->append({LogLine::line(LogLine::Kind::LeftoverRemoved, LogLine::pathText(path))});
}

void CopyFile::logFolderSkipped(const QByteArray& folder, const QString& why)
{
    m_log->append({LogLine::folderSkipped(folder, why)});
}
