#pragma once

#include "engine/TargetCheck.h"
#include "engine/TargetRepair.h"
#include "run/BackgroundTask.h"

#include <QStringList>

class Clock;

// A check of a target, and the repair of what it found, as a BackgroundTask,
// with the texts the window and the terminal show of them. Used by the
// window and by the command line alike.
class TargetCheckTask : public BackgroundTask {
public:
    using Result = TargetCheck::Result;
    using Repaired = TargetRepair::Result;

    // Checks folder (and with subfolders the folders below it) until the
    // check has ended, whole or stopped.
    Result run(const QString& folder, bool subfolders);
    // The damaged copies a check found under target copied again from source (TargetRepair).
    Repaired repair(const QString& source, const QString& target, const QList<QByteArray>& damaged);

    // After a check that found files but not one hash to check: which copies
    // carry one. Empty otherwise.
    static QString noHashHint(const Result& result);
    // "Checked N files: F failed, ...".
    static QString summary(const Result& result) { return TargetCheck::summary(result); }
    // "Check failed: PATH (...)", with the path as escaped by the caller.
    static QString failedLine(const QString& pathText) { return TargetCheck::failedLine(pathText); }
    // "2 copies copied again, 1 not (...)".
    static QString summary(const Repaired& repaired) { return TargetRepair::summary(repaired); }
    // The check, and its repair when there was one, in the log's form of a run.
    static QStringList logLines(const Result& result, const Clock& clock, bool logHasLines,
                                const Repaired* repaired = nullptr)
    {
        return TargetCheck::logLines(result, clock, logHasLines, repaired ? repaired->lines : QStringList());
    }
};
