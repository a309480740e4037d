#include "run/CopyRun.h"

#include "engine/CopyFile.h"
#include "engine/OrderedLog.h"
#include "log/LogLine.h"
#include "log/LogStore.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "run/AppContext.h"
#include "run/OverwriteDetails.h"
#include "run/QueuedHost.h"
#include "run/RunOptions.h"
#include "run/RunStatus.h"
#include "settings/LastResult.h"

CopyRun::CopyRun(AppContext& context, RunView& view, LogKeeping logKeeping)
    : m_context(context)
    , m_view(view)
    , m_logKeeping(logKeeping)
{
    m_finishTimer.setInterval(FinishIntervalMs);
    connect(&m_finishTimer, &QTimer::timeout, this, &CopyRun::finishTick);
    m_progressTimer.setInterval(ProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &CopyRun::showProgress);
}

CopyRun::~CopyRun()
{
    if (m_worker.joinable())
        m_stop.request_stop();
}

void CopyRun::startOrCancel()
{
    switch (m_state) {
    case RunView::RunState::Idle:
        start();
        break;
    case RunView::RunState::Running:
        cancel();
        break;
    case RunView::RunState::Cancelling:
        // The engine still winds up: no second run starts inside the first.
        break;
    }
}

void CopyRun::setState(RunView::RunState state)
{
    m_state = state;
    m_view.showRunState(state);
}

void CopyRun::start()
{
    setState(RunView::RunState::Running);
    m_status = RunStatus::Checking;
    m_view.showStatusText(m_status);
    m_finishTimer.stop();
    m_finishStage = false;
    m_stop = std::stop_source();
    m_refused = false;
    m_targetBusy = false;
    m_failures = 0;
    m_logFailure.reset();
    m_flushing = false;
    m_runFirstLine = m_context.logStore.log().count();
    m_view.showCancellable(true);
    // Counted afresh before the engine's thread starts, so no reading shows the last run's counts.
    m_counts.reset();
    m_progress.start(m_context.clock.now());
    showProgress();
    m_progressTimer.start();

    QueuedHost::Receiver receiver;
    // The status line follows the counts (showProgress), not each stage the walk passes.
    receiver.deliver = [this](const QueuedHost::Reports& reports) { deliver(reports.logLines); };
    receiver.ask = [this](const QString& question, const OverwriteFiles& files) {
        // The time the question waits is no time the run took.
        m_progress.pause(m_context.clock.now());
        const OverwriteAnswer answer = m_context.desktop.askOverwrite(question, OverwriteDetails::text(files),
                                                                      QStringLiteral("Tavlo"), m_stop.get_token());
        m_progress.resume(m_context.clock.now());
        if (answer == OverwriteAnswer::Cancel)
            cancel();
        return answer;
    };
    receiver.record = [this]() -> std::function<Status()> {
        LogStore& store = m_context.logStore;
        if (m_logKeeping == LogKeeping::AppendedToFile)
            return [&store] { return store.finishRunLines(); };
        return [&store, lines = store.log().lines()] { return store.saveLines(lines); };
    };
    m_host = std::make_unique<QueuedHost>(std::move(receiver), m_stop.get_token());
    m_log = std::make_unique<OrderedLog>(*m_host, m_counts, m_context.clock, m_context.logStore.log().count() > 0,
                                         m_stop.get_token());

    // A run refused before it began ends as a cancelled one: no finish sound
    // and no exit, so the user can mend the box.
    const std::optional<CopyOptions> options = m_view.runOptions();
    if (!options) {
        finish(true);
        return;
    }
    startEngine(*options);
}

void CopyRun::deliver(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    if (m_logKeeping == LogKeeping::AppendedToFile) {
        m_context.logStore.appendRunLines(lines);
        return;
    }
    CopyLog& log = m_context.logStore.log();
    bool walkLine = false;
    for (const QString& line : lines) {
        log.appendLine(line);
        walkLine = walkLine || !LogLine::isRunEnd(line);
    }
    // What the walk logs can be shown; a cancel or done line alone leaves the view as it was.
    if (walkLine)
        m_view.showLogHasLines();
}

void CopyRun::startEngine(const CopyOptions& options)
{
    m_worker = std::jthread([this, options, stop = m_stop.get_token()] {
        CopyFile engine(*m_host, m_counts, m_context.clock);
        if (const CopyFile::Refusal refusal = engine.CopyTree(options.FromPath, options.ToPath, options, *m_log, stop);
            refusal != CopyFile::Refusal::None) {
            QMetaObject::invokeMethod(
                this, [this, refusal, target = options.ToPath] { engineReturned(refusal, target); },
                Qt::QueuedConnection);
            return;
        }
        // "DONE" means the copies are on the disk. A stopped run, cancelled or
        // left by a window that goes away, does not wait for that. Once the
        // flush has begun, everything was copied: a cancel then lets it end,
        // and the run is done, not cancelled.
        if (!m_flushing.exchange(true) && !stop.stop_requested())
            engine.flushTarget(*m_log);
        QMetaObject::invokeMethod(
            this, [this] { engineReturned(CopyFile::Refusal::None, {}); }, Qt::QueuedConnection);
    });
}

void CopyRun::engineReturned(CopyFile::Refusal refusal, const QString& target)
{
    m_worker.join();
    m_targetBusy = refusal == CopyFile::Refusal::TargetBusy;
    if (refusal != CopyFile::Refusal::None)
        m_context.desktop.showMessage(m_targetBusy ? RunOptions::targetBusyMessage(target)
                                                   : RunOptions::TargetInsideSourceMessage,
                                      QStringLiteral("Tavlo"), Desktop::Icon::Warning);
    finish(refusal != CopyFile::Refusal::None);
}

void CopyRun::cancel()
{
    // Once the engine has returned the run is over, though it still shows.
    if (m_state != RunView::RunState::Running || !m_worker.joinable() || m_flushing.exchange(true))
        return;
    m_view.showCancellable(false);
    // The run's log writes the lines of what was done before, then the cancel line.
    m_stop.request_stop();
    m_host->deliverNow();
    // The dialog stays up until the engine has returned (it makes the target
    // folders and lists the folders above), and says why the window is not usable yet.
    setState(RunView::RunState::Cancelling);
    m_view.showStatusText(QStringLiteral("Status: Cancelling..."));
}

void CopyRun::showProgress()
{
    m_progress.update(m_context.clock.now(), m_counts.snapshot());
    m_view.showProgress(m_progress);
    // After a cancel the status says that the run winds up.
    if (m_state != RunView::RunState::Running)
        return;
    if (const QString status = m_progress.statusText(); status != m_status) {
        m_status = status;
        m_view.showStatusText(status);
    }
}

void CopyRun::finish(bool refused)
{
    m_refused = refused;
    m_failures = m_log->failures();
    // The dialog's last reading is the run's whole count.
    m_progressTimer.stop();
    showProgress();
    if (!cancelled())
        notifyIfUnseen();
    keepLastResult();
    m_log->finish();
    m_host->deliverNow();
    m_log.reset();
    m_host.reset();
    // The save, or the flush of the lines appended, waits for the disk, which
    // can take a while after a large copy; the run shows until it is done.
    const auto keep = [this, lines = m_context.logStore.log().lines()] {
        const Status kept = m_logKeeping == LogKeeping::AppendedToFile ? m_context.logStore.finishRunLines()
                                                                       : m_context.logStore.saveLines(lines);
        if (!kept.ok())
            m_logFailure = kept.error();
        QMetaObject::invokeMethod(
            this, [this] { logSaved(); }, Qt::QueuedConnection);
    };
    m_saver = std::jthread(keep);
}

void CopyRun::logSaved()
{
    if (m_saver.joinable())
        m_saver.join();
    // The copies were made; the record of them was not, and the user must know.
    if (m_logFailure)
        m_context.desktop.showMessage(QStringLiteral("The copy log %1 could not be written (%2), so this run is not "
                                                     "logged, though its copies were made.")
                                          .arg(m_context.logStore.filePath(), m_logFailure->message),
                                      QStringLiteral("Tavlo"), Desktop::Icon::Warning);
    setState(RunView::RunState::Idle);
    m_view.showStatusText(doneStatus());
    m_view.showCancellable(false);
    if (!cancelled())
        m_finishTimer.start();
    emit runEnded();
}

void CopyRun::keepLastResult()
{
    const RunCounts::Snapshot counts = m_counts.snapshot();
    LastResult result{m_context.clock.now(), LastResult::End::Done, quint64(m_failures),
                      counts.filesCopied,    counts.bytesCopied,    counts.filesRemoved};
    // A run refused before it began copied nothing the user asked for.
    if (m_refused || (m_failures > 0 && !m_stop.stop_requested()))
        result.end = LastResult::End::Failed;
    else if (m_stop.stop_requested())
        result.end = LastResult::End::Cancelled;
    LastResult::store(m_context.registry, m_view.layoutName(), result);
}

void CopyRun::notifyIfUnseen()
{
    // The time the user may have turned away in, a question's wait too.
    if (m_progress.wallMs() <= NotifyAfterMs || m_view.inFront())
        return;
    const QString title = m_failures > 0 ? QStringLiteral("Tavlo: copy done, %1 failed").arg(m_failures)
                                         : QStringLiteral("Tavlo: copy done");
    m_context.desktop.notify(title, m_progress.summaryText());
}

std::optional<int> CopyRun::firstFailureLine() const
{
    const CopyLog& log = m_context.logStore.log();
    for (int line = m_runFirstLine; line < log.count(); ++line) {
        if (LogLine::isFailure(log.line(line)))
            return line;
    }
    return std::nullopt;
}

QString CopyRun::doneStatus() const
{
    QStringList notes;
    if (m_stop.stop_requested())
        notes.append(QStringLiteral("cancelled"));
    if (m_failures > 0)
        notes.append(QStringLiteral("%1 failed").arg(m_failures));
    return notes.isEmpty() ? QStringLiteral("Status: DONE")
                           : QStringLiteral("Status: DONE (%1)").arg(notes.join(QStringLiteral(", ")));
}

void CopyRun::finishTick()
{
    if (!m_finishStage) {
        m_context.desktop.playSound(m_context.appFolder + QStringLiteral("/Finish.wav"));
        m_finishStage = true;
        return;
    }
    m_finishTimer.stop();
    // After failures the program stays, so the user sees them.
    if (m_failures == 0)
        m_view.finishTimerEnded();
}
