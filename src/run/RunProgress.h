#pragma once

#include "engine/RunCounts.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <deque>
#include <optional>

// What the progress dialog says about a run, from the engine's counts read
// at the window's pace: files and bytes copied, the rate over the last few
// seconds and the time the run has taken, without the time an overwrite
// question waited for its answer; how far it is through the whole the first
// look found, and the time left; the folder being walked, or a large file's
// own progress; and what the run is doing, for the status line.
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
    // The run waits for an answer from now, and no longer.
    void pause(const QDateTime& now);
    void resume(const QDateTime& now);

    // The counts as last read.
    const RunCounts::Snapshot& counts() const { return m_counts; }
    // The run's time, without its pauses.
    qint64 elapsedMs() const { return m_nowMs; }
    // The time since the start, pauses and all.
    qint64 wallMs() const { return m_wallMs; }
    // Bytes a second over the last RateSpanMs, written and (with /V) read
    // back alike; 0 before any time has passed.
    quint64 rate() const;
    // With /V: copies were read back in the last VerifyingHoldMs, and none was
    // written since.
    bool verifying() const;
    static constexpr qint64 VerifyingHoldMs = 1000;

    // "12 files copied, 3.4 MiB, 1.1 MiB/s"
    QString countsText() const;
    // "0:05 elapsed", and once known ", 2:10 left".
    QString timeText() const;
    // Of the whole, in percent, once the first look has found all of it.
    std::optional<int> percent() const;
    // The time left, once the whole is known and the run has gone on long enough to tell.
    std::optional<qint64> leftMs() const;
    // "37% of 3,310 files, 4.0 GiB"; while the first look goes on,
    // "1,204 of at least 3,310 files, 4.0 GiB". The whole is the files the
    // source's own tests let through: with /N each the target holds counts as done.
    QString wholeText() const;
    // What the run is doing: RunStatus's texts.
    QString statusText() const;
    // "12 files copied, 3.4 MiB in 0:05": the whole run, its questions' waits
    // too, without the rate of its last seconds.
    QString summaryText() const;
    // The folder the walk is in, as a window shows a path; while verifying()
    // "Verifying the copies: 2.0 MiB read back"; while a large file is
    // copied "/src/film.mkv: 120.0 MiB of 350.0 MiB".
    QString folderText() const;

private:
    struct Sample {
        qint64 atMs;
        // Written and read back.
        quint64 bytes;
        // Of the whole, done.
        quint64 done;
    };

    QString filesText() const;
    quint64 doneBytes() const;
    quint64 doneFiles() const;
    qint64 sinceStartMs(const QDateTime& now) const;

    QDateTime m_start;
    qint64 m_nowMs = 0;
    qint64 m_wallMs = 0;
    // The pauses before the current one, and when it began (-1: none goes on).
    qint64 m_pausedMs = 0;
    qint64 m_pausedAtMs = -1;
    RunCounts::Snapshot m_counts;
    // Oldest first; the first one is the newest at least RateSpanMs old, or the start.
    std::deque<Sample> m_samples;
    // When the counts last grew; -1 before.
    qint64 m_copiedGrewMs = -1;
    qint64 m_verifiedGrewMs = -1;
};
