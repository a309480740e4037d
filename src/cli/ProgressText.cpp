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

QString line(const RunCounts::Snapshot& counts, quint64 rate, int width)
{
    const QString verified =
        counts.bytesVerified > 0 ? bytes(counts.bytesVerified) + QStringLiteral(" verified, ") : QString();
    const QString figures = QStringLiteral("%1 checked, %2 copied, %3, %4%5/s, ")
                                .arg(counts.entriesChecked)
                                .arg(counts.filesCopied)
                                .arg(bytes(counts.bytesCopied), verified, bytes(rate));
    // A name is the file system's, not ours: its control characters are shown, never obeyed.
    QString folder = LogLine::terminalText(counts.folder);
    const qsizetype room = width - figures.size();
    if (folder.size() > room)
        folder = room > 3 ? QStringLiteral("...") + folder.right(room - 3) : QString();
    return (figures + folder).left(width);
}

QString summary(const QString& layoutName, const RunCounts::Snapshot& counts, int skipped, int failures, bool cancelled)
{
    // Told only when /N left files: a run without it has none.
    const QString unchanged =
        counts.filesUnchanged > 0 ? QStringLiteral(", %1 unchanged").arg(counts.filesUnchanged) : QString();
    return QStringLiteral("%1: %2 checked, %3 copied (%4)%5, %6 not overwritten, %7 failed%8")
        .arg(LogLine::terminalText(layoutName.toUtf8()))
        .arg(counted(counts.entriesChecked, "entry", "entries"))
        .arg(counted(counts.filesCopied, "file", "files"))
        .arg(bytes(counts.bytesCopied), unchanged)
        .arg(skipped)
        .arg(failures)
        .arg(cancelled ? QStringLiteral(", cancelled") : QString());
}

} // namespace ProgressText
