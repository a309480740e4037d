#include "cli/ProgressText.h"

#include "log/LogPathText.h"
#include "run/RunProgress.h"

#include <QLocale>

namespace ProgressText {

namespace {

// "1 file", "2 files".
QString counted(qint64 count, const char* one, const char* many)
{
    return QString::number(count) + u' ' + QLatin1String(count == 1 ? one : many);
}

} // namespace

QString bytes(quint64 count)
{
    return RunProgress::sizeText(count, QLocale::c());
}

QString line(const RunProgress& progress, int width)
{
    const RunCounts::Snapshot& counts = progress.counts();
    // How far through the whole, once the first look has found some of it.
    QString whole;
    const QString found = counted(qint64(counts.wholeFiles), "file", "files") + QStringLiteral(" (") +
                          bytes(counts.wholeBytes) + QStringLiteral("), ");
    if (const std::optional<int> percent = progress.percent()) {
        whole = QStringLiteral("%1% of ").arg(*percent) + found;
        if (const std::optional<qint64> left = progress.leftMs())
            whole += RunProgress::elapsedText(*left) + QStringLiteral(" left, ");
    } else if (counts.wholeFiles > 0) {
        whole = QStringLiteral("of at least ") + found;
    }
    const QString verified =
        counts.bytesVerified > 0 ? bytes(counts.bytesVerified) + QStringLiteral(" verified, ") : QString();
    const QString figures = QStringLiteral("%1%2 checked, %3 copied, %4, %5%6/s, ")
                                .arg(whole)
                                .arg(counts.entriesChecked)
                                .arg(counts.filesCopied)
                                .arg(bytes(counts.bytesCopied), verified, bytes(progress.rate()));
    // A name is the file system's, not ours: its control characters are shown, never obeyed.
    const bool large = !counts.largeFile.isEmpty();
    QString place = LogLine::terminalText(large ? counts.largeFile : counts.folder);
    const QString tail =
        large ? QStringLiteral(": %1 of %2").arg(bytes(counts.largeFileDone), bytes(counts.largeFileSize)) : QString();
    const qsizetype room = width - figures.size() - tail.size();
    if (place.size() > room)
        place = room > 3 ? QStringLiteral("...") + place.right(room - 3) : QString();
    return (figures + place + (place.isEmpty() ? QString() : tail)).left(width);
}

QString summary(const QString& layoutName, const RunCounts::Snapshot& counts, int skipped, int failures, bool cancelled)
{
    // Told only when /N left files: a run without it has none.
    QString tail = counts.filesUnchanged > 0 ? QStringLiteral(", %1 unchanged").arg(counts.filesUnchanged) : QString();
    // And /P's removals, once there are any.
    if (counts.filesRemoved > 0)
        tail += QStringLiteral(", %1 removed (%2)")
                    .arg(counted(counts.filesRemoved, "file", "files"), bytes(counts.bytesRemoved));
    return QStringLiteral("%1: %2 checked, %3 copied (%4)%5, %6 not overwritten, %7 failed%8")
        .arg(LogLine::terminalText(layoutName.toUtf8()))
        .arg(counted(counts.entriesChecked, "entry", "entries"))
        .arg(counted(counts.filesCopied, "file", "files"))
        .arg(bytes(counts.bytesCopied), tail)
        .arg(skipped)
        .arg(failures)
        .arg(cancelled ? QStringLiteral(", cancelled") : QString());
}

} // namespace ProgressText
