#include "engine/CopyJob.h"

#include "engine/ClearedArchiveBits.h"

#include "platform/FileAttributes.h"
#include "platform/LinkCopy.h"

namespace {

bool readOnlyTarget(const CopyJob& job)
{
    return job.keepReadOnly && (job.attributes & ReadOnlyAttribute);
}

} // namespace

CopyOutcome runCopyJob(const CopyJob& job, const SingleFileCopy::CopyControl& control)
{
    if (job.asLink) {
        // A link stores no attributes: it has no archive bit to clear, and no write permission to take away.
        const auto copied = LinkCopy::copy(FileAt{*job.sourceFolder, job.source}, FileAt{*job.targetFolder, job.target},
                                           job.newTarget, job.verify);
        if (!copied.ok())
            return CopyOutcome::failed(copied.error());
        CopyOutcome outcome;
        outcome.size = copied.value().size;
        return outcome;
    }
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
        return CopyOutcome::failed(copied.error());
    const SingleFileCopy::CopiedContent& content = copied.value();
    CopyOutcome outcome;
    outcome.size = content.size;
    outcome.hashUnrecorded = job.verify && !content.hashRecorded;
    outcome.unrecordedHash = content.unrecordedHash;
    outcome.copyModified = content.copyModified;
    outcome.notKept = content.notKept;
    outcome.keptInHistory = content.oldKeptAt;
    // The stamp holds the time of the content that was copied, so an edit
    // made since the copy still counts as a change.
    if (job.clearArchive) {
        if (job.clearedBits)
            job.clearedBits->add(job.device, job.inode);
        if (!FileAttributes::set(job.source, job.attributes & ~ArchiveAttribute, content.modified).ok())
            outcome.stepsDone = false;
    }
    return outcome;
}
