#pragma once

#include "gui/dialogs/frmDialog.h"
#include "run/AppContext.h"
#include "run/RunView.h"
#include "settings/LayoutView.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class CopyRun;
class Layouts;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;
class QToolButton;

// The main window. Its state lives in its controls, which the start and stop
// sequences read and write directly. The run control gets the options as a
// value and shows what it reports through RunView; the layouts work through
// LayoutView.
class FrmMain final : public QWidget, public RunView, public LayoutView {
    Q_OBJECT

public:
    explicit FrmMain(AppContext& context, QWidget* parent = nullptr);
    ~FrmMain() override;

    // The start sequence; runs once, before the window is first shown.
    void load();

    // The date box: yesterday's date when empty, else the typed date rewritten
    // in the short date format; a text that is no date is reported and emptied.
    void normaliseDate();
    QString yesterdayText() const;
    // Swaps the two folders and saves them into the selected layout at once.
    void swap();
    // Disables everything but the window itself, so the progress dialog it owns stays usable.
    void setSurfaceEnabled(bool enabled);
    // Centres the window now, and again once the window system has framed it:
    // only then is its outer size known.
    void centreOnScreen();

    // The stop sequence, once, whoever asks first: the close box, the finish
    // timer, a termination signal or the application's quit (which is how the
    // session's real end arrives).
    void runStopSequence();
    // The session manager wants the data stored before this returns: at a
    // checkpoint ("Save session", a logout that may still be cancelled) as
    // at the end. The stop sequence's values are written and everything goes
    // on: the window stays and a running copy is not cancelled.
    void saveSession();

    AppContext& context() { return m_context; }
    Layouts& layouts() { return *m_layouts; }
    CopyRun& copyRun() { return *m_copyRun; }
    // The progress dialog while a run shows it, else nullptr.
    frmDialog* progressDialog() const { return m_dialog; }

    std::optional<CopyOptions> runOptions() override;
    void showRunState(RunState state) override;
    void showStatusText(const QString& text) override;
    void showCopyCaption(const QString& caption) override;
    void enableLogButton(bool enabled) override;
    void enableClearButton(bool enabled) override;
    void finishTimerEnded() override;
    void showProgress(const QString& counts, const QString& folder) override;
    bool inFront() const override;

    LayoutValues layoutValues() const override;
    void showLayoutValues(const LayoutValues& values) override;
    QString defaultFileDate() const override { return DefaultFileDate; }
    QStringList layoutNames() const override;
    int selectedLayoutRow() const override;
    void setLayoutNames(const QStringList& names) override;
    void appendLayoutName(const QString& name) override;
    void removeLayoutRow(int row) override;
    void selectLayoutRow(int row) override;
    void clearLayoutSelection() override;
    void enableLayoutList(bool enabled) override;
    QString newLayoutName() const override;
    void showNewLayoutName(const QString& name) override;
    void enableUpdateButton(bool enabled) override;

    // Removes every later repetition of an item; letter case counts.
    static void KillLBDupes(QListWidget& list);

    // The windows that the Help and Log buttons and a click on the surface open, modally.
    std::function<void()> showHelp;
    std::function<void()> showLog;
    // The log window, opened at a line: a click on a status that tells of failures.
    std::function<void(int line)> showLogAtLine;
    std::function<void()> showAbout;
    // The log window's Clear List button, which follows the Log button's state.
    std::function<void(bool)> setClearButtonEnabled;

    // Yesterday's date as text, computed at start: the default of a layout's FileDate.
    QString DefaultFileDate;

    QPushButton* btnCopy = nullptr;
    QToolButton* btnHelp = nullptr;
    QPushButton* btnSwap = nullptr;
    QPushButton* btnLog = nullptr;
    QCheckBox* chkAvslutt = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtPattern = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtFrom = nullptr;
    std::array<QToolButton*, 2> btnOpen{};
    QLabel* Label2 = nullptr;
    QLineEdit* txtTo = nullptr;
    QGroupBox* Frame1 = nullptr;
    QCheckBox* chkRecourse = nullptr;
    QCheckBox* chkAttributeDont = nullptr;
    QCheckBox* chkAttributeTurnOff = nullptr;
    QCheckBox* chkDate = nullptr;
    QLineEdit* Text1 = nullptr;
    QCheckBox* chkHidden = nullptr;
    QCheckBox* chkReadOnly = nullptr;
    QCheckBox* chkCopyifExisting = nullptr;
    QCheckBox* chkExclude = nullptr;
    QLineEdit* Text2 = nullptr;
    QCheckBox* chkOverCopy = nullptr;
    QCheckBox* chkSlashK = nullptr;
    QCheckBox* chkSubDir = nullptr;
    QGroupBox* Frame3 = nullptr;
    QListWidget* lstLayout = nullptr;
    QLineEdit* txtNewTask = nullptr;
    QPushButton* btnAddLayout = nullptr;
    QPushButton* btnUpdateLayout = nullptr;
    QPushButton* btnDelLayout = nullptr;
    QWidget* PicBakgrunn = nullptr;
    QLabel* Lbl_CopyInfo = nullptr;
    // The finish timer, which the run control owns.
    QTimer* Timer1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void createControls();
    void connectControls();
    void browse(int index);
    // Opens the log at the first failure of the last run, when the log still holds it.
    void showFirstFailure();
    void centreIfFramed();
    // Ends the program; the other windows go without their own closing.
    void endProgram();

    AppContext& m_context;
    QWidget* m_surface = nullptr;
    std::unique_ptr<Layouts> m_layouts;
    std::unique_ptr<CopyRun> m_copyRun;
    QPointer<frmDialog> m_dialog;
    // A close request came during a run: the window closes when the run has ended.
    bool m_closeAfterRun = false;
    bool m_stopped = false;
    bool m_centreWhenFramed = false;
};
