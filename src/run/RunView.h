#pragma once

#include "engine/CopyOptions.h"
#include "run/RunProgress.h"

#include <QString>

#include <optional>

// What a copy run asks of the window that runs it, and what it shows there.
// The run calls it on the window's thread only.
class RunView {
public:
    enum class RunState {
        Idle,
        // The progress dialog is up and the rest of the window disabled.
        Running,
        // As Running, with the dialog's Cancel button disabled while the engine winds up.
        Cancelling,
    };

    virtual ~RunView() = default;

    // The options as the window holds them when a run starts, or nothing when
    // the run must copy nothing (a date that cannot be read). Asked once the
    // run shows as running; it may show a message.
    virtual std::optional<CopyOptions> runOptions() = 0;
    virtual void showRunState(RunState state) = 0;
    virtual void showStatusText(const QString& text) = 0;
    // Whether the run can be cancelled now: from its start until it ends or is cancelled.
    virtual void showCancellable(bool cancellable) = 0;
    // The run has logged lines of its walk: the log can be shown and cleared.
    virtual void showLogHasLines() = 0;
    // The finish timer's last tick, after the finish sound, when the run had no failures.
    virtual void finishTimerEnded() = 0;
    // How far the run has come, a few times a second while it runs.
    virtual void showProgress(const RunProgress& progress) { Q_UNUSED(progress); }
    // Whether the user has the program in front: its window or the progress
    // dialog is the active window. A view that cannot tell says yes.
    virtual bool inFront() const { return true; }
    // The layout whose last result the run is (LastResult); empty for none.
    virtual QString layoutName() const { return {}; }
};
