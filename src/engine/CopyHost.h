#pragma once

#include <QString>

// What the engine needs of the window that runs it. Everything else it does
// on the file system, so it runs and is tested without any window. The engine
// makes every call from the thread that called CopyTree, in the walk's order.
class CopyHost {
public:
    virtual ~CopyHost() = default;

    virtual void setStatusText(const QString& text) = 0;
    virtual void appendLogLine(const QString& line) = 0;
    virtual qsizetype logLineCount() const = 0;
    // The main window's Log button and the log window's Clear List button.
    virtual void setLogButtonEnabled(bool enabled) = 0;
    virtual void setClearButtonEnabled(bool enabled) = 0;
    // Asks whether an existing target is to be overwritten; true for Yes.
    virtual bool confirmOverwrite(const QString& question) = 0;
    // Lets the event loop run once (painting, the Cancel button, timers), for
    // a host that runs the engine on the window's own thread.
    virtual void yield() = 0;
};
