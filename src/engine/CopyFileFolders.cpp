// The run's target folders as the walk enters them: history and unmounted
// disks left, names the disk cannot hold refused, the lock taken, leftovers swept.
#include "engine/CopyFile.h"

#include "engine/CopyFileRun.h"
#include "engine/RunCounts.h"
#include "engine/RunMark.h"
#include "log/LogLine.h"
#include "log/LogLineKind.h"
#include "log/LogPathText.h"
#include "platform/TemporaryFile.h"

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

void CopyFile::removeLeftovers(const TreeWalk::Folder& folder)
{
    for (const QByteArray& path : TemporaryFile::removeLeftovers(*folder.targetHeld, m_run->start))
        m_run->log.append({LogLine::line(LogLine::Kind::LeftoverRemoved, LogLine::pathText(path))});
}

void CopyFile::logFolderSkipped(const QByteArray& folder, const QString& why)
{
    m_run->log.append({LogLine::folderSkipped(folder, why)});
}
