#include "run/RunProgress.h"

#include "run/RunStatus.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

QString RunProgress::sizeText(quint64 bytes, const QLocale& locale)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    // The last unit is a ceiling: the loop stops there, so larger sizes show a larger number of
    // TiB.
    static const std::array<QString, 4> units{QStringLiteral("KiB"), QStringLiteral("MiB"), QStringLiteral("GiB"),
                                              QStringLiteral("TiB")};
    double value = double(bytes) / 1024;
    size_t unit = 0;
    // Rounded to one decimal first, so 1023.96 KiB reads "1.0 MiB", never "1024.0 KiB".
    while (unit + 1 < units.size() && std::round(value * 10) >= 1024 * 10) {
        value /= 1024;
        ++unit;
    }
    return locale.toString(value, 'f', 1) + QLatin1Char(' ') + units[unit];
}

QString RunProgress::elapsedText(qint64 msecs)
{
    // A negative time counts as 0. 3723000 ms gives 3723 s: 1 hour, 62 % 60 = 2 minutes and 3
    // seconds, and the minutes get two digits only because an hour stands before them.
    const qint64 seconds = std::max<qint64>(msecs, 0) / 1000;
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg(seconds / 60 % 60, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:").arg(hours) + minutesSeconds : minutesSeconds;
}

void RunProgress::start(const QDateTime& now)
{
    m_start = now;
    m_nowMs = 0;
    m_wallMs = 0;
    m_pausedMs = 0;
    m_pausedAtMs = -1;
    m_counts = {};
    m_samples.assign(1, {0, 0, 0});
    m_copiedGrewMs = -1;
    m_verifiedGrewMs = -1;
}

qint64 RunProgress::sinceStartMs(const QDateTime& now) const
{
    const qint64 wall = m_start.msecsTo(now);
    const qint64 pausing = m_pausedAtMs >= 0 ? std::max<qint64>(wall - m_pausedAtMs, 0) : 0;
    return wall - m_pausedMs - pausing;
}

void RunProgress::pause(const QDateTime& now)
{
    if (m_pausedAtMs < 0)
        m_pausedAtMs = m_start.msecsTo(now);
}

void RunProgress::resume(const QDateTime& now)
{
    if (m_pausedAtMs < 0)
        return;
    m_pausedMs += std::max<qint64>(m_start.msecsTo(now) - m_pausedAtMs, 0);
    m_pausedAtMs = -1;
}

void RunProgress::update(const QDateTime& now, const RunCounts::Snapshot& counts)
{
    // A clock set back never makes the time run backwards.
    m_nowMs = std::max(m_nowMs, sinceStartMs(now));
    m_wallMs = std::max(m_wallMs, m_start.msecsTo(now));
    if (counts.bytesCopied > m_counts.bytesCopied)
        m_copiedGrewMs = m_nowMs;
    if (counts.bytesVerified > m_counts.bytesVerified)
        m_verifiedGrewMs = m_nowMs;
    m_counts = counts;
    m_samples.push_back({m_nowMs, counts.bytesCopied + counts.bytesVerified, doneBytes()});
    while (m_samples.size() > 1 && m_samples[1].atMs <= m_nowMs - RateSpanMs)
        m_samples.pop_front();
}

quint64 RunProgress::rate() const
{
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    // Keeps the division from a zero span and the unsigned subtraction from wrapping when the
    // counts fell.
    if (last.atMs <= first.atMs || last.bytes < first.bytes)
        return 0;
    return (last.bytes - first.bytes) * 1000 / quint64(last.atMs - first.atMs);
}

// The last comparison is strict: an update that sees both counts grow gives them the same time,
// and that counts as copying.
bool RunProgress::verifying() const
{
    // Held for a while: the read-back hands on its bytes a chunk at a time.
    return m_verifiedGrewMs >= 0 && m_nowMs - m_verifiedGrewMs < VerifyingHoldMs && m_verifiedGrewMs > m_copiedGrewMs;
}

quint64 RunProgress::doneBytes() const
{
    // With /V a copy is half done once written, and done once read back.
    const quint64 copied =
        m_counts.readBack ? (m_counts.bytesCopied + m_counts.bytesVerified) / 2 : m_counts.bytesCopied;
    return copied + m_counts.bytesPassed;
}

quint64 RunProgress::doneFiles() const
{
    return m_counts.filesCopied + m_counts.filesPassed;
}

std::optional<int> RunProgress::percent() const
{
    if (!m_counts.wholeKnown)
        return std::nullopt;
    // A whole of empty files is told by its files.
    const auto share = [](quint64 done, quint64 whole) {
        return whole == 0 ? 100 : int(std::min(done, whole) * 100 / whole);
    };
    return m_counts.wholeBytes > 0 ? share(doneBytes(), m_counts.wholeBytes) : share(doneFiles(), m_counts.wholeFiles);
}

std::optional<qint64> RunProgress::leftMs() const
{
    const Sample& first = m_samples.front();
    const Sample& last = m_samples.back();
    // Told only from a rate over a whole span.
    if (!m_counts.wholeKnown || m_nowMs < RateSpanMs || last.atMs <= first.atMs || last.done <= first.done)
        return std::nullopt;
    const quint64 rate = (last.done - first.done) * 1000 / quint64(last.atMs - first.atMs);
    const quint64 done = std::min(doneBytes(), m_counts.wholeBytes);
    return rate == 0 ? std::nullopt : std::optional<qint64>(qint64((m_counts.wholeBytes - done) * 1000 / rate));
}

QString RunProgress::wholeText() const
{
    const QLocale locale;
    const QString files = m_counts.wholeFiles == 1 ? QStringLiteral("1 file")
                                                   : locale.toString(m_counts.wholeFiles) + QStringLiteral(" files");
    const QString whole = files + QStringLiteral(", ") + sizeText(m_counts.wholeBytes);
    if (const std::optional<int> share = percent())
        return QStringLiteral("%1% of %2").arg(*share).arg(whole);
    if (m_counts.wholeFiles == 0)
        return QStringLiteral("Counting the files to go through...");
    return QStringLiteral("%1 of at least %2").arg(locale.toString(std::min(doneFiles(), m_counts.wholeFiles)), whole);
}

QString RunProgress::statusText() const
{
    if (verifying())
        return RunStatus::Verifying;
    return m_counts.copiesStarted > m_counts.copiesEnded ? RunStatus::Copying : RunStatus::Checking;
}

QString RunProgress::filesText() const
{
    const QString count = QLocale().toString(m_counts.filesCopied);
    return m_counts.filesCopied == 1 ? QStringLiteral("1 file copied") : count + QStringLiteral(" files copied");
}

QString RunProgress::countsText() const
{
    // /N's files left as they were, once there are any.
    const QString unchanged = m_counts.filesUnchanged > 0
                                  ? QStringLiteral(", %1 unchanged").arg(QLocale().toString(m_counts.filesUnchanged))
                                  : QString();
    return QStringLiteral("%1%2, %3, %4/s")
        .arg(filesText(), unchanged, sizeText(m_counts.bytesCopied), sizeText(rate()));
}

QString RunProgress::timeText() const
{
    const std::optional<qint64> left = leftMs();
    return elapsedText(m_nowMs) + QStringLiteral(" elapsed") +
           (left ? QStringLiteral(", %1 left").arg(elapsedText(*left)) : QString());
}

QString RunProgress::summaryText() const
{
    return QStringLiteral("%1, %2 in %3").arg(filesText(), sizeText(m_counts.bytesCopied), elapsedText(m_wallMs));
}

QString RunProgress::folderText() const
{
    if (verifying())
        return QStringLiteral("Verifying the copies: %1 read back").arg(sizeText(m_counts.bytesVerified));
    if (!m_counts.largeFile.isEmpty())
        return QStringLiteral("%1: %2 of %3")
            .arg(QFile::decodeName(m_counts.largeFile), sizeText(m_counts.largeFileDone),
                 sizeText(m_counts.largeFileSize));
    return QFile::decodeName(m_counts.folder);
}
