/*
 * Takes a preview's totals once, with the free space found at that moment, and words them from
 * those stored numbers. One size format serves a whole text, so the bytes to copy and the bytes
 * free can be compared.
 */
#include "run/PreviewTotals.h"

#include "engine/FolderPaths.h"
#include "log/LogPathText.h"
#include "run/RunProgress.h"

PreviewTotals PreviewTotals::of(const Preview::Result& result, const QString& toPath)
{
    // The values follow the fields' order of declaration: files, bytes, free.
    return {qsizetype(result.files.size()), result.bytes(), FreeSpace::of(absoluteFolderPath(toPath))};
}

namespace {

QString sizeText(qint64 bytes, PreviewTotals::Sizes sizes)
{
    return sizes == PreviewTotals::Sizes::Units ? RunProgress::sizeText(quint64(bytes))
                                                : QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

QString PreviewTotals::text(Sizes sizes) const
{
    const QString counted = QStringLiteral("%1 %2, %3")
                                .arg(files)
                                .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                                .arg(sizeText(bytes, sizes));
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
