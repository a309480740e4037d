#pragma once

#include <atomic>

// What one run has found out about its target's file system, so that each
// copy does not ask again what the first one learned: over FUSE (exFAT and
// FAT sticks) every refused call is a round trip to the driver. Shared by the
// run's copying threads; each flag only ever goes from false to true.
struct DiskHabits {
    // No unnamed temporary files (O_TMPFILE).
    std::atomic<bool> noUnnamedFiles = false;
    // No rename that refuses to replace (RENAME_NOREPLACE).
    std::atomic<bool> noExclusiveRename = false;
    // No clones or in-kernel copies from the source's file system.
    std::atomic<bool> noClone = false;
    std::atomic<bool> noCopyRange = false;
    // A mode set on a copy is not what the disk then shows (exFAT, NTFS).
    std::atomic<bool> modesNotKept = false;
    // A renamed copy kept the time it was given (fusefat's do not).
    std::atomic<bool> renameKeepsTime = false;
};
