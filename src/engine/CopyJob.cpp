#include "engine/CopyJob.h"

#include "platform/FileAttributes.h"

CopyOutcome runCopyJob(const CopyJob& job, const SingleFileCopy::CopyControl& control)
{
    const auto copied =
        SingleFileCopy::copy(FileAt{*job.sourceFolder, job.source}, FileAt{*job.targetFolder, job.target},
                             job.newTarget, job.keepReadOnly && (job.attributes & ReadOnlyAttribute), control);
    if (!copied.ok())
        return {copied.error(), false};
    // The stamp holds the time of the content that was copied, so an edit
    // made since the copy still counts as a change.
    if (job.clearArchive &&
        !FileAttributes::set(job.source, job.attributes & ~ArchiveAttribute, copied.value().modified).ok())
        return {std::nullopt, false, copied.value().size};
    return {std::nullopt, true, copied.value().size};
}
