#pragma once

#include "platform/FileError.h"
#include "platform/OpenFolder.h"
#include "platform/SingleFileCopy.h"

#include <QByteArray>

#include <memory>
#include <optional>

class ClearedArchiveBits;
class History;

// One file's copy with the steps that follow it once it succeeded.
struct CopyJob {
    // The files' whole paths, in the folders held open below.
    QByteArray source;
    QByteArray target;
    SharedFolder sourceFolder;
    SharedFolder targetFolder;
    // The source's attributes as the walk read them.
    int attributes = 0;
    // /M: clear the source's archive bit.
    bool clearArchive = false;
    // /K: a read-only source gives a read-only target.
    bool keepReadOnly = false;
    // The target was found missing: the copy must not replace a file that appears there.
    bool newTarget = false;
    // /V: the copy is read back and compared before it takes the target's place.
    bool verify = false;
    // /B: the source is a symbolic link, copied as a link.
    bool asLink = false;
    // The source file's identity, as listed.
    quint64 device = 0;
    quint64 inode = 0;
    // /J: where the target it replaces goes once the copy is whole; none without /J.
    History* history = nullptr;
    // /M, for a file with further names: where its clear is told first.
    ClearedArchiveBits* clearedBits = nullptr;
    // The source's size as listed.
    qint64 size = 0;
};

struct CopyOutcome {
    // Set when the copy itself failed or was stopped.
    std::optional<FileError> copyError;
    // False when the copy succeeded but a step after it did not.
    bool stepsDone = true;
    // The bytes copied.
    qint64 size = 0;
    // A verified copy whose file system took no record of its hash: the
    // hash and the copy's time, for the record kept beside the copies.
    bool hashUnrecorded = false;
    QByteArray unrecordedHash;
    struct timespec copyModified {};
    // What the target's file system did not keep (SingleFileCopy::NotKept).
    int notKept = 0;
    // /J: where the target the copy replaced went; empty when none was there.
    QByteArray keptInHistory;

    bool stopped() const { return copyError && copyError->number == FileErrorNumber::UserInterrupt; }
    static CopyOutcome failed(FileError error)
    {
        CopyOutcome outcome;
        outcome.copyError = std::move(error);
        outcome.stepsDone = false;
        return outcome;
    }
};

// Does a job on the calling thread.
CopyOutcome runCopyJob(const CopyJob& job, const SingleFileCopy::CopyControl& control);
// The first half of a job: its copy written to a temporary file (see SingleFileCopy::copyToTemporary).
Result<std::unique_ptr<SingleFileCopy::PendingCopy>> writeCopyJob(const CopyJob& job,
                                                                  const SingleFileCopy::CopyControl& control);
// The steps after the copy, given what the copy came to.
CopyOutcome completeCopyJob(const CopyJob& job, const Result<SingleFileCopy::CopiedContent>& copied);
