#include "ListingHelper.h"

ListingHelper::ListingHelper() = default;

ListingHelper::~ListingHelper()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ListingHelper::start(std::function<void()> task)
{
    // A walk that meets no large folder starts no thread.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { work(); });
    {
        std::lock_guard lock(m_mutex);
        m_task = std::move(task);
        m_busy = true;
    }
    m_changed.notify_all();
}

void ListingHelper::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
}

void ListingHelper::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_busy; });
        if (!m_busy)
            return;
        std::function<void()> task = std::move(m_task);
        lock.unlock();
        task();
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}
