#pragma once

#include "engine/CopyHost.h"
#include "engine/CopyJob.h"
#include "engine/CopyQueue.h"
#include "engine/OrderedLog.h"
#include "engine/SpareCores.h"
#include "engine/VerifiedSums.h"
#include "engine/VerifyBatches.h"
#include "platform/DiskHabits.h"
#include "platform/OpenFolder.h"
#include "platform/SingleFileCopy.h"
#include "platform/TargetDisk.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

class RunCounts;

// The copies of one run, as the walk hands them over: made on the walk's
// thread or on a CopyQueue's workers, with /V written there and read back in
// VerifyBatches. Each copy's line fills its place in the run's OrderedLog,
// its bytes are counted, and the hashes the target's disk keeps no record of
// go into the run's VerifiedSums.
class RunCopies {
public:
    // serial: SubDir alone, where the walk waits for each copy and alone
    // tells the stage. targetFolder: the run's, ending in "/"; disk: what it
    // is. spareCores: how the run chooses its copy workers.
    RunCopies(CopyHost& host, RunCounts& counts, OrderedLog& log, std::stop_token stop, bool serial,
              const QByteArray& targetFolder, const TargetDisk& disk, SpareCores spareCores = SpareCores());
    ~RunCopies();
    RunCopies(const RunCopies&) = delete;
    RunCopies& operator=(const RunCopies&) = delete;

    // The copy on a worker or, when they have no room, here.
    void start(CopyJob job);
    // Copies on the calling thread and fills the copy's place in the log.
    void copyNow(const CopyJob& job, OrderedLog::Place place, CopyOutcome* outcome = nullptr);
    // Waits until at most maxWaiting places and lines of the log are not
    // written yet; with /V the batch being filled is handed over first when
    // the walk would wait for its own copies.
    void waitForRoom(size_t maxWaiting);
    // Waits until every copy given is done and logged.
    void waitForAll() { waitForRoom(0); }
    // After the walk: every copy done and logged, the workers and the batches ended.
    void finish();

    // The sums kept beside earlier copies in the top target folder.
    void readSums(const OpenFolder& top);
    // /P: the lines of what is removed under path (a folder when isFolder) dropped.
    void forgetSumsUnder(const QByteArray& path, bool isFolder);
    // At the run's end: the sums written beside the copies, when they changed.
    void writeSums(const SharedFolder& top);

private:
    // On the calling thread: the copy, or with /V its writing (copyNow or writeForVerify).
    void copy(const CopyJob& job, OrderedLog::Place place);
    void startVerifyBatches();
    // /V: writes the copy here and adds it to the batches that are read back.
    void writeForVerify(const CopyJob& job, OrderedLog::Place place);
    // The control of a copy on the calling thread, adding to counted the bytes it counts.
    // verified: the bytes the copy's read-back has counted, which a failed copy takes back.
    SingleFileCopy::CopyControl controlFor(const CopyJob& job, qint64& counted,
                                           const std::shared_ptr<qint64>& verified);
    // Fills the copy's place in the log with its line; counted: the bytes counted while it was copied.
    void logCopy(const CopyJob& job, OrderedLog::Place place, const CopyOutcome& outcome, qint64 counted,
                 qint64 verified = 0);
    // Counts the copy's end: copied, or failed or stopped.
    void copyEnded(const CopyJob& job, bool copied);
    // The note of what the target's disk did not keep, once a run.
    QString notKeptLine(int notKept) const;
    // The hash of a verified copy the disk took no record of, kept in the
    // run's sums; an older record of a file copied now is dropped.
    void keepSum(const CopyJob& job, const CopyOutcome& outcome);
    // The line of a copy that the run's cancel stopped or left undone.
    static OrderedLog::Line notCopiedLine(const CopyJob& job);

    CopyHost& m_host;
    RunCounts& m_counts;
    OrderedLog& m_log;
    const std::stop_token m_stop;
    const bool m_serial;
    // For the notes that hashes were not recorded and what the disk did not
    // keep, each written once a run (copies finish on several threads).
    const QByteArray m_targetFolder;
    const TargetDisk m_disk;
    std::atomic<bool> m_hashNoteWritten = false;
    std::atomic<bool> m_notKeptNoteWritten = false;
    // Started only when the run copies a file.
    std::unique_ptr<CopyQueue> m_queue;
    // How many workers the machine bears now.
    SpareCores m_spareCores;
    // /V: started only when the run copies a file.
    std::unique_ptr<VerifyBatches> m_verify;
    // What the copies learn of the target's disk (atomics: one new set a run).
    DiskHabits m_habits;
    // The hashes kept beside the copies (VerifiedSums), from the copies' threads.
    std::mutex m_sumsMutex;
    std::optional<VerifiedSums> m_sums;
};
