#include "engine/CopyJob.h"

#include "platform/FileAttributes.h"
#include "platform/LinkCopy.h"

CopyOutcome runCopyJob(const CopyJob& job, const SingleFileCopy::CopyControl& control)
{
    if (job.asLink) {
        // A link stores no attributes: it has no archive bit to clear, and no write permission to take away.
        const auto copied = LinkCopy::copy(FileAt{*job.sourceFolder, job.source}, FileAt{*job.targetFolder, job.target},
                                           job.newTarget, job.verify);
        if (!copied.ok())
            return {copied.error(), false};
        return {std::nullopt, true, copied.value().size};
    }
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
