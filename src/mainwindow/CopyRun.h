#pragma once

#include "CopyHost.h"
#include "CopyOptions.h"
#include "EventLoopYield.h"
#include "RunFlags.h"
#include "frmDialog.h"

#include <QObject>
#include <QPointer>

#include <optional>

class FrmMain;

// The Copy button's run: the progress dialog, the engine call, the log's
// cancel and done lines, the log's save and the finish timer. The engine
// yields to the event loop once per entry, so the dialog's Cancel button
// runs a nested Copy click that takes the cancel branch.
class CopyRun final : public QObject, public CopyHost {
    Q_OBJECT

public:
    explicit CopyRun(FrmMain& window);

    void btnCopyClick();
    void timerTick();

    // True from the engine call to its return, also after a cancel while it winds up.
    bool engineRunning() const { return m_engineRunning; }
    // For a close request during a run: cancel, and close once the engine has returned.
    void cancelAndCloseAfterwards();

    const RunFlags& flags() const { return m_flags; }
    bool finishStage() const { return FinishStage; }
    int lastFailureCount() const { return m_failures; }
    // The progress dialog while it is loaded, else nullptr.
    frmDialog* dialog() const { return m_dialog; }

    void setStatusText(const QString& text) override;
    void appendLogLine(const QString& line) override;
    qsizetype logLineCount() const override;
    void setLogButtonEnabled(bool enabled) override;
    void setClearButtonEnabled(bool enabled) override;
    bool confirmOverwrite(const QString& question) override;
    void yield() override;

private:
    void startBranch();
    void cancelBranch();
    void sharedTail();
    void closeDialog();
    // The options of the run, or nothing when the run must copy nothing.
    std::optional<CopyOptions> readOptions();
    QString doneStatus() const;

    FrmMain& m_window;
    RunFlags m_flags;
    bool FinishStage = false;
    QPointer<frmDialog> m_dialog;
    bool m_engineRunning = false;
    bool m_closeAfterRun = false;
    int m_failures = 0;
    EventLoopYield m_yield;
};
