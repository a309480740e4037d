#include "engine/CopyJob.h"

#include "platform/FileAttributes.h"

namespace {

bool readOnlyTarget(const CopyJob& job)
{
    return job.keepReadOnly && (job.attributes & ReadOnlyAttribute);
}

} // namespace

CopyOutcome runCopyJob(const CopyJob& job, const SingleFileCopy::CopyControl& control)
{
    return completeCopyJob(job, SingleFileCopy::copy(FileAt{*job.sourceFolder, job.source},
                                                     FileAt{*job.targetFolder, job.target}, job.newTarget,
                                                     readOnlyTarget(job), control));
}

Result<std::unique_ptr<SingleFileCopy::PendingCopy>> writeCopyJob(const CopyJob& job,
                                                                  const SingleFileCopy::CopyControl& control)
{
    return SingleFileCopy::copyToTemporary(FileAt{*job.sourceFolder, job.source}, FileAt{*job.targetFolder, job.target},
                                           job.newTarget, readOnlyTarget(job), control);
}

CopyOutcome completeCopyJob(const CopyJob& job, const Result<SingleFileCopy::CopiedContent>& copied)
{
    if (!copied.ok())
        return {copied.error(), false};
    const bool hashUnrecorded = job.verify && !copied.value().hashRecorded;
    // The stamp holds the time of the content that was copied, so an edit
    // made since the copy still counts as a change.
    if (job.clearArchive &&
        !FileAttributes::set(job.source, job.attributes & ~ArchiveAttribute, copied.value().modified).ok())
        return {std::nullopt, false, copied.value().size, hashUnrecorded};
    return {std::nullopt, true, copied.value().size, hashUnrecorded};
}
