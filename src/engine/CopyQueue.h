#pragma once

#include "engine/CopyJob.h"
#include "engine/OrderedLog.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

// The copy workers beside the walk: threads that copy while the walk goes on,
// a few copies waiting for them (EngineTuning::QueuedCopies) so they never
// wait for the walk, and at most one large copy unfinished for each, so a
// cancel never waits for a pile of them. What it was given it copies, also
// after a cancel (a large copy then stops after a chunk): the walk may have
// copied later files itself meanwhile, and the log must not skip the ones
// before. One worker starts with the queue; setWorkers starts more or lets
// the ones above a number rest. Only the walk's thread gives it copies and
// sets its workers.
class CopyQueue {
public:
    struct Item {
        CopyJob job;
        // The copy's place in the run's log.
        OrderedLog::Place place = 0;
        bool large = false;
    };
    using Action = std::function<void(Item&)>;

    // copy does an item on a worker's thread; maxWorkers: the most setWorkers starts.
    explicit CopyQueue(Action copy, size_t maxWorkers = 1);
    // Waits for every item given.
    ~CopyQueue();
    CopyQueue(const CopyQueue&) = delete;
    CopyQueue& operator=(const CopyQueue&) = delete;

    // Gives the item when there is room for it; false, with item left as it was, when not.
    bool tryGive(Item& item);
    // True while an item given copies that file.
    bool busyWith(quint64 device, quint64 inode) const;
    // Waits until every item given is done.
    void waitUntilIdle();

    // The workers that take copies: count (from 1 to the most) of them.
    // Workers beyond it finish their copy and rest until they are wanted again.
    void setWorkers(size_t count);
    size_t workers() const;

private:
    void work(std::stop_token stop, size_t index);
    // The items being copied now. With m_mutex held.
    size_t copyingCount() const;

    const Action m_copy;
    const size_t m_maxWorkers;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_given;
    std::condition_variable m_idle;
    // Given and not taken by a worker yet.
    std::deque<Item> m_waiting;
    // The file each worker copies, if any.
    struct Copying {
        bool busy = false;
        quint64 device = 0;
        quint64 inode = 0;
    };
    std::vector<Copying> m_copying;
    size_t m_largeUnfinished = 0;
    size_t m_activeWorkers = 1;
    // Last, so they stop before the rest goes.
    std::vector<std::jthread> m_threads;
};
