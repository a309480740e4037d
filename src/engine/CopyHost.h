#pragma once

#include "platform/OverwriteAnswer.h"

#include <QString>

// What the engine needs of whoever shows a run: the window or the terminal.
// Everything else it does on the file system, so it runs and is tested without
// any window. Calls may come from the run's threads, one at a time.
class CopyHost {
public:
    virtual ~CopyHost() = default;

    // The run's phase, as the main window's status label says it.
    virtual void setStatusText(const QString& text) = 0;
    // The run's log lines, in their order.
    virtual void appendLogLine(const QString& line) = 0;
    // Asks whether an existing target is to be overwritten. Cancel is No to
    // the engine: the host cancels the run.
    virtual OverwriteAnswer confirmOverwrite(const QString& question) = 0;
};
