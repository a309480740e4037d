#include "engine/CopyFile.h"

#include "engine/CopyFileRun.h"
#include "engine/RunCounts.h"
#include "engine/RunMark.h"
#include "log/LogLine.h"
#include "log/LogLineKind.h"
#include "log/LogPathText.h"
#include "platform/AttributeCache.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Listing.h"

#include <sys/stat.h>

#include <utility>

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
    if (readAhead)
        m_run->look.emplace(source, m_run->targetFolder, options, m_run->names.disk().kind,
                            cache ? cache->lookingOnly() : nullptr, m_counts, m_run->stop);
    {
        TreeWalk walk(*this, options.subfolders(), readAhead);
        walk.walk(std::move(listing), listed, source, m_run->targetFolder);
    }
    if (cache && !m_run->stop.stop_requested())
        cache->save();
    m_run->copies.finish();
    if (m_run->look && !m_run->stop.stop_requested())
        m_run->look->waitForEnd();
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
