#pragma once

#include "platform/OverwriteAnswer.h"

#include <QString>

#include <optional>

// The facts of an overwrite question, so the one asked can decide: the size
// and modification time (seconds since the epoch) of the file there and of
// the file that would replace it.
struct OverwriteFiles {
    struct File {
        qint64 size = 0;
        qint64 modifiedSeconds = 0;
    };
    // None when the file there could not be looked at.
    std::optional<File> there;
    File replacement;
};

// What the engine needs of whoever shows a run: the window or the terminal.
// Everything else it does on the file system, so it runs and is tested without
// any window. Calls may come from the run's threads, one at a time.
class CopyHost {
public:
    virtual ~CopyHost() = default;

    // What the run is doing, which a window tells in its status line.
    enum class Stage {
        // Looking at the entries and deciding, between the copies.
        Checking,
        Copying,
        // With /V, while the walk waits for copies to be read back.
        Verifying,
    };
    virtual void setStage(Stage stage) = 0;
    // The run's log lines, in their order.
    virtual void appendLogLine(const QString& line) = 0;
    // Asks whether an existing target is to be overwritten. Cancel is No to
    // the engine: the host cancels the run.
    virtual OverwriteAnswer confirmOverwrite(const QString& question, const OverwriteFiles& files) = 0;
    // Waits until every line given so far is in the log's file on the disk,
    // so that what they name may be done even if the run is killed then;
    // false when they could not be kept so. A host without such a file has
    // nothing to wait for.
    virtual bool keepOnRecord() { return true; }
};
