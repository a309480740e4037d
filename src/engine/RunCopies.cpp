#include "engine/RunCopies.h"

#include "engine/EngineTuning.h"
#include "engine/History.h"
#include "engine/RunCounts.h"
#include "log/LogLine.h"
#include "log/LogLineKind.h"
#include "log/LogPathText.h"

#include <utility>

RunCopies::RunCopies(CopyHost& host, RunCounts& counts, OrderedLog& log, std::stop_token stop, bool serial,
                     const QByteArray& targetFolder, const TargetDisk& disk, SpareCores spareCores)
    : m_host(host)
    , m_counts(counts)
    , m_log(log)
    , m_stop(std::move(stop))
    , m_serial(serial)
    , m_targetFolder(targetFolder)
    , m_disk(disk)
    , m_spareCores(std::move(spareCores))
{}

RunCopies::~RunCopies()
{
    // Before the sums and habits the copies' threads use.
    m_queue.reset();
    m_verify.reset();
}

void RunCopies::finish()
{
    // Copies in flight finish or stop, and each is logged.
    waitForAll();
    m_queue.reset();
    m_verify.reset();
}

void RunCopies::readSums(const OpenFolder& top)
{
    // The hashes kept beside earlier copies: a copy made now replaces its file's line.
    if (VerifiedSums sums = VerifiedSums::read(top); !sums.empty())
        m_sums = std::move(sums);
}

void RunCopies::forgetSumsUnder(const QByteArray& path, bool isFolder)
{
    if (const std::lock_guard lock(m_sumsMutex); m_sums)
        m_sums->removeUnder(path.mid(m_targetFolder.size()), isFolder);
}

void RunCopies::start(CopyJob job)
{
    if (job.verify && !m_verify)
        startVerifyBatches();
    if (!m_queue) {
        m_queue = std::make_unique<CopyQueue>([this](CopyQueue::Item& item) { copy(item.job, item.place); },
                                              m_spareCores.mostWorkers());
        m_queue->setWorkers(m_spareCores.firstWorkers());
    }
    // A file reached twice (hard links, a link to a file of the tree) is copied
    // after its copy in flight is done, as a serial run would: the archive bit
    // cleared by the first changes the file under the second.
    if (!job.asLink &&
        (m_queue->busyWith(job.device, job.inode) || (m_verify && m_verify->holds(job.device, job.inode))))
        waitForAll();
    // With /V a file's copy may wait in the batch being filled: the walk hands it over rather than wait for it.
    waitForRoom(EngineTuning::MaxPendingCopies - 1);
    const bool large = job.size > EngineTuning::LargeCopyBytes;
    CopyQueue::Item item{std::move(job), m_log.reserve(), large};
    // With no room on the workers (and no core to spare for one more) the
    // walk copies the file itself rather than wait: a hand-over costs about as
    // much as a small copy, and a large one copied here runs beside the
    // workers' (waiting for the worker instead took 3-5 % more time in a
    // fresh copy of the benchmark tree).
    if (m_queue->tryGive(item))
        return;
    if (const size_t workers = m_queue->workers(), wanted = m_spareCores.workersFor(workers); wanted != workers) {
        m_queue->setWorkers(wanted);
        // A worker more takes the copy (with fewer, there is no room).
        if (m_queue->tryGive(item))
            return;
    }
    copy(item.job, item.place);
}

void RunCopies::startVerifyBatches()
{
    m_verify = std::make_unique<VerifyBatches>(
        [this](VerifyBatches::Item& item, bool flushed) {
            // Finished first: its read-back counts what a failure takes back.
            const CopyOutcome outcome = completeCopyJob(item.job, SingleFileCopy::finish(*item.copy, flushed));
            logCopy(item.job, item.place, outcome, item.counted, *item.verified);
        },
        [this](VerifyBatches::Item& item) {
            m_counts.addBytes(-item.counted);
            copyEnded(item.job, /*copied*/ false);
            m_log.fill(item.place, notCopiedLine(item.job));
        },
        m_stop);
}

void RunCopies::copy(const CopyJob& job, OrderedLog::Place place)
{
    // A link's copy is checked by reading its text back, with no flush to share.
    if (job.verify && !job.asLink)
        writeForVerify(job, place);
    else
        copyNow(job, place);
}

void RunCopies::writeForVerify(const CopyJob& job, OrderedLog::Place place)
{
    qint64 counted = 0;
    auto verified = std::make_shared<qint64>(0);
    auto written = writeCopyJob(job, controlFor(job, counted, verified));
    if (!written.ok()) {
        logCopy(job, place, CopyOutcome::failed(written.error()), counted);
        return;
    }
    m_verify->add({job, place, written.take(), counted, std::move(verified)});
}

SingleFileCopy::CopyControl RunCopies::controlFor(const CopyJob& job, qint64& counted,
                                                  const std::shared_ptr<qint64>& verified)
{
    const bool large = job.size >= RunCounts::LargeFileBytes;
    SingleFileCopy::CopyControl control{m_stop,
                                        [this, &counted, large, &job](qint64 bytes) {
                                            counted += bytes;
                                            m_counts.addBytes(bytes);
                                            if (large)
                                                m_counts.largeFileProgress(job.source, job.size, counted);
                                        },
                                        EngineTuning::CopyChunkBytes, job.verify};
    control.habits = &m_habits;
    if (History* history = job.history) {
        control.keepOld = [history](const FileAt& target) { return history->keepIfThere(target); };
        control.putBackOld = [history](const QByteArray& keptAt, const FileAt& target) {
            history->putBack(keptAt, target);
        };
    }
    if (!verified)
        return control;
    // A serial run reads each copy back on the walk's thread, which alone tells the status.
    // Called as the copy is read back, maybe on the batches' thread after counted has gone.
    control.readBackProgress = [this, verified, told = !m_serial](qint64 bytes) mutable {
        *verified += bytes;
        m_counts.addVerifiedBytes(bytes);
        if (!std::exchange(told, true))
            m_host.setStage(CopyHost::Stage::Verifying);
    };
    return control;
}

void RunCopies::copyNow(const CopyJob& job, OrderedLog::Place place, CopyOutcome* outcomeOut)
{
    qint64 counted = 0;
    // Only a verified copy is read back.
    const auto verified = job.verify ? std::make_shared<qint64>(0) : nullptr;
    const CopyOutcome outcome = runCopyJob(job, controlFor(job, counted, verified));
    logCopy(job, place, outcome, counted, verified ? *verified : 0);
    if (outcomeOut)
        *outcomeOut = outcome;
}

void RunCopies::logCopy(const CopyJob& job, OrderedLog::Place place, const CopyOutcome& outcome, qint64 counted,
                        qint64 verified)
{
    std::optional<OrderedLog::Line> line;
    copyEnded(job, !outcome.copyError);
    if (outcome.copyError) {
        m_counts.addBytes(-counted);
        m_counts.addVerifiedBytes(-verified);
        line = outcome.stopped()
                   ? notCopiedLine(job)
                   : OrderedLog::Line{LogLine::copyFailed(job.source, job.target, outcome.copyError->message)};
    } else {
        // Holes and clones are counted at the end, whole.
        m_counts.addBytes(outcome.size - counted);
        m_counts.fileCopied();
        line = {LogLine::copiedLine(job.source, job.target)};
    }
    if (!outcome.copyError)
        keepSum(job, outcome);
    // Once a run, each given before the copy's line, so the run cannot end before it is written.
    if (outcome.notKept && !m_notKeptNoteWritten.exchange(true))
        m_log.append({notKeptLine(outcome.notKept)});
    if (outcome.hashUnrecorded && !m_hashNoteWritten.exchange(true))
        m_log.append({LogLine::line(LogLine::Kind::HashesKept,
                                    QStringLiteral("%1 (the target's file system takes no extended attributes; "
                                                   "tavlo --check and xxh128sum -c check the copies with it)")
                                        .arg(LogLine::pathText(m_targetFolder + VerifiedSums::SumFileName)))});
    std::optional<OrderedLog::Line> kept;
    if (!outcome.copyError && !outcome.keptInHistory.isEmpty())
        kept = OrderedLog::Line{LogLine::line(LogLine::Kind::KeptInHistory, LogLine::pathText(outcome.keptInHistory))};
    m_log.fill(place, std::move(line), std::move(kept));
}

void RunCopies::copyEnded(const CopyJob& job, bool copied)
{
    // A failed copy is done with all the same: the whole's count goes on past it.
    if (!copied)
        m_counts.filePassed(job.size);
    if (job.size >= RunCounts::LargeFileBytes)
        m_counts.largeFileEnded(job.source);
    m_counts.copyEnded();
}

QString RunCopies::notKeptLine(int notKept) const
{
    // What the disk can hold at all, not only what this copy had to lose.
    const TargetDisk& disk = m_disk;
    if (disk.kind == TargetDisk::Kind::Fat || disk.kind == TargetDisk::Kind::Exfat)
        notKept |= SingleFileCopy::NotKeptModes | SingleFileCopy::NotKeptExtendedAttributes;
    QStringList what;
    if (notKept & SingleFileCopy::NotKeptModes)
        what.append(QStringLiteral("permission bits"));
    if (notKept & SingleFileCopy::NotKeptExtendedAttributes)
        what.append(QStringLiteral("extended attributes"));
    if (notKept & SingleFileCopy::NotKeptReadOnly)
        what.append(QStringLiteral("read-only state"));
    QString held;
    if (!what.isEmpty()) {
        const QString last = what.takeLast();
        held = QStringLiteral("holds no ") +
               (what.isEmpty() ? last : what.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last);
    }
    const bool noTimes = notKept & SingleFileCopy::NotKeptTime;
    if (noTimes || (notKept & SingleFileCopy::NotKeptExactTime))
        held += (held.isEmpty() ? QString() : QStringLiteral(" and ")) +
                (noTimes ? QStringLiteral("lets this user set no modification times")
                         : QStringLiteral("rounds modification times"));
    return LogLine::line(LogLine::Kind::NotKept,
                         QStringLiteral("%1 (%2 %3; the copies keep their %4)")
                             .arg(LogLine::pathText(m_targetFolder), disk.name(), held,
                                  noTimes ? QStringLiteral("content and names")
                                          : QStringLiteral("content, names and modification times")));
}

void RunCopies::keepSum(const CopyJob& job, const CopyOutcome& outcome)
{
    const std::lock_guard lock(m_sumsMutex);
    if (!m_sums && !outcome.hashUnrecorded)
        return;
    // The line of a copy made now says nothing of an older one: replaced or dropped.
    const QByteArray path = job.target.mid(m_targetFolder.size());
    if (!outcome.hashUnrecorded) {
        m_sums->remove(path);
        return;
    }
    if (!m_sums)
        m_sums.emplace();
    m_sums->set(path, {outcome.unrecordedHash, outcome.size, outcome.copyModified});
}

void RunCopies::writeSums(const SharedFolder& top)
{
    if (!m_sums || !m_sums->changed() || !top)
        return;
    if (const Status written = m_sums->write(*top); !written.ok())
        m_log.append({LogLine::copyFailed(m_targetFolder + VerifiedSums::SumFileName, written.error().message)});
    else if (const int unreadable = m_sums->withLineBreaks(); unreadable > 0)
        m_log.append({LogLine::line(LogLine::Kind::CheckedAlone,
                                    QStringLiteral("%1 files in %2 (their names hold line breaks, "
                                                   "which xxh128sum -c cannot read)")
                                        .arg(unreadable)
                                        .arg(LogLine::pathText(m_targetFolder + VerifiedSums::SumFileName)))});
    m_sums.reset();
}

OrderedLog::Line RunCopies::notCopiedLine(const CopyJob& job)
{
    // A stopped copy left nothing, and the log says so, so that no file before the cancel goes unnamed.
    return {LogLine::notCopied(job.source)};
}

void RunCopies::waitForRoom(size_t maxWaiting)
{
    if (m_verify && m_log.waiting() > maxWaiting) {
        // What the walk waits for now is the read-back of the copies, those the
        // workers still write too: they go into the batch before it is handed over.
        m_host.setStage(CopyHost::Stage::Verifying);
        if (m_queue)
            m_queue->waitUntilIdle();
        m_verify->handOver();
    }
    m_log.waitUntilWaiting(maxWaiting);
}
