/*
 * Turns successive snapshots of a run's counters into the texts shown for that run. start() must
 * come first: it sets the origin of time and the one sample that rate() needs, since rate() reads
 * both ends of the queue without testing for an empty one. Each update() then keeps the newest
 * snapshot, notes when either byte count grew and trims the queue. The texts read only this state,
 * so they describe the moment of the last update(), not of the call.
 */
#include "run/RunProgress.h"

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
    m_counts = {};
    m_samples.assign(1, {0, 0});
    m_copiedGrewMs = -1;
    m_verifiedGrewMs = -1;
}

void RunProgress::update(const QDateTime& now, const RunCounts::Snapshot& counts)
{
    // A clock set back never makes the time run backwards.
    m_nowMs = std::max(m_nowMs, m_start.msecsTo(now));
    if (counts.bytesCopied > m_counts.bytesCopied)
        m_copiedGrewMs = m_nowMs;
    if (counts.bytesVerified > m_counts.bytesVerified)
        m_verifiedGrewMs = m_nowMs;
    m_counts = counts;
    m_samples.push_back({m_nowMs, counts.bytesCopied + counts.bytesVerified});
    // The front goes only when the sample after it is old enough to be the base itself. With
    // samples at 0, 1000, 2000 and 5000 ms and now at 5000, the first two go and the rate spans
    // 2000 to 5000.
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
    return QStringLiteral("%1%2, %3, %4/s, %5")
        .arg(filesText(), unchanged, sizeText(m_counts.bytesCopied), sizeText(rate()), elapsedText(m_nowMs));
}

QString RunProgress::summaryText() const
{
    return QStringLiteral("%1, %2 in %3").arg(filesText(), sizeText(m_counts.bytesCopied), elapsedText(m_nowMs));
}

QString RunProgress::folderText() const
{
    if (verifying())
        return QStringLiteral("Verifying the copies: %1 read back").arg(sizeText(m_counts.bytesVerified));
    return QFile::decodeName(m_counts.folder);
}
