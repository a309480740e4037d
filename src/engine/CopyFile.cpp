#include "engine/CopyFile.h"

#include "engine/EngineTuning.h"
#include "engine/FilePlanner.h"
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
    m_counts.readsBack(options.Verify);
    m_run = std::make_unique<Run>(*this, source, toPath, options, log, std::move(stop));
    // A run that copies into folders of its own source reads each folder
    // only when it comes to it, after the copies before.
    walkAndCopy(source, /*readAhead*/ !targetInsideSource(toPath, fromPath));
    return endRun();
}

struct CopyFile::Run {
    Run(CopyFile& engine, const QByteArray& source, const QString& toPath, const CopyOptions& runOptions,
        OrderedLog& runLog, std::stop_token runStop);

    const CopyOptions& options;
    OrderedLog& log;
    const std::stop_token stop;
    const QDateTime start;
    // The run's target folder, ending in "/".
    const QByteArray targetFolder;
    // What the target's disk holds.
    const TargetNames names;
    const FileRules rules;
    const NamePattern pattern;
    // The run's target folders: made when missing, folders above the top
    // one private when the top source folder is, else as the umask says.
    TargetFolders folders;
    // /J: where the replaced targets go.
    std::optional<History> history;
    // /P: what the target holds and the source does not.
    std::optional<Mirror> mirror;
    // What becomes of each file entry, decided as the preview decides it.
    FilePlanner planner{rules, names, mirror, folders};
    // The answer "Yes to All" or "No to All" gave for the run's later questions.
    std::optional<bool> answerForAll;
    // The top target folder, for the flush at the end.
    SharedFolder topTarget;
    // Held from the top target folder's opening to the run's end; Busy when another run holds it.
    TargetLock targetLock;
    // A killed run left its RunMark: every target folder is opened and swept.
    bool sweep = false;
    // This run has set its RunMark (or tried to).
    bool marked = false;
    // /M: the files of further names whose bit the run cleared.
    ClearedArchiveBits clearedBits;
    // The source folders that are mount points of disks not mounted tonight.
    const SourceMounts mounts;
    // Last: its copies end before the rest of the run's state goes.
    RunCopies copies;
};

namespace {

// Folders above the top target folder are private when the top source folder is.
mode_t newFolderMode(const QByteArray& source, mode_t umask)
{
    struct stat st {};
    const bool privateSource = ::stat(source.constData(), &st) == 0 && !(st.st_mode & 077);
    return privateSource ? 0700 : 0777 & ~umask;
}

} // namespace

CopyFile::Run::Run(CopyFile& engine, const QByteArray& source, const QString& toPath, const CopyOptions& runOptions,
                   OrderedLog& runLog, std::stop_token runStop)
    : options(runOptions)
    , log(runLog)
    , stop(std::move(runStop))
    , start(engine.m_clock.now())
    , targetFolder(walkFolderPath(toPath))
    , names(TargetDisk::of(targetFolder))
    , rules(runOptions, names.disk().kind)
    , pattern(runOptions.FilePattern)
    , folders([&engine](const QByteArray& folder, const QString& why) { engine.logFolderSkipped(folder, why); },
              [&engine](TreeWalk::Folder& folder) { engine.targetOpened(folder); },
              newFolderMode(source, FileSystem::currentUmask()), FileSystem::currentUmask())
    , mounts(source)
    , copies(engine.m_host, engine.m_counts, runLog, stop, runOptions.serial(), targetFolder, names.disk(),
             engine.m_spareCores)
{
    if (runOptions.KeepHistory)
        history.emplace(targetFolder, start);
}

void CopyFile::walkAndCopy(const QByteArray& source, bool readAhead)
{
    const CopyOptions& options = m_run->options;
    const auto cache = AttributeCache::load(options.attributeCacheFolder, source, options.subfolders());
    auto listing = std::make_unique<Listing>();
    const Status listed = listing->open(source, cache);
    if (options.RemoveGone)
        m_run->mirror.emplace(options, source, m_run->targetFolder, listed, *listing);
    if (listed.ok() && !listing->folder()->fd.valid()) {
        // A source that is not there (a disk not mounted tonight) fails the
        // run: a backup that copied nothing must not look like one that had
        // nothing to copy. Its target is not made.
        logFolderSkipped(source, TargetFolders::missingSource(source));
        m_run->copies.finish();
        return;
    }
    // The whole the progress is told against, counted beside the walk and
    // its copies; not where the copies change the folders to come.
    std::optional<FirstLook> look;
    if (readAhead)
        look.emplace(source, m_run->targetFolder, options, m_run->names.disk().kind, m_counts, m_run->stop);
    {
        TreeWalk walk(*this, options.subfolders(), readAhead);
        walk.walk(std::move(listing), listed, source, m_run->targetFolder);
    }
    if (cache && !m_run->stop.stop_requested())
        cache->save();
    m_run->copies.finish();
    if (look && !m_run->stop.stop_requested())
        look->waitForEnd();
}

CopyFile::Refusal CopyFile::endRun()
{
    const bool targetBusy = m_run->targetLock.state() == TargetLock::State::Busy;
    if (!targetBusy) {
        removeGone();
        m_run->copies.writeSums(m_run->topTarget);
        pruneHistory();
    }
    m_run->mirror.reset();
    // Every copy has ended, its temporary file gone with it; a sweep that
    // was stopped before the end leaves the mark for the next run.
    if (m_run->topTarget && (m_run->marked || m_run->sweep) && !(m_run->sweep && m_run->stop.stop_requested()))
        RunMark::clearIn(*m_run->topTarget);
    m_lastTopTarget = m_run->topTarget;
    m_run.reset();
    return targetBusy ? Refusal::TargetBusy : Refusal::None;
}

void CopyFile::flushTarget(OrderedLog& log)
{
    if (!m_lastTopTarget || !m_lastTopTarget->fd.valid())
        return; // the run made or wrote nothing there
    if (const Status flushed = FileSystem::flushFileSystem(m_lastTopTarget->fd.get(), m_lastTopTarget->path);
        !flushed.ok())
        log.append({LogLine::copyFailed(m_lastTopTarget->path, flushed.error().message)});
}

bool CopyFile::enter(TreeWalk::Folder& folder, Listing&)
{
    // The replaced files of earlier runs are neither a source's content nor a target's.
    if (History::isHistoryFolder(m_run->targetFolder, folder.target))
        return false;
    m_counts.setFolder(folder.source);
    // A disk not mounted tonight is missing, not empty: nothing under its copy goes.
    if (m_run->mounts.unmounted(folder.source)) {
        m_run->log.append({Mirror::unmountedLine(folder.source, m_run->mirror.has_value())});
        if (!folder.parent)
            m_run->mirror.reset();
        return false;
    }
    // Before its target folder is made: the disk could not hold it under that name.
    if (const QString why = m_run->names.refusal(folder); !why.isEmpty()) {
        logFolderSkipped(folder.source, why);
        return false;
    }
    // The top folder is opened at once; after a killed run every folder is,
    // to be swept; else a folder is only looked for (and made when missing)
    // and opened when a file there needs it.
    return m_run->folders.enter(folder, /*openAll*/ m_run->sweep) &&
           m_run->targetLock.state() != TargetLock::State::Busy;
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
        m_run->targetLock = TargetLock::take(*folder.targetHeld);
        if (m_run->targetLock.state() == TargetLock::State::Busy)
            return;
        m_run->topTarget = folder.targetHeld;
        m_run->copies.readSums(*m_run->topTarget);
        m_run->sweep = m_run->sweep || RunMark::foundIn(*m_run->topTarget);
    }
    // A folder the run has just made holds no leftovers.
    if (m_run->sweep && !folder.madeByRun)
        removeLeftovers(folder);
}

bool CopyFile::files(TreeWalk::Folder& folder, const Listing& listing)
{
    // Before any copy into the folder: none of its own names is taken for one gone.
    // The folder is opened for it: what it holds is compared with the source.
    if (m_run->mirror && m_run->folders.hold(folder))
        m_run->mirror->compare(folder, listing);
    for (const ListingEntry* entry : listing.select(m_run->pattern, FileRules::ListedAttributes)) {
        if (m_run->stop.stop_requested())
            return false;
        m_counts.entryChecked();
        Outcome outcome = Outcome::Continue;
        switch (m_run->rules.handlingOf(*entry, folder.target)) {
        case FileRules::Handling::AsFile:
            outcome = handleFile(*entry, listing.caseTwinOf(*entry), folder);
            break;
        case FileRules::Handling::AsLink:
            outcome = handleFile(entry->linkItself(), listing.caseTwinOf(*entry), folder, /*asLink*/ true);
            break;
        case FileRules::Handling::TellDangling:
            m_run->log.append({LogLine::linkSkipped(folder.source + entry->name, LogLine::SkippedLink::Dangling)});
            break;
        case FileRules::Handling::Leave:
            break;
        }
        if (outcome == Outcome::LeaveFolder)
            return false;
        m_run->copies.waitForRoom(EngineTuning::MaxPendingCopies);
        m_host.setStage(CopyHost::Stage::Checking);
    }
    return true;
}

void CopyFile::folderLink(const TreeWalk::Folder& folder, const QByteArray& name)
{
    // With /B the file pass copied it as a link. A cancelled run tells nothing more.
    if (!m_run->options.CopyLinks && !m_run->stop.stop_requested())
        m_run->log.append({LogLine::linkSkipped(folder.source + name, LogLine::SkippedLink::ToFolder)});
}

FileRules::Verdict CopyFile::decide(const ListingEntry& entry, const QByteArray& caseTwinOf, TreeWalk::Folder& folder,
                                    const QByteArray& targetPath, bool asLink, FileRules::Target& found)
{
    const FilePlanner::Plan plan = m_run->planner.plan(entry, caseTwinOf, folder, asLink);
    if (!plan.refusal.isEmpty())
        m_run->log.append({LogLine::copyFailed(folder.source + entry.name, targetPath, plan.refusal)});
    found = plan.found;
    const FileRules::Verdict verdict = plan.verdict.decision == FileRules::Decision::Ask
                                           ? answered(entry, folder, targetPath, asLink, found)
                                           : plan.verdict;
    // Of the whole the first look counts, a file the target decides is done
    // with now; one the look left out (see Mirror::holds) joins it once it is copied.
    if (plan.ofWhole && verdict.decision != FileRules::Decision::Copy)
        m_counts.filePassed(entry.size);
    else if (!plan.ofWhole && verdict.decision == FileRules::Decision::Copy)
        m_counts.addToWhole(entry.size);
    return verdict;
}

FileRules::Verdict CopyFile::answered(const ListingEntry& entry, const TreeWalk::Folder& folder,
                                      const QByteArray& targetPath, bool asLink, const FileRules::Target& found)
{
    if (!m_run->answerForAll) {
        // The one asked sees the log of everything the walk did before the question.
        m_run->copies.waitForAll();
        const QString question =
            QStringLiteral("The file %1 already exists. Do you wish to overwrite it?").arg(fromNativePath(targetPath));
        switch (
            m_host.confirmOverwrite(question, overwriteFiles(entry, FileAt{*folder.targetHeld, targetPath}, asLink))) {
        case OverwriteAnswer::Yes:
            return m_run->rules.decide(entry, targetPath, &found, true);
        case OverwriteAnswer::No:
        case OverwriteAnswer::Cancel: // the host cancels the run
            return m_run->rules.decide(entry, targetPath, &found, false);
        case OverwriteAnswer::YesToAll:
            m_run->answerForAll = true;
            break;
        case OverwriteAnswer::NoToAll:
            m_run->answerForAll = false;
            break;
        }
    }
    return m_run->rules.decide(entry, targetPath, &found, m_run->answerForAll);
}

std::optional<ListingEntry> CopyFile::stillArchived(const ListingEntry& listed) const
{
    // /M: a file whose bit the run cleared through another name is still
    // archived under this one, as it was when the run began.
    if (!listed.shared || (listed.attributes & ArchiveAttribute) ||
        !m_run->clearedBits.contains(listed.device, listed.inode))
        return std::nullopt;
    ListingEntry archived = listed;
    archived.attributes |= ArchiveAttribute;
    return archived;
}

CopyFile::Outcome CopyFile::handleFile(const ListingEntry& listed, const QByteArray& caseTwinOf,
                                       TreeWalk::Folder& folder, bool asLink)
{
    const CopyOptions& options = m_run->options;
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
        if (::fstat(folder.targetHeld->fd.get(), &st) == 0 && st.st_nlink == 0 && !m_run->folders.open(folder))
            return Outcome::LeaveFolder;
    }

    if (!m_run->marked) {
        // Before the first temporary file of the run can get a name.
        m_run->marked = true;
        RunMark::setIn(*m_run->topTarget);
    }
    // A link's copy is made in one step: its old target is kept before. A
    // file's is kept once its copy is whole, so that a copy that fails leaves it.
    if (m_run->history && found.exists && asLink && !keepInHistory(folder, targetPath, folder.source + entry.name))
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
                m_run->history && found.exists && !asLink ? &*m_run->history : nullptr,
                options.AttributeTurnOff && entry.shared ? &m_run->clearedBits : nullptr,
                entry.size};
    m_counts.copyStarted();
    if (serial)
        return copyBeforeGoingOn(job, folder);
    m_run->copies.start(std::move(job));
    return Outcome::Continue;
}

CopyFile::Outcome CopyFile::copyBeforeGoingOn(const CopyJob& job, const TreeWalk::Folder& folder)
{
    CopyOutcome outcome;
    m_run->copies.copyNow(job, m_run->log.reserve(), &outcome);
    // A copy that could not keep the file it replaces replaced nothing: it is passed over, as a skipped file.
    if ((!outcome.copyError && outcome.stepsDone) ||
        (outcome.copyError && outcome.copyError->number == FileErrorNumber::OldTargetNotKept))
        return Outcome::Continue;
    // What the failure leaves untried is named, not passed over in silence.
    if (!outcome.stopped())
        m_run->log.append({LogLine::line(LogLine::Kind::FolderNotFinished,
                                         QStringLiteral("%1 (a copy failed, so the rest of it and its subfolders were "
                                                        "not copied)")
                                             .arg(LogLine::pathText(folder.source)))});
    return Outcome::LeaveFolder;
}

bool CopyFile::keepInHistory(const TreeWalk::Folder& folder, const QByteArray& targetPath, const QByteArray& source)
{
    const Result<QByteArray> kept = m_run->history->keepIfThere(FileAt{*folder.targetHeld, targetPath});
    if (!kept.ok()) {
        m_run->log.append({LogLine::copyFailed(source, targetPath, kept.error().message)});
        return false;
    }
    if (!kept.value().isEmpty())
        m_run->log.append({LogLine::line(LogLine::Kind::KeptInHistory, LogLine::pathText(kept.value()))});
    return true;
}

void CopyFile::removeGone()
{
    // A cancelled run compared only part of the target: nothing is removed.
    if (!m_run->mirror || m_run->stop.stop_requested())
        return;
    m_run->mirror->removeGone(
        {m_run->log, m_host, m_counts, m_run->history ? &*m_run->history : nullptr,
         [this](const QByteArray& path, bool isFolder) { m_run->copies.forgetSumsUnder(path, isFolder); },
         m_run->stop});
}

void CopyFile::pruneHistory()
{
    // A cancelled run stops doing things, this too.
    if (!m_run->history || m_run->stop.stop_requested())
        return;
    for (const History::Pruned& pruned : m_run->history->prune(m_clock.now(), m_run->options.HistoryDays))
        m_run->log.append({pruned.line()});
}

void CopyFile::removeLeftovers(const TreeWalk::Folder& folder)
{
    for (const QByteArray& path : TemporaryFile::removeLeftovers(*folder.targetHeld, m_run->start))
        m_run->log.append({LogLine::line(LogLine::Kind::LeftoverRemoved, LogLine::pathText(path))});
}

void CopyFile::logFolderSkipped(const QByteArray& folder, const QString& why)
{
    m_run->log.append({LogLine::folderSkipped(folder, why)});
}
