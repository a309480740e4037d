#pragma once

#include "FileError.h"
#include "OpenFolder.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// One file's copy with the steps that follow it once it succeeded.
struct CopyJob {
    // The files' whole paths, in the folders held open below.
    QByteArray source;
    QByteArray target;
    SharedFolder sourceFolder;
    SharedFolder targetFolder;
    // The source's attributes as the walk read them.
    int attributes = 0;
    // /M: clear the source's archive bit.
    bool clearArchive = false;
    // /K: a read-only source gives a read-only target.
    bool keepReadOnly = false;
    // The target was found missing: the copy must not replace a file that appears there.
    bool newTarget = false;
    // The source file's identity, as listed.
    quint64 device = 0;
    quint64 inode = 0;
};

struct CopyOutcome {
    // Set when the copy itself failed.
    std::optional<FileError> copyError;
    // False when the copy succeeded but a step after it did not.
    bool stepsDone = true;
    // The bytes copied.
    qint64 size = 0;
};

struct FinishedCopy {
    CopyJob job;
    CopyOutcome outcome;
};

// Does a job on the calling thread.
CopyOutcome runCopyJob(const CopyJob& job);

// Copy workers that take jobs from one walk and give back their outcomes in
// the order the jobs came. A few jobs may wait for a worker, so that a worker
// never waits for the walk; every job given is done, as a serial run would
// have copied it before a cancel came. Only the thread that owns the pool
// calls it.
class CopyPool {
public:
    // Up to queued jobs wait for the workers.
    CopyPool(int workers, int queued);
    // Lets every job given finish.
    ~CopyPool();
    CopyPool(const CopyPool&) = delete;
    CopyPool& operator=(const CopyPool&) = delete;

    // Jobs given whose outcome has not been taken.
    size_t pending() const;
    // True when a pending job copies that file.
    bool busyWith(quint64 device, quint64 inode) const;
    // Gives the job when a worker is free or fewer jobs than queued wait, and
    // for a large job only when no other is unfinished, so that large copies
    // never pile up where a cancel would wait for them all; false, with job
    // left as it was, when not.
    bool tryStart(CopyJob& job, bool large);
    // The outcome of the oldest pending job: when done, or waiting for it.
    std::optional<FinishedCopy> takeDone();
    FinishedCopy waitAndTake();

private:
    struct Slot {
        FinishedCopy copy;
        bool done = false;
        bool large = false;
    };

    void work();
    FinishedCopy takeFront();

    mutable std::mutex m_mutex;
    std::condition_variable m_jobGiven;
    std::condition_variable m_changed;
    // Every pending job in the order given; the first m_started have been taken by workers.
    std::deque<Slot> m_slots;
    size_t m_started = 0;
    // Jobs given and not done, running or waiting.
    size_t m_unfinished = 0;
    // Large jobs given and not done.
    size_t m_largeUnfinished = 0;
    size_t m_workers = 0;
    size_t m_queued = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
