#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

class Clock;
class CopyHost;
class RunCounts;

// The one place that orders a run's log lines. The walk gives its lines and
// takes a place for each copy in walk order; a copy's line fills its place
// when the copy is done, from whichever thread did it. Lines reach the host
// in walk order, with the run header before the first and the done line
// after the last. When the run's stop is requested, the lines of everything
// already done are written at once, then the cancel line; after it come only
// the lines of copies that were in flight, as each finishes. Thread-safe.
class OrderedLog {
public:
    using Place = quint64;
    // Whether it tells of a failure is its kind's (LogLine::isFailure).
    struct Line {
        QString text;
    };

    // logHoldsLines: the log has lines from before the run, so the run's
    // header is set apart by an empty line. stop: the run's cancel.
    OrderedLog(CopyHost& host, RunCounts& counts, const Clock& clock, bool logHoldsLines, std::stop_token stop);
    ~OrderedLog();
    OrderedLog(const OrderedLog&) = delete;
    OrderedLog& operator=(const OrderedLog&) = delete;

    // A line of the walk, after the lines of the copies before it.
    void append(Line line);
    // A place for a copy's line, after everything given so far.
    Place reserve();
    // Fills a place: the copy's line, or none when it is to log nothing;
    // first, when given, comes just before it.
    void fill(Place place, std::optional<Line> line, std::optional<Line> first = std::nullopt);
    // Waits until at most maxWaiting places and lines are not written yet,
    // or the run is stopped: after the cancel line nothing waits for a place.
    void waitUntilWaiting(size_t maxWaiting);
    // The places and lines not written yet.
    size_t waiting() const;
    // The run is over: the done line, when the log holds any line.
    void finish();

    // The failure lines written.
    int failures() const;

private:
    struct Entry {
        std::optional<Line> line;
        bool filled = false;
        // Written just before line.
        std::optional<Line> first = std::nullopt;
    };

    // With m_mutex held.
    void noteStart();
    void writeDue();
    void write(const Line& line);
    void writeCancelLine();

    CopyHost& m_host;
    RunCounts& m_counts;
    const Clock& m_clock;

    mutable std::mutex m_mutex;
    std::condition_variable m_written;
    // Places and lines not written yet; the first has number m_firstPlace.
    std::deque<Entry> m_waiting;
    // Its size, read without the lock.
    std::atomic<size_t> m_waitingCount = 0;
    Place m_firstPlace = 0;
    bool m_logHoldsLines;
    std::optional<QString> m_header;
    bool m_headerWritten = false;
    bool m_cancelled = false;
    bool m_finished = false;
    // Last, so it is gone before the rest when the log goes.
    std::optional<std::stop_callback<std::function<void()>>> m_onStop;
};
