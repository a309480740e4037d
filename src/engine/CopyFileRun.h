#pragma once

// The state of one run of CopyFile, shared by the files that implement it.
#include "engine/CopyFile.h"
#include "engine/FilePlanner.h"

#include <QDateTime>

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
};
