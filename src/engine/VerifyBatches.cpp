#include "engine/VerifyBatches.h"

#include "engine/EngineTuning.h"

#include <algorithm>
#include <atomic>

VerifyBatches::VerifyBatches(Finish finish, Drop drop, std::stop_token runStop)
    : m_finish(std::move(finish))
    , m_drop(std::move(drop))
    , m_runStop(std::move(runStop))
{
    // The worker reads back too: the readers are the threads beside it.
    for (size_t i = 1; i < EngineTuning::VerifyReadBackThreads; ++i)
        m_readers.emplace_back([this](std::stop_token stop) { read(std::move(stop)); });
    m_worker = std::jthread([this](std::stop_token stop) { work(std::move(stop)); });
}

VerifyBatches::~VerifyBatches()
{
    handOver();
}

void VerifyBatches::add(Item item)
{
    std::unique_lock lock(m_mutex);
    m_fillingBytes += item.copy->size();
    m_filling.push_back(std::move(item));
    if (m_filling.size() >= EngineTuning::VerifyBatchFiles || m_fillingBytes >= EngineTuning::VerifyBatchBytes)
        handOver(lock);
}

void VerifyBatches::handOver()
{
    std::unique_lock lock(m_mutex);
    handOver(lock);
}

void VerifyBatches::handOver(std::unique_lock<std::mutex>& lock)
{
    if (m_filling.empty())
        return;
    m_changed.wait(lock, [this] { return m_batches.empty(); });
    // Another thread may have handed it over meanwhile.
    if (m_filling.empty())
        return;
    m_batches.push_back(std::move(m_filling));
    m_filling.clear();
    m_fillingBytes = 0;
    m_changed.notify_all();
}

bool VerifyBatches::holds(quint64 device, quint64 inode) const
{
    const auto copies = [&](const Item& item) { return item.job.inode == inode && item.job.device == device; };
    const std::lock_guard lock(m_mutex);
    if (std::any_of(m_filling.begin(), m_filling.end(), copies))
        return true;
    return std::any_of(m_batches.begin(), m_batches.end(),
                       [&](const Batch& batch) { return std::any_of(batch.begin(), batch.end(), copies); });
}

void VerifyBatches::work(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    // The thread's own stop comes when the batches go; what was handed over is still done.
    while (m_changed.wait(lock, stop, [this] { return !m_batches.empty(); }) || !m_batches.empty()) {
        Batch& batch = m_batches.front();
        lock.unlock();
        finishBatch(batch);
        lock.lock();
        m_batches.pop_front();
        m_changed.notify_all();
    }
}

void VerifyBatches::finishBatch(Batch& batch)
{
    bool flushed = false;
    if (!m_runStop.stop_requested()) {
        std::vector<const SingleFileCopy::PendingCopy*> copies;
        copies.reserve(batch.size());
        for (const Item& item : batch)
            copies.push_back(item.copy.get());
        // A batch whose flush failed is flushed copy by copy, each telling its own failure.
        flushed = SingleFileCopy::flushCopies(copies).ok();
    }
    // The copies are read back side by side: each waits for its disk, and the
    // plain copies beside them are written by several threads too.
    {
        const std::lock_guard lock(m_mutex);
        m_reading = &batch;
        m_readingFlushed = flushed;
        m_next = 0;
        ++m_round;
        m_readersBusy = m_readers.size();
    }
    m_readRound.notify_all();
    finishSome(batch, flushed);
    std::unique_lock lock(m_mutex);
    m_readRound.wait(lock, [this] { return m_readersBusy == 0; });
    m_reading = nullptr;
}

void VerifyBatches::finishSome(Batch& batch, bool flushed)
{
    for (size_t i = m_next++; i < batch.size(); i = m_next++) {
        // A stopped run finishes no more copies: each left is dropped with its temporary file.
        m_runStop.stop_requested() ? m_drop(batch[i]) : m_finish(batch[i], flushed);
        batch[i].copy.reset();
    }
}

void VerifyBatches::read(std::stop_token stop)
{
    quint64 seen = 0;
    std::unique_lock lock(m_mutex);
    // Stopped only once the worker has gone, so no round waits for it then.
    while (m_readRound.wait(lock, stop, [&] { return m_round != seen; })) {
        seen = m_round;
        Batch& batch = *m_reading;
        const bool flushed = m_readingFlushed;
        lock.unlock();
        finishSome(batch, flushed);
        lock.lock();
        if (--m_readersBusy == 0)
            m_readRound.notify_all();
    }
}
