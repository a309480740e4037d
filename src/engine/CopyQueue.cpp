#include "engine/CopyQueue.h"

#include "engine/EngineTuning.h"

#include <algorithm>

CopyQueue::CopyQueue(Action copy)
    : m_copy(std::move(copy))
    , m_worker([this](std::stop_token stop) { work(std::move(stop)); })
{}

CopyQueue::~CopyQueue() = default;

bool CopyQueue::tryGive(Item& item)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_items.size() >= 1 + EngineTuning::QueuedCopies || (item.large && m_largeUnfinished > 0))
            return false;
        m_largeUnfinished += item.large ? 1 : 0;
        m_items.push_back(std::move(item));
    }
    m_given.notify_one();
    return true;
}

bool CopyQueue::busyWith(quint64 device, quint64 inode) const
{
    const std::lock_guard lock(m_mutex);
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const Item& item) { return item.job.inode == inode && item.job.device == device; });
}

void CopyQueue::work(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    // The queue's own stop comes when it goes; what was given is still done.
    while (m_given.wait(lock, stop, [this] { return !m_items.empty(); }) || !m_items.empty()) {
        Item& item = m_items.front();
        lock.unlock();
        m_copy(item);
        lock.lock();
        m_largeUnfinished -= item.large ? 1 : 0;
        m_items.pop_front();
    }
}
