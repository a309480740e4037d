#pragma once

#include "engine/CopyJob.h"
#include "engine/OrderedLog.h"
#include "platform/SingleFileCopy.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

// Copies verified in batches (/V). The walk and the copy workers write each
// copy to its temporary file and add it here; a full batch goes to a thread
// of its own, which flushes the whole batch to the storage at once, then
// reads back the copies with the readers made with it
// (EngineTuning::VerifyReadBackThreads at once) and puts each in place,
// while the next batch is written. A flush for each copy cost about four times a plain copy. At
// most two batches are open (the one being filled and the one being finished), so the descriptors held stay bounded
// (EngineTuning::VerifyBatchFiles, and a copy more for each thread that adds while a batch waits).
class VerifyBatches {
public:
    struct Item {
        CopyJob job;
        // The copy's place in the run's log.
        OrderedLog::Place place = 0;
        std::unique_ptr<SingleFileCopy::PendingCopy> copy;
        // The bytes counted while the copy was written, and while it is read back.
        qint64 counted = 0;
        std::shared_ptr<qint64> verified;
    };
    // finish puts an item's copy in place (or fails it) and logs it; flushed
    // tells that the batch's flush wrote it to the storage. Once the run's stop
    // is requested, the items not finished go to drop instead. Both are called
    // on several threads at once, each for other items.
    using Finish = std::function<void(Item& item, bool flushed)>;
    using Drop = std::function<void(Item& item)>;

    VerifyBatches(Finish finish, Drop drop, std::stop_token runStop);
    // Finishes or drops every item added.
    ~VerifyBatches();
    VerifyBatches(const VerifyBatches&) = delete;
    VerifyBatches& operator=(const VerifyBatches&) = delete;

    // Adds a written copy; a full batch is handed over.
    void add(Item item);
    // Hands the batch being filled to the thread, so that its lines come
    // without more copies (the walk does so before it waits for the log).
    // Waits until the thread has finished the batch before.
    void handOver();
    // True while an item added and not finished copies that file.
    bool holds(quint64 device, quint64 inode) const;

private:
    using Batch = std::vector<Item>;
    void handOver(std::unique_lock<std::mutex>& lock);
    void work(std::stop_token stop);
    void finishBatch(Batch& batch);
    // A reader's loop: it helps with each batch read back.
    void read(std::stop_token stop);
    // Finishes the items of the batch being read back that no other thread has taken.
    void finishSome(Batch& batch, bool flushed);

    const Finish m_finish;
    const Drop m_drop;
    const std::stop_token m_runStop;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    // The batch being filled.
    Batch m_filling;
    qint64 m_fillingBytes = 0;
    // Handed over and not finished, the one being finished first.
    std::deque<Batch> m_batches;
    // The batch being read back, its flush, and its next item to take; a
    // new round for each batch, and the readers still at it. m_readRound
    // tells the readers of a round, and the worker of its end.
    Batch* m_reading = nullptr;
    bool m_readingFlushed = false;
    std::atomic<size_t> m_next = 0;
    quint64 m_round = 0;
    size_t m_readersBusy = 0;
    std::condition_variable_any m_readRound;
    // Before the worker, so they outlive it: it waits for them.
    std::vector<std::jthread> m_readers;
    // Last, so it stops before the rest goes.
    std::jthread m_worker;
};
