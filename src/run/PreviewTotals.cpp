#include "run/PreviewTotals.h"

#include "engine/FolderPaths.h"
#include "log/LogPathText.h"
#include "run/RunProgress.h"

PreviewTotals PreviewTotals::of(const Preview::Result& result, const QString& toPath)
{
    PreviewTotals totals{qsizetype(result.files.size()), result.bytes(), FreeSpace::of(absoluteFolderPath(toPath))};
    for (const Preview::Result::Gone& gone : result.gone) {
        totals.goneFiles += gone.files;
        totals.goneBytes += gone.bytes;
    }
    totals.goneToHistory = result.goneToHistory;
    return totals;
}

namespace {

QString sizeText(qint64 bytes, PreviewTotals::Sizes sizes)
{
    return sizes == PreviewTotals::Sizes::Units ? RunProgress::sizeText(quint64(bytes))
                                                : QStringLiteral("%1 bytes").arg(bytes);
}

QString filesText(qint64 files)
{
    return QStringLiteral("%1 %2").arg(files).arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"));
}

} // namespace

QString PreviewTotals::text(Sizes sizes) const
{
    QString counted = filesText(files) + QStringLiteral(", ") + sizeText(bytes, sizes);
    if (goneFiles > 0)
        counted +=
            QStringLiteral("; %1 %2, %3")
                .arg(filesText(goneFiles), goneToHistory ? QStringLiteral("to history") : QStringLiteral("removed"),
                     sizeText(goneBytes, sizes));
    if (!free)
        return counted + QStringLiteral("; free space unknown");
    return counted +
           QStringLiteral("; %1 free on %2").arg(sizeText(free->bytes, sizes), LogLine::pathText(free->folder));
}

QString PreviewTotals::warning(Sizes sizes) const
{
    // Unknown free space gives no warning, nor does an exact fit, such as 100 bytes into 100. Past
    // this test free holds a value.
    if (!exceedsFreeSpace())
        return {};
    return QStringLiteral("The files to copy (%1) do not fit in the %2 free on %3.")
        .arg(sizeText(bytes, sizes), sizeText(free->bytes, sizes), LogLine::pathText(free->folder));
}
