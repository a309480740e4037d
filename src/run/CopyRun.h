#pragma once

#include "engine/CopyFile.h"
#include "engine/RunCounts.h"
#include "platform/FileError.h"
#include "run/RunProgress.h"
#include "run/RunView.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

struct AppContext;
class OrderedLog;
class QueuedHost;

// The Copy button's run: the engine call on a worker thread, the run's log
// (ordered by an OrderedLog, kept in the window's log and saved on a thread
// of its own, or appended to "Log.dat" as it goes), the flush that makes
// "DONE" mean the copies are on the disk, and the finish timer. One stop
// source per run is its cancel. The window's thread never waits for the file
// system: the engine's reports reach it as queued calls.
class CopyRun final : public QObject {
    Q_OBJECT

public:
    static constexpr int FinishIntervalMs = 6000;
    // The progress dialog's counts are read at most this often.
    static constexpr int ProgressIntervalMs = 100;
    // A run longer than this that ends while the program is not in front is told by a desktop notification.
    static constexpr qint64 NotifyAfterMs = 10000;

    // Where the run's lines go: the window's log, saved at the end of the
    // run; or, for a run without the window, "Log.dat" as they come.
    enum class LogKeeping { InWindow, AppendedToFile };

    CopyRun(AppContext& context, RunView& view, LogKeeping logKeeping = LogKeeping::InWindow);
    // A run still going is cancelled, and waited for without its flush.
    ~CopyRun() override;

    // Starts a run, or cancels the one going on: Copy, which is Cancel
    // during a run, as the progress dialog's Cancel.
    void startOrCancel();
    // The finish timer's tick: the finish sound, then the timer's end.
    void finishTick();
    void cancel();

    // True from the start of a run to its end, also while it winds up after a cancel.
    bool running() const { return m_state != RunView::RunState::Idle; }
    bool engineRunning() const { return m_worker.joinable(); }

    bool finishStage() const { return m_finishStage; }
    // Of the last run: files that failed to copy (and folders that could not
    // be listed), and whether it was cancelled or refused before it began.
    int failures() const { return m_failures; }
    bool cancelled() const { return m_stop.stop_requested() || m_refused; }
    // The last run was refused as another run copies into its target.
    bool targetBusy() const { return m_targetBusy; }
    // What the running (or last) run has done so far; readable from any thread.
    const RunCounts& counts() const { return m_counts; }
    QTimer* finishTimer() { return &m_finishTimer; }
    // Why the last run's lines could not all be written to "Log.dat", when they could not.
    const std::optional<FileError>& logFailure() const { return m_logFailure; }
    // The log line of the last run's first failure, while the log still holds it.
    std::optional<int> firstFailureLine() const;

signals:
    // The run has ended and shows as idle again.
    void runEnded();

private:
    void start();
    void startEngine(const CopyOptions& options);
    void deliver(const QStringList& lines);
    void engineReturned(CopyFile::Refusal refusal, const QString& target);
    // Every run ends here: refused before it began, cancelled or finished.
    void finish(bool refused);
    void logSaved();
    void setState(RunView::RunState state);
    void showProgress();
    void notifyIfUnseen();
    // Keeps how the run ended in its layout's key.
    void keepLastResult();
    QString doneStatus() const;

    AppContext& m_context;
    RunView& m_view;
    const LogKeeping m_logKeeping;
    RunCounts m_counts;
    std::stop_source m_stop;
    // Taken by whichever comes first: the engine's flush at the end of its
    // walk, or a cancel (which the window's thread gives).
    std::atomic<bool> m_flushing = false;
    bool m_refused = false;
    bool m_targetBusy = false;
    // The finish sound has played.
    bool m_finishStage = false;
    RunView::RunState m_state = RunView::RunState::Idle;
    int m_failures = 0;
    // The log's line count when the last run started: its lines follow.
    int m_runFirstLine = 0;
    RunProgress m_progress;
    // The status line as the run last showed it.
    QString m_status;
    QTimer m_progressTimer;
    QTimer m_finishTimer;
    std::unique_ptr<QueuedHost> m_host;
    std::unique_ptr<OrderedLog> m_log;
    std::jthread m_worker;
    // Saves the log at the end of a run, or flushes the lines appended.
    std::jthread m_saver;
    // Set by m_saver, read after it is joined.
    std::optional<FileError> m_logFailure;
};
