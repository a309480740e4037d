/*
 * Runs a given action over queued items on worker threads, with a worker count that can change
 * meanwhile. tryGive appends to m_waiting; a worker whose index is below m_activeWorkers takes the
 * front item, records its file in its own m_copying entry and runs the action with the lock
 * released. One mutex covers both lists, so busyWith and waitUntilIdle see waiting and running
 * items together.
 */
#include "engine/CopyQueue.h"

#include "engine/EngineTuning.h"

#include <algorithm>

CopyQueue::CopyQueue(Action copy, size_t maxWorkers)
    : m_copy(std::move(copy))
    , m_maxWorkers(std::max<size_t>(maxWorkers, 1))
    , m_copying(m_maxWorkers)
{
    m_threads.reserve(m_maxWorkers);
    setWorkers(1);
}

CopyQueue::~CopyQueue()
{
    // Every worker finishes what waits, the resting ones too.
    {
        const std::lock_guard lock(m_mutex);
        m_activeWorkers = m_threads.size();
    }
    m_given.notify_all();
}

bool CopyQueue::tryGive(Item& item)
{
    {
        const std::lock_guard lock(m_mutex);
        // After setWorkers lowers the count, unfinished items may already exceed the new limits,
        // so both tests use >= and refuse until enough are done.
        if (copyingCount() + m_waiting.size() >= m_activeWorkers + EngineTuning::QueuedCopies ||
            (item.large && m_largeUnfinished >= m_activeWorkers))
            return false;
        m_largeUnfinished += item.large ? 1 : 0;
        m_waiting.push_back(std::move(item));
    }
    m_given.notify_one();
    return true;
}

bool CopyQueue::busyWith(quint64 device, quint64 inode) const
{
    const std::lock_guard lock(m_mutex);
    return std::any_of(
               m_copying.begin(), m_copying.end(),
               [&](const Copying& file) { return file.busy && file.inode == inode && file.device == device; }) ||
           std::any_of(m_waiting.begin(), m_waiting.end(),
                       [&](const Item& item) { return item.job.inode == inode && item.job.device == device; });
}

void CopyQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_waiting.empty() && copyingCount() == 0; });
}

void CopyQueue::setWorkers(size_t count)
{
    // With a maximum of 4, a count of 0 becomes 1 and 9 becomes 4.
    count = std::clamp<size_t>(count, 1, m_maxWorkers);
    {
        const std::lock_guard lock(m_mutex);
        m_activeWorkers = count;
    }
    while (m_threads.size() < count) {
        const size_t index = m_threads.size();
        m_threads.emplace_back([this, index](std::stop_token stop) { work(std::move(stop), index); });
    }
    m_given.notify_all();
}

size_t CopyQueue::workers() const
{
    const std::lock_guard lock(m_mutex);
    return m_activeWorkers;
}

size_t CopyQueue::copyingCount() const
{
    return size_t(std::count_if(m_copying.begin(), m_copying.end(), [](const Copying& file) { return file.busy; }));
}

void CopyQueue::work(std::stop_token stop, size_t index)
{
    std::unique_lock lock(m_mutex);
    const auto wanted = [&] { return index < m_activeWorkers && !m_waiting.empty(); };
    // The queue's own stop comes when it goes; what was given is still done.
    while (m_given.wait(lock, stop, wanted) || wanted()) {
        Item item = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Set under the same lock as the removal, so busyWith never misses the file between the
        // two lists.
        m_copying[index] = {true, item.job.device, item.job.inode};
        lock.unlock();
        m_copy(item);
        lock.lock();
        // Cleared before the idle test, which would otherwise count this worker as still copying
        // and leave waitUntilIdle asleep.
        m_copying[index] = {};
        m_largeUnfinished -= item.large ? 1 : 0;
        if (m_waiting.empty() && copyingCount() == 0)
            m_idle.notify_all();
    }
}
