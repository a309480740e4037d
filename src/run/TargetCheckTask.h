#pragma once

#include "engine/TargetCheck.h"
#include "engine/TargetRepair.h"
#include "run/BackgroundTask.h"

// A check of a target, and the repair of what it found, as a BackgroundTask. Used by the window and by the
// command line alike.
class TargetCheckTask : public BackgroundTask {
public:
    // Checks folder (and with subfolders the folders below it) until the
    // check has ended, whole or stopped.
    TargetCheck::Result run(const QString& folder, bool subfolders);
    // The damaged copies a check found under target copied again from source (TargetRepair).
    TargetRepair::Result repair(const QString& source, const QString& target, const QList<QByteArray>& damaged);

    // After a check that found files but not one hash to check: which copies
    // carry one. Empty otherwise.
    static QString noHashHint(const TargetCheck::Result& result);
};
