/*
 * Passes log lines from the caller of add() to one worker thread, which writes them in the order
 * given. Batches wait in a deque under a mutex, and one condition variable serves both sides: it
 * tells work() that a batch came and finish() that one is done.
 */
#include "log/RunLogWriter.h"

RunLogWriter::RunLogWriter(QByteArray path, Rewrite rewrite)
    : m_path(std::move(path))
    , m_rewrite(std::move(rewrite))
    , m_thread([this](std::stop_token stop) { work(std::move(stop)); })
{}

RunLogWriter::~RunLogWriter() = default;

void RunLogWriter::add(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_batches.push_back(lines);
    }
    m_changed.notify_all();
}

Status RunLogWriter::finish()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_batches.empty() && !m_writing; });
    if (m_failure)
        return *m_failure;
    if (!m_rewritten)
        return {};
    // The worker is idle and cannot take a batch while the lock is held, so this thread may use
    // the appender.
    if (const Status flushed = m_appender.flush(); !flushed.ok()) {
        m_failure = flushed.error();
        return flushed;
    }
    return {};
}

void RunLogWriter::work(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    // The thread's own stop comes when the writer goes; what was given is still written.
    while (m_changed.wait(lock, stop, [this] { return !m_batches.empty(); }) || !m_batches.empty()) {
        const QStringList lines = std::move(m_batches.front());
        m_batches.pop_front();
        // A batch in hand has left the queue already; without this flag finish() would return
        // before it is written.
        m_writing = true;
        const bool failedBefore = m_failure.has_value();
        lock.unlock();
        // After a failure batches are still taken but dropped, so the queue empties and finish()
        // can return.
        const Status written = failedBefore ? Status() : write(lines);
        lock.lock();
        m_writing = false;
        if (!written.ok())
            m_failure = written.error();
        m_changed.notify_all();
    }
}

Status RunLogWriter::write(const QStringList& lines)
{
    if (m_rewritten)
        return m_appender.appendLines(lines);
    m_rewritten = true;
    if (const Status status = m_rewrite(lines); !status.ok())
        return status;
    return m_appender.open(m_path);
}
