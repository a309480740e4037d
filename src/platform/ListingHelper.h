#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A second thread for listings: it reads the attributes of part of a
// folder's entries while the listing's own thread reads the rest, so a walk
// over many small files is not held to one core by its stat and attribute
// calls. It lives as long as the walk: one thread, not one per folder.
class ListingHelper {
public:
    ListingHelper();
    ~ListingHelper();
    ListingHelper(const ListingHelper&) = delete;
    ListingHelper& operator=(const ListingHelper&) = delete;

    // Starts task on the helper's thread; one task at a time.
    void start(std::function<void()> task);
    // Waits until the task started last is done.
    void wait();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_task;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
