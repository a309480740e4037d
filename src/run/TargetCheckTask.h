#pragma once

#include "engine/TargetCheck.h"
#include "run/BackgroundTask.h"

// A check of a target as a BackgroundTask. Used by the window and by the
// command line alike.
class TargetCheckTask : public BackgroundTask {
public:
    // Checks folder (and with subfolders the folders below it) until the
    // check has ended, whole or stopped.
    TargetCheck::Result run(const QString& folder, bool subfolders);

    // After a check that found files but not one hash to check: which copies
    // carry one. Empty otherwise.
    static QString noHashHint(const TargetCheck::Result& result);
};
