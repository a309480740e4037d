#pragma once

#include "platform/FileError.h"
#include "platform/TextFile.h"

#include <QByteArray>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// A run's lines on their way to "Log.dat", written on a thread of their own:
// each batch reaches the file as it comes, so a run that is killed leaves the
// lines of what it did, and neither the run nor its window waits for a disk
// busy with the copies' write-back. The data is flushed to the disk only when
// the run ends (finish).
class RunLogWriter {
public:
    // Writes the file anew with the first batch; later batches are appended
    // to path.
    using Rewrite = std::function<Status(const QStringList& firstLines)>;
    RunLogWriter(QByteArray path, Rewrite rewrite);
    // Writes what was given first.
    ~RunLogWriter();
    RunLogWriter(const RunLogWriter&) = delete;
    RunLogWriter& operator=(const RunLogWriter&) = delete;

    void add(const QStringList& lines);
    // Waits until every line given is written, then flushes the file to the
    // disk. The first failure of the writer, if any: lines after it are lost.
    Status finish();

private:
    void work(std::stop_token stop);
    Status write(const QStringList& lines);

    const QByteArray m_path;
    const Rewrite m_rewrite;
    // Only the writer's thread uses these two until finish().
    bool m_rewritten = false;
    TextFileAppender m_appender;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::deque<QStringList> m_batches;
    bool m_writing = false;
    std::optional<FileError> m_failure;
    // Last, so it stops before the rest goes.
    std::jthread m_thread;
};
