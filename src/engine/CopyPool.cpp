/*
 * Copies files on worker threads and hands their outcomes back in the order the jobs were given,
 * whichever copy ends first. tryStart appends a slot to a deque, work claims the slot at m_started
 * and copies with the lock released, and takeDone or waitAndTake removes the front slot once it is
 * done. One mutex guards the slots and counters; claimed slots sit at the front, waiting ones
 * behind them.
 */
#include "CopyPool.h"

#include "FileAttributes.h"
#include "FileCopy.h"

#include <algorithm>

CopyOutcome runCopyJob(const CopyJob& job)
{
    const auto copied = FileCopy::copy(FileAt{*job.sourceFolder, job.source}, FileAt{*job.targetFolder, job.target},
                                       job.newTarget, job.keepReadOnly && (job.attributes & ReadOnlyAttribute));
    // A failed copy returns before the archive bit is touched, so the source keeps it.
    if (!copied.ok())
        return {copied.error(), false};
    // The stamp holds the time of the content that was copied, so an edit
    // made since the copy still counts as a change.
    if (job.clearArchive &&
        !FileAttributes::set(job.source, job.attributes & ~ArchiveAttribute, copied.value().modified).ok())
        return {std::nullopt, false, copied.value().size};
    return {std::nullopt, true, copied.value().size};
}

CopyPool::CopyPool(int workers, int queued)
    : m_workers(size_t(workers))
    , m_queued(size_t(queued))
{
    m_threads.reserve(size_t(workers));
    for (int i = 0; i < workers; ++i)
        m_threads.emplace_back([this] { work(); });
}

CopyPool::~CopyPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_jobGiven.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

size_t CopyPool::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_slots.size();
}

bool CopyPool::busyWith(quint64 device, quint64 inode) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_slots.begin(), m_slots.end(), [&](const Slot& slot) {
        return slot.copy.job.inode == inode && slot.copy.job.device == device;
    });
}

bool CopyPool::tryStart(CopyJob& job, bool large)
{
    std::unique_lock lock(m_mutex);
    // With 2 workers and 3 queued, a sixth unfinished job is refused; finished jobs not yet taken
    // do not count.
    if (m_unfinished >= m_workers + m_queued || (large && m_largeUnfinished > 0))
        return false;
    m_slots.push_back({{std::move(job), {}}, false, large});
    ++m_unfinished;
    m_largeUnfinished += large ? 1 : 0;
    lock.unlock();
    m_jobGiven.notify_one();
    return true;
}

std::optional<FinishedCopy> CopyPool::takeDone()
{
    std::lock_guard lock(m_mutex);
    if (m_slots.empty() || !m_slots.front().done)
        return std::nullopt;
    return takeFront();
}

FinishedCopy CopyPool::waitAndTake()
{
    std::unique_lock lock(m_mutex);
    // Needs at least one pending job, as the predicate reads the front slot.
    m_changed.wait(lock, [this] { return m_slots.front().done; });
    return takeFront();
}

FinishedCopy CopyPool::takeFront()
{
    FinishedCopy copy = std::move(m_slots.front().copy);
    m_slots.pop_front();
    // Removing the front shifts the other slots down by one, so the claim index follows.
    --m_started;
    return copy;
}

void CopyPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_jobGiven.wait(lock, [this] { return m_stopping || m_started < m_slots.size(); });
        if (m_started == m_slots.size())
            return; // stopping, and every job given has been taken
        // The reference stays valid without the lock: push_back on a deque moves no elements, and
        // only done slots are removed.
        Slot& slot = m_slots[m_started++];
        lock.unlock();
        CopyOutcome outcome = runCopyJob(slot.copy.job);
        lock.lock();
        slot.copy.outcome = std::move(outcome);
        slot.done = true;
        --m_unfinished;
        m_largeUnfinished -= slot.large ? 1 : 0;
        m_changed.notify_all();
    }
}
