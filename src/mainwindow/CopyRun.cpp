#include "CopyRun.h"

#include "AppContext.h"
#include "Clock.h"
#include "CopyFile.h"
#include "Desktop.h"
#include "FolderPaths.h"
#include "LogLine.h"
#include "LogStore.h"
#include "QueuedHost.h"

namespace {

const QString CancelCaption = QStringLiteral("Cancel");
const QString CopyCaption = QStringLiteral("Copy");

} // namespace

CopyRun::CopyRun(AppContext& context, RunView& view)
    : m_context(context)
    , m_view(view)
{
    m_finishTimer.setInterval(FinishIntervalMs);
    connect(&m_finishTimer, &QTimer::timeout, this, &CopyRun::timerTick);
    m_progressTimer.setInterval(ProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &CopyRun::showProgress);
}

CopyRun::~CopyRun()
{
    if (m_saver.joinable())
        m_saver.join();
    if (!m_worker.joinable())
        return;
    m_flags.CancelRequested = true;
    m_host->abandon();
    m_worker.join();
}

void CopyRun::btnCopyClick()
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
    m_view.showStatusText(CopyFile::CheckingStatus);
    m_finishTimer.stop();
    FinishStage = false;
    m_flags.RunHeaderPending = true;
    m_flags.CancelRequested = false;
    m_failures = 0;
    m_runFirstLine = m_context.logStore.log().count();
    m_view.showCopyCaption(CancelCaption);
    // Counted afresh before the engine's thread starts, so no reading shows the last run's counts.
    m_flags.Counts.reset();
    m_progress.start(m_context.clock.now());
    showProgress();
    m_progressTimer.start();

    // A run refused before it began ends as a cancelled one: no finish sound
    // and no exit, so the user can mend the box.
    const std::optional<CopyOptions> options = m_view.runOptions();
    if (!options || m_flags.CancelRequested) {
        finish(true);
        return;
    }
    startEngine(*options);
}

void CopyRun::startEngine(const CopyOptions& options)
{
    QueuedHost::Receiver receiver;
    receiver.deliver = [this](const QueuedHost::Reports& reports) {
        CopyLog& log = m_context.logStore.log();
        for (const QString& line : reports.logLines)
            log.appendLine(line);
        // After a cancel the status says that the run winds up.
        if (reports.statusText && m_state != RunView::RunState::Cancelling)
            m_view.showStatusText(*reports.statusText);
        if (reports.logButtonEnabled)
            m_view.enableLogButton(*reports.logButtonEnabled);
        if (reports.clearButtonEnabled)
            m_view.enableClearButton(*reports.clearButtonEnabled);
    };
    receiver.ask = [this](const QString& question) {
        return m_context.desktop.askYesNo(question, QStringLiteral("Tavlo"), Desktop::Icon::Question, false);
    };
    m_host = std::make_unique<QueuedHost>(m_context.logStore.log().count(), std::move(receiver));

    m_worker = std::thread([this, options] {
        // Asked here, as it resolves links on the file system.
        if (targetInsideSource(options.FromPath, options.ToPath)) {
            QMetaObject::invokeMethod(
                this, [this] { engineReturned(std::nullopt); }, Qt::QueuedConnection);
            return;
        }
        CopyFile engine(*m_host, m_flags, m_context.clock);
        engine.CopyTree(options.FromPath, options.ToPath, options);
        // "DONE" means the copies are on the disk; a window that goes away does not wait for that.
        if (!m_host->abandoned())
            engine.flushTarget();
        const int failures = engine.failureCount();
        QMetaObject::invokeMethod(
            this, [this, failures] { engineReturned(failures); }, Qt::QueuedConnection);
    });
}

void CopyRun::engineReturned(std::optional<int> failures)
{
    m_worker.join();
    m_host->deliverNow();
    m_host.reset();
    if (!failures) {
        m_context.desktop.showMessage(QStringLiteral("The target folder lies inside the source folder."),
                                      QStringLiteral("Tavlo"), Desktop::Icon::Warning);
        finish(true);
        return;
    }
    m_failures = *failures;
    finish(false);
}

void CopyRun::cancel()
{
    // While the log is saved the run is over, though it still shows.
    if (m_state != RunView::RunState::Running || m_saver.joinable())
        return;
    m_flags.CancelRequested = true;
    m_view.showCopyCaption(CopyCaption);
    // The lines of what the walk did before come first.
    if (m_host) {
        m_host->deliverNow();
        m_host->countWindowLine();
    }
    m_context.logStore.log().appendLine(LogLine::cancelLine(m_context.clock));
    // The dialog stays up until the engine has returned (it makes the target
    // folders and lists the folders above), and says why the window is not usable yet.
    setState(RunView::RunState::Cancelling);
    m_view.showStatusText(QStringLiteral("Status: Cancelling..."));
}

void CopyRun::showProgress()
{
    m_progress.update(m_context.clock.now(), m_flags.Counts.snapshot());
    m_view.showProgress(m_progress.countsText(), m_progress.folderText());
}

void CopyRun::finish(bool refused)
{
    if (refused)
        m_flags.CancelRequested = true;
    // The dialog's last reading is the run's whole count.
    m_progressTimer.stop();
    showProgress();
    if (!m_flags.CancelRequested)
        notifyIfUnseen();
    LogStore& logStore = m_context.logStore;
    if (logStore.log().count() > 0)
        logStore.log().appendLine(LogLine::doneLine(m_context.clock));
    // The save waits for the disk, which can take tens of milliseconds after
    // a large copy; the window shows the run until the log is saved.
    m_saver = std::thread([this, lines = logStore.log().lines()] {
        m_context.logStore.saveLines(lines);
        QMetaObject::invokeMethod(
            this, [this] { logSaved(); }, Qt::QueuedConnection);
    });
}

void CopyRun::logSaved()
{
    m_saver.join();
    setState(RunView::RunState::Idle);
    m_view.showStatusText(doneStatus());
    m_view.showCopyCaption(CopyCaption);
    if (!m_flags.CancelRequested)
        m_finishTimer.start();
    emit runEnded();
}

void CopyRun::notifyIfUnseen()
{
    if (m_progress.elapsedMs() <= NotifyAfterMs || m_view.inFront())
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
    return m_failures > 0 ? QStringLiteral("Status: DONE (%1 failed)").arg(m_failures) : QStringLiteral("Status: DONE");
}

void CopyRun::timerTick()
{
    if (!FinishStage) {
        m_context.desktop.playSound(m_context.appFolder + QStringLiteral("/Finish.wav"));
        FinishStage = true;
        return;
    }
    m_finishTimer.stop();
    // After failures the program stays, so the user sees them.
    if (m_failures == 0)
        m_view.finishTimerEnded();
}
