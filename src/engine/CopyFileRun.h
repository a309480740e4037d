#pragma once

#include "engine/CopyFile.h"
#include "engine/FilePlanner.h"
#include "engine/FirstLook.h"

#include <QDateTime>

// The state of one run of CopyFile, shared by the files that implement it:
// made when the run begins, dropped when it ends, never reset. It owns the
// stages the run starts beside its walk (the first look, the copy workers and
// the read-back of verified copies); its members end in reverse order, the
// copies first, so no stage outlives what it reads.
//
// A run's cancel (its stop token), written here once for every stage:
// - The walk copies no further file. It winds up as a walk without yields
//   would: each later folder still gets its target folder, and one whose
//   file pass meets a file is left there, before its subfolders.
// - A question being asked is answered No; none is asked after.
// - Copies already handed to the workers are finished; a large one stops
//   within a chunk and leaves its target as it was. Verified copies not yet
//   read back are dropped with their temporary files. Each copy stopped or
//   left is logged "Not copied: PATH (the run was cancelled)".
// - The log writes every line of what was done before the cancel, in order,
//   then the cancel line; lines of copies still in flight follow as they end.
// - Nothing is removed (/P) nor pruned (/J); the hashes of copies made are
//   kept (the sum file); the first look stops; a sweep that was stopped
//   leaves the run's mark for the next run; the target's lock is let go.
struct CopyFile::Run {
    Run(CopyFile& engine, const QByteArray& source, const QString& toPath, const CopyOptions& runOptions,
        OrderedLog& runLog, std::stop_token runStop);

    const CopyOptions& options;
    OrderedLog& log;
    const std::stop_token stop;
    const QDateTime start;
    // The run's target folder, ending in "/".
    const QByteArray targetFolder;
    // What the target's disk holds.
    const TargetNames names;
    const FileRules rules;
    const NamePattern pattern;
    // The run's target folders: made when missing, folders above the top
    // one private when the top source folder is, else as the umask says.
    TargetFolders folders;
    // /J: where the replaced targets go.
    std::optional<History> history;
    // /P: what the target holds and the source does not.
    std::optional<Mirror> mirror;
    // What becomes of each file entry, decided as the preview decides it.
    FilePlanner planner{rules, names, mirror, folders};
    // The answer "Yes to All" or "No to All" gave for the run's later questions.
    std::optional<bool> answerForAll;
    // The top target folder, for the flush at the end.
    SharedFolder topTarget;
    // Held from the top target folder's opening to the run's end; Busy when another run holds it.
    TargetLock targetLock;
    // A killed run left its RunMark: every target folder is opened and swept.
    bool sweep = false;
    // This run has set its RunMark (or tried to).
    bool marked = false;
    // /M: the files of further names whose bit the run cleared.
    ClearedArchiveBits clearedBits;
    // The source folders that are mount points of disks not mounted tonight.
    const SourceMounts mounts;
    // Last: its copies end before the rest of the run's state goes.
    RunCopies copies;
    // The whole the progress is told against, counted beside the walk and its
    // copies; not where the copies change the folders to come. It ends first.
    std::optional<FirstLook> look;
};
