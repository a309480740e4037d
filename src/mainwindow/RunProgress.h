#pragma once

#include "RunCounts.h"

#include <QDateTime>
#include <QString>

#include <deque>

// What the progress dialog says about a run, from the engine's counts read
// at the window's pace: files and bytes copied, the rate over the last few
// seconds and the time since the start; and the folder being walked.
class RunProgress {
public:
    // The span the rate is measured over.
    static constexpr qint64 RateSpanMs = 3000;

    // "512 B", "1.5 KB", "12.0 MB", "3.2 GB": binary units, one decimal from KB on.
    static QString sizeText(quint64 bytes);
    // "0:05", "12:34", "1:02:03".
    static QString elapsedText(qint64 msecs);

    void start(const QDateTime& now);
    void update(const QDateTime& now, const RunCounts::Snapshot& counts);

    qint64 elapsedMs() const { return m_nowMs; }
    // Bytes a second over the last RateSpanMs; 0 before any time has passed.
    quint64 rate() const;

    // "12 files copied, 3.4 MB, 1.1 MB/s, 0:05"
    QString countsText() const;
    // "12 files copied, 3.4 MB in 0:05": the whole run, without the rate of its last seconds.
    QString summaryText() const;
    // The folder the walk is in, as a window shows a path.
    QString folderText() const;

private:
    struct Sample {
        qint64 atMs;
        quint64 bytes;
    };

    QString filesText() const;

    QDateTime m_start;
    qint64 m_nowMs = 0;
    RunCounts::Snapshot m_counts;
    // Oldest first; the first one is the newest at least RateSpanMs old, or the start.
    std::deque<Sample> m_samples;
};
