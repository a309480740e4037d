#include "run/PreviewTotals.h"

#include "engine/FolderPaths.h"
#include "log/LogPathText.h"

PreviewTotals PreviewTotals::of(const Preview::Result& result, const QString& toPath)
{
    return {qsizetype(result.files.size()), result.bytes(), FreeSpace::of(absoluteFolderPath(toPath))};
}

QString PreviewTotals::text() const
{
    const QString counted = QStringLiteral("%1 %2, %3 bytes")
                                .arg(files)
                                .arg(files == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                                .arg(bytes);
    if (!free)
        return counted + QStringLiteral("; free space unknown");
    return counted + QStringLiteral("; %1 bytes free on %2").arg(free->bytes).arg(LogLine::pathText(free->folder));
}

QString PreviewTotals::warning() const
{
    if (!exceedsFreeSpace())
        return {};
    return QStringLiteral("The files to copy (%1 bytes) do not fit in the %2 bytes free on %3.")
        .arg(bytes)
        .arg(free->bytes)
        .arg(LogLine::pathText(free->folder));
}
