#pragma once

#include "engine/CopyOptions.h"
#include "run/BackgroundTask.h"
#include "run/PreviewTotals.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The preview of a run as a BackgroundTask, as the window and the terminal
// show it: a row for each file the run would copy, in the run's order, then
// one for each thing /P would remove, with the sums and what to warn of.
class PreviewTask : public BackgroundTask {
public:
    struct Row {
        // "new", "replaces", "would ask", "replaces, old to history"; for
        // what goes "removes" or "to history".
        QString kind;
        qint64 size = 0;
        QByteArray target;
    };
    struct List {
        QList<Row> rows;
        // The run's failure lines for what the list lacks: "Folder skipped",
        // "Copy failed" for names the target's disk cannot hold.
        QStringList problems;
        // The run's "Link skipped" lines, which are no failures.
        QStringList skippedLinks;
        // /P: the run's "Nothing removed" line when a guard would stop the removal.
        QString removalRefused;
        // The target lies inside the source: the run would refuse to start.
        bool refused = false;
        PreviewTotals totals;
    };

    // What a run with options would copy, found until the preview has ended,
    // whole or stopped; with answerYes the overwrite question is taken as
    // answered Yes. then, on the task's thread once the list is made: work
    // on it that would hold up the window.
    List run(const CopyOptions& options, bool answerYes = false, const std::function<void(const List&)>& then = {});
};
