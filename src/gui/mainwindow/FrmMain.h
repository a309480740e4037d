#pragma once

#include "gui/dialogs/frmDialog.h"
#include "gui/dialogs/frmPreview.h"
#include "gui/mainwindow/LayoutControls.h"
#include "gui/mainwindow/MainControls.h"
#include "gui/mainwindow/StartStop.h"
#include "run/AppContext.h"
#include "run/RunPreflight.h"
#include "run/RunView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class BackgroundTask;
class QScrollArea;
class CopyRun;
class Layouts;

// The main window. Its state lives in its controls. The run control gets the
// options as a value and shows what it reports through RunView; the layouts
// work through LayoutControls; the start and stop sequences through
// StartStopWindow.
class FrmMain final : public QWidget, public RunView, private StartStopWindow {
    Q_OBJECT

public:
    // The status after Add, which loads the defaults: what to do next.
    static inline const QString NewLayoutStatus =
        QStringLiteral("Status: New layout: set the folders and options, then click Update.");
    // The layouts' frame while the window's values differ from the selected layout's stored ones.
    static inline const QString ChangedLayoutTitle = QStringLiteral("Save Layout (changed)");

    // Client area: wide enough for the frames, tall enough that the frames end
    // above the status strip (the outer size of 8205 x 6045 twips less the frame).
    static constexpr int ClientWidth = 8085;
    static constexpr int ClientHeight = 7290;

    explicit FrmMain(AppContext& context, QWidget* parent = nullptr);
    ~FrmMain() override;

    // The start sequence; runs once, before the window is first shown.
    void load();

    // The date box: yesterday's date when empty, else the typed date rewritten
    // in the short date format; a text that is no date is reported and emptied.
    void normaliseDate();

    // A window too large for area (the screen's, without its panels) when
    // framed by frame is made as small as the area, and its surface scrolls
    // above the status strip, so that the title bar and the status stay in sight.
    void fitInto(const QRect& area, const QSize& frame);
    // The scroll area of a window made smaller than its surface; else nullptr.
    QScrollArea* scrollArea() const { return m_scroll; }

    // The stop sequence, once, whoever asks first: the close box, the finish
    // timer, a termination signal or the application's quit (which is how the
    // session's real end arrives).
    void runStopSequence();
    // The session manager wants the data stored before this returns: at a
    // checkpoint ("Save session", a logout that may still be cancelled) as
    // at the end. The stop sequence's values are written and everything goes
    // on: the window stays and a running copy is not cancelled.
    void saveSession();

    Layouts& layouts() override { return *m_layouts; }
    LayoutControls& layoutControls() override { return m_layoutControls; }
    CopyRun& copyRun() { return *m_copyRun; }
    // The progress dialog while a run shows it, else nullptr.
    frmDialog* progressDialog() const { return m_dialog; }

    // Copy's context menu: lists what a run of the window's values would
    // copy, copying nothing. Not while a run goes on.
    void preview();
    // Copy's context menu: the window's target read again and compared with
    // the hashes of its verified copies, logged as a run, the outcome told in
    // a message box. Not while a run goes on.
    void checkTarget();
    // The preview window while it is open, else nullptr.
    frmPreview* previewDialog() const { return m_preview; }

    std::optional<CopyOptions> runOptions() override;
    void showRunState(RunState state) override;
    void showStatusText(const QString& text) override;
    void showCancellable(bool cancellable) override;
    void showLogHasLines() override;
    // The Log button; the log window's Clear List follows it (enableLogButtons).
    void enableLogButton(bool enabled);
    void finishTimerEnded() override;
    void showProgress(const RunProgress& progress) override;
    bool inFront() const override;
    QString layoutName() const override;

signals:
    // The windows that the Help and Log buttons and a click on the surface open, modally.
    void helpRequested();
    void logRequested();
    // The log window, opened at a line: a click on a status that tells of failures.
    void logRequestedAt(int line);
    void aboutRequested();
    // The log window's Clear List button follows the Log button's state.
    void clearButtonEnabled(bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The options as a run reads them for use (RunPreflight), told and asked in the window's way.
    std::optional<CopyOptions> readOptions(RunPreflight::Use use);
    // The date box as the run reads it: the date, or when it is none the message and an empty box.
    void showDate(const std::optional<QString>& date);
    // The start the preview and the check share: not while a run goes on;
    // the options read, then work on them, which runs task, behind the
    // progress window, whose label takes the folder the task reads (the To
    // folder for a check, else the From folder) and the files so far.
    // Returns the options, or nothing when the task did not start.
    std::optional<CopyOptions> runTask(BackgroundTask& task, RunPreflight::Use use, const QString& label,
                                       const std::function<void(const CopyOptions&)>& work);
    QWidget& widget() override { return *this; }
    AppContext& context() override { return m_context; }
    // Centres the window now, and again once the window system has framed it:
    // only then is its outer size known.
    void centreOnScreen() override;
    void enableLogButtons(bool enabled) override;

    void connectControls();
    // The layout buttons and list, and the values that move the changed mark.
    void connectLayoutControls();
    // The selected layout's last result, in the line under the frames.
    void showLastResult();
    // The layouts' frame says whether the window's values are the selected layout's as stored.
    void showChangedMark();
    // Swaps the two folders and saves them into the selected layout at once.
    void swap();
    void browse(int index);
    // Opens the log at the first failure of the last run, when the log still holds it.
    void showFirstFailure();
    void centreIfFramed();
    // fitInto the screen the window is on, with its frame once the window system has given one.
    void fitToScreen();
    // Ends the program; the other windows go without their own closing.
    void endProgram();

    AppContext& m_context;
    MainControls m_controls;
    LayoutControls m_layoutControls{m_controls};
    std::unique_ptr<Layouts> m_layouts;
    std::unique_ptr<CopyRun> m_copyRun;
    QPointer<frmDialog> m_dialog;
    QPointer<frmPreview> m_preview;
    QScrollArea* m_scroll = nullptr;
    // A close request came during a run: the window closes when the run has ended.
    bool m_closeAfterRun = false;
    bool m_stopped = false;
    bool m_centreWhenFramed = false;
    // Del is clicked by the mouse, so it deletes without a question.
    bool m_delPressedByMouse = false;
};
