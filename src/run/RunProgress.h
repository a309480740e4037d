#pragma once

#include "engine/RunCounts.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <deque>

// What the progress dialog says about a run, from the engine's counts read
// at the window's pace: files and bytes copied, the rate over the last few
// seconds and the time since the start; and the folder being walked.
class RunProgress {
public:
    // The span the rate is measured over.
    static constexpr qint64 RateSpanMs = 3000;

    // "512 B", "1.5 KiB", "12.0 MiB", "3.2 GiB": binary units with their
    // names, one decimal from KiB on. The one size text of the window and the
    // terminal, which gives the C locale so scripts read the same everywhere.
    static QString sizeText(quint64 bytes, const QLocale& locale = QLocale());
    // "0:05", "12:34", "1:02:03".
    static QString elapsedText(qint64 msecs);

    void start(const QDateTime& now);
    void update(const QDateTime& now, const RunCounts::Snapshot& counts);

    qint64 elapsedMs() const { return m_nowMs; }
    // Bytes a second over the last RateSpanMs, written and (with /V) read
    // back alike; 0 before any time has passed.
    quint64 rate() const;
    // With /V: copies were read back in the last VerifyingHoldMs, and none was
    // written since.
    bool verifying() const;
    static constexpr qint64 VerifyingHoldMs = 1000;

    // "12 files copied, 3.4 MiB, 1.1 MiB/s, 0:05"
    QString countsText() const;
    // "12 files copied, 3.4 MiB in 0:05": the whole run, without the rate of its last seconds.
    QString summaryText() const;
    // The folder the walk is in, as a window shows a path; while verifying()
    // "Verifying the copies: 2.0 MiB read back".
    QString folderText() const;

private:
    struct Sample {
        qint64 atMs;
        // Written and read back.
        quint64 bytes;
    };

    QString filesText() const;

    QDateTime m_start;
    qint64 m_nowMs = 0;
    RunCounts::Snapshot m_counts;
    // Oldest first; the first one is the newest at least RateSpanMs old, or the start.
    std::deque<Sample> m_samples;
    // When the counts last grew; -1 before.
    qint64 m_copiedGrewMs = -1;
    qint64 m_verifiedGrewMs = -1;
};
