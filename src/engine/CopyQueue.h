#pragma once

#include "engine/CopyJob.h"
#include "engine/OrderedLog.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

// The copy worker beside the walk: one thread that copies while the walk goes
// on, a few copies waiting for it (EngineTuning::QueuedCopies) so it never
// waits for the walk, and at most one large copy unfinished, so a cancel
// never waits for a pile of them. What it was given it copies, also after a
// cancel (a large copy then stops after a chunk): the walk may have copied
// later files itself meanwhile, and the log must not skip the ones before.
// Only the walk's thread gives it copies.
class CopyQueue {
public:
    struct Item {
        CopyJob job;
        // The copy's place in the run's log.
        OrderedLog::Place place = 0;
        bool large = false;
    };
    using Action = std::function<void(Item&)>;

    // copy does an item on the worker's thread.
    explicit CopyQueue(Action copy);
    // Waits for every item given.
    ~CopyQueue();
    CopyQueue(const CopyQueue&) = delete;
    CopyQueue& operator=(const CopyQueue&) = delete;

    // Gives the item when there is room for it; false, with item left as it was, when not.
    bool tryGive(Item& item);
    // True while an item given copies that file.
    bool busyWith(quint64 device, quint64 inode) const;

private:
    void work(std::stop_token stop);

    const Action m_copy;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_given;
    // Given and not finished, the one being copied first.
    std::deque<Item> m_items;
    size_t m_largeUnfinished = 0;
    // Last, so it stops before the rest goes.
    std::jthread m_worker;
};
