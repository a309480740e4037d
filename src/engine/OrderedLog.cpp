#include "engine/OrderedLog.h"

#include "engine/CopyHost.h"
#include "engine/RunCounts.h"
#include "log/LogLine.h"
#include "log/LogLineKind.h"

#include <functional>

OrderedLog::OrderedLog(CopyHost& host, RunCounts& counts, const Clock& clock, bool logHoldsLines, std::stop_token stop)
    : m_host(host)
    , m_counts(counts)
    , m_clock(clock)
    , m_logHoldsLines(logHoldsLines)
{
    m_onStop.emplace(std::move(stop), std::function<void()>([this] { writeCancelLine(); }));
}

OrderedLog::~OrderedLog()
{
    // Waits for a cancel line being written from another thread.
    m_onStop.reset();
}

void OrderedLog::append(Line line)
{
    const std::lock_guard lock(m_mutex);
    noteStart();
    if (m_waiting.empty() || m_cancelled) {
        write(line);
        return;
    }
    m_waiting.push_back({std::move(line), true});
    m_waitingCount.store(m_waiting.size(), std::memory_order_release);
}

OrderedLog::Place OrderedLog::reserve()
{
    const std::lock_guard lock(m_mutex);
    noteStart();
    m_waiting.push_back({});
    m_waitingCount.store(m_waiting.size(), std::memory_order_release);
    return m_firstPlace + m_waiting.size() - 1;
}

void OrderedLog::fill(Place place, std::optional<Line> line, std::optional<Line> first)
{
    const std::lock_guard lock(m_mutex);
    Entry& entry = m_waiting.at(size_t(place - m_firstPlace));
    entry.first = std::move(first);
    entry.line = std::move(line);
    entry.filled = true;
    writeDue();
}

void OrderedLog::waitUntilWaiting(size_t maxWaiting)
{
    // The walk asks after every file and mostly finds room: then it takes no
    // lock that the copies' threads need.
    if (m_waitingCount.load(std::memory_order_acquire) <= maxWaiting)
        return;
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [&] { return m_cancelled || m_waiting.size() <= maxWaiting; });
}

size_t OrderedLog::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

void OrderedLog::finish()
{
    const std::lock_guard lock(m_mutex);
    if (m_logHoldsLines)
        m_host.appendLogLine(LogLine::doneLine(m_clock));
    m_finished = true;
}

int OrderedLog::failures() const
{
    return int(m_counts.failures());
}

void OrderedLog::writeDue()
{
    // Before the cancel, a place not filled holds up the lines after it; after
    // it, the places still open are copies that were in flight, each written when done.
    for (Entry& entry : m_waiting) {
        if (!entry.filled && !m_cancelled)
            break;
        if (entry.first) {
            write(*entry.first);
            entry.first.reset();
        }
        if (entry.line) {
            write(*entry.line);
            entry.line.reset();
        }
    }
    // Only the front goes, so the places' numbers stay valid.
    const size_t before = m_waiting.size();
    while (!m_waiting.empty() && m_waiting.front().filled) {
        m_waiting.pop_front();
        ++m_firstPlace;
    }
    if (m_waiting.size() != before) {
        m_waitingCount.store(m_waiting.size(), std::memory_order_release);
        m_written.notify_all();
    }
}

void OrderedLog::noteStart()
{
    // The header tells when the run began to log, not when its first copy was done.
    if (!m_header)
        m_header = LogLine::runHeader(m_clock);
}

void OrderedLog::write(const Line& line)
{
    // Whatever a run writes first, its header comes before it.
    if (!m_headerWritten) {
        noteStart();
        if (m_logHoldsLines)
            m_host.appendLogLine(QString());
        m_host.appendLogLine(*m_header);
        m_headerWritten = true;
        m_logHoldsLines = true;
    }
    m_host.appendLogLine(line.text);
    if (LogLine::isFailure(line.text))
        m_counts.failed();
}

void OrderedLog::writeCancelLine()
{
    const std::lock_guard lock(m_mutex);
    if (m_finished || m_cancelled)
        return;
    m_cancelled = true;
    m_written.notify_all();
    writeDue();
    const QString cancelLine = LogLine::cancelLine(m_clock);
    // A run that has logged nothing and has no copy in flight gets no header
    // for its cancel line alone.
    if (!m_headerWritten && m_waiting.empty()) {
        m_host.appendLogLine(cancelLine);
        // Nor does a line that still comes after it.
        m_headerWritten = m_logHoldsLines = true;
        return;
    }
    write({cancelLine});
}
