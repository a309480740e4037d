// The run's file entries: each decided (FilePlanner), asked about, and handed to the copies.
#include "engine/CopyFile.h"

#include "engine/CopyFileRun.h"
#include "engine/EngineTuning.h"
#include "engine/RunCounts.h"
#include "engine/RunMark.h"
#include "log/LogLine.h"
#include "log/LogLineKind.h"
#include "log/LogPathText.h"
#include "platform/FileAttributes.h"
#include "platform/Listing.h"
#include "platform/NativePath.h"

#include <sys/stat.h>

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
