#include "gui/mainwindow/FrmMain.h"

#include "gui/desktop/BringToFront.h"
#include "gui/dialogs/frmDialog.h"
#include "gui/mainwindow/BrowseFolders.h"
#include "gui/mainwindow/StartStop.h"
#include "gui/widgets/ClassicFonts.h"
#include "gui/widgets/Twips.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "run/CopyRun.h"
#include "run/RunOptions.h"
#include "run/RunPreflight.h"
#include "run/RunProgress.h"
#include "settings/Layouts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>


namespace {

// The controls are placed in the window's size and fitted to its font.
QWidget& sizedAndInFont(QWidget& window)
{
    window.setFixedSize(Twips::toPixels(FrmMain::ClientWidth), Twips::toPixels(FrmMain::ClientHeight));
    window.setFont(ClassicFonts::msSansSerif(8));
    return window;
}

} // namespace

FrmMain::FrmMain(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_context(context)
    , m_controls(sizedAndInFont(*this), context.appFolder)
    , m_layouts(std::make_unique<Layouts>(m_layoutControls, context.registry, context.desktop, context.dataFolder))
    , m_copyRun(std::make_unique<CopyRun>(context, *this))
{
    setWindowTitle(QStringLiteral("Tavlo"));
    const QIcon icon(m_context.appFolder + QStringLiteral("/Tavlo.png"));
    if (!icon.isNull())
        setWindowIcon(icon);
    connectControls();
}

FrmMain::~FrmMain() = default;

void FrmMain::connectControls()
{
    const MainControls& c = m_controls;
    c.surface->installEventFilter(this);
    c.Lbl_CopyInfo->installEventFilter(this);
    // Every value box but "Exit after copying" counts its edits.
    for (QWidget* box : c.optionBoxes) {
        if (box != c.tickBox(&LayoutValues::ExitProg))
            box->installEventFilter(this);
    }

    QLineEdit* dateBox = c.textBox(&LayoutValues::FileDate);
    connect(c.tickBox(&LayoutValues::Date), &QCheckBox::toggled, this, [this, dateBox](bool ticked) {
        if (ticked)
            dateBox->setText(RunOptions::yesterdayText(m_context.clock));
        dateBox->setVisible(ticked);
    });
    connect(c.tickBox(&LayoutValues::Exclude), &QCheckBox::toggled, c.textBox(&LayoutValues::FileExclude),
            &QWidget::setVisible);
    connect(c.btnSwap, &QPushButton::clicked, this, &FrmMain::swap);
    connect(c.btnHistory, &QPushButton::clicked, c.dlgHistory, &QDialog::open);
    connect(c.btnHelp, &QToolButton::clicked, this, &FrmMain::helpRequested);
    // F1 does what a click on the help button does, which takes the focus first.
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, c.btnHelp, [button = c.btnHelp] {
        button->setFocus(Qt::ShortcutFocusReason);
        button->click();
    });
    connect(c.btnLog, &QPushButton::clicked, this, &FrmMain::logRequested);
    for (int index = 0; index < 2; ++index)
        connect(c.btnOpen[index], &QToolButton::clicked, this, [this, index] { browse(index); });
    connect(c.btnCopy, &QPushButton::clicked, m_copyRun.get(), &CopyRun::startOrCancel);
    c.btnCopy->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(c.btnCopy, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // During a run the button is Cancel: there is nothing to preview or check.
        if (m_copyRun->running())
            return;
        QMenu menu(this);
        menu.addAction(QStringLiteral("Preview..."), this, &FrmMain::preview);
        menu.addAction(QStringLiteral("Check target..."), this, &FrmMain::checkTarget);
        menu.exec(m_controls.btnCopy->mapToGlobal(at));
    });
    connectLayoutControls();
    connect(m_copyRun.get(), &CopyRun::runEnded, this, &FrmMain::showLastResult);
}

void FrmMain::load()
{
    fitToScreen();
    StartStop::start(*this);
    showLastResult();
}

QString FrmMain::layoutName() const
{
    return m_layouts->currentName();
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Any button on an option box counts as an edit, even one that changes nothing.
        if (qobject_cast<QCheckBox*>(watched))
            m_controls.btnUpdateLayout->setEnabled(true);
        break;
    case QEvent::MouseButtonRelease:
        // The click that this release makes, if any, comes at once; a later one is the keyboard's.
        if (watched == m_controls.btnDelLayout) {
            m_delPressedByMouse = true;
            QTimer::singleShot(0, this, [this] { m_delPressedByMouse = false; });
        }
        if (watched == m_controls.Lbl_CopyInfo && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            showFirstFailure();
        if (watched == m_controls.surface) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && !m_controls.surface->childAt(mouse->position().toPoint())) {
                emit aboutRequested();
                return true;
            }
        }
        break;
    case QEvent::KeyPress: {
        // Only keys that type a character count as an edit; Tab and Shift+Tab move the focus.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool typesNothing = key->text().isEmpty() || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Tab ||
                                  key->key() == Qt::Key_Backtab;
        if (qobject_cast<QLineEdit*>(watched) && !typesNothing)
            m_controls.btnUpdateLayout->setEnabled(true);
        break;
    }
    case QEvent::FocusOut: {
        // Leaving the box for another control, not for another window (a message box, say).
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (watched == m_controls.textBox(&LayoutValues::FileDate) && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason)
            normaliseDate();
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmMain::normaliseDate()
{
    showDate(RunOptions::normalisedDate(m_controls.textBox(&LayoutValues::FileDate)->text(), m_context.clock));
}

void FrmMain::showDate(const std::optional<QString>& date)
{
    QLineEdit* dateBox = m_controls.textBox(&LayoutValues::FileDate);
    if (date) {
        dateBox->setText(*date);
        return;
    }
    m_context.desktop.showMessage(RunOptions::InvalidDateMessage, QStringLiteral("Tavlo"), Desktop::Icon::None);
    dateBox->clear();
}

void FrmMain::browse(int index)
{
    QLineEdit* box = m_controls.textBox(index == 0 ? &LayoutValues::FromPath : &LayoutValues::ToPath);
    const QString chosen = BrowseForFolder(m_context.desktop, BrowseTitle, FolderRef(box->text()), FolderRef(0));
    if (!chosen.isEmpty())
        box->setText(chosen);
    m_controls.btnUpdateLayout->setEnabled(true);
}

void FrmMain::runStopSequence()
{
    if (m_stopped)
        return;
    m_stopped = true;
    StartStop::stop(*this);
}

void FrmMain::saveSession()
{
    if (!m_stopped)
        StartStop::stop(*this);
}

void FrmMain::closeEvent(QCloseEvent* event)
{
    // A close request in the middle of a run waits for the run to wind up.
    if (m_copyRun->running()) {
        m_closeAfterRun = true;
        m_copyRun->cancel();
        event->ignore();
        return;
    }
    runStopSequence();
    event->accept();
    endProgram();
}

void FrmMain::endProgram()
{
    // Quitting closes every window that is still shown, and the log window
    // would store its size on the way: hidden first, they go without that.
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other != this && other->isVisible())
            other->hide();
    }
    QCoreApplication::quit();
}

std::optional<CopyOptions> FrmMain::runOptions()
{
    return readOptions(RunPreflight::Use::Copy);
}

std::optional<CopyOptions> FrmMain::readOptions(RunPreflight::Use use)
{
    const RunPreflight::Outcome ready =
        RunPreflight::of(m_layoutControls.layoutValues(), use, m_context.clock, m_context.attributeCacheFolder);
    showDate(ready.dateInvalid ? std::nullopt : std::optional<QString>(ready.date));
    switch (ready.step) {
    case RunPreflight::Outcome::Step::FoldersRefused:
        m_context.desktop.showMessage(ready.text, QStringLiteral("Tavlo"), Desktop::Icon::Warning);
        return std::nullopt;
    case RunPreflight::Outcome::Step::NoDate:
        return std::nullopt;
    case RunPreflight::Outcome::Step::DiskMissing:
        // The window makes the whole path, once the user has seen why it may
        // be wrong; a preview makes nothing, so it is not asked about.
        if (use == RunPreflight::Use::Copy &&
            !m_context.desktop.askYesNo(RunPreflight::makeFolderQuestion(ready.text), QStringLiteral("Tavlo")))
            return std::nullopt;
        break;
    case RunPreflight::Outcome::Step::Ready:
        break;
    }
    return ready.options;
}

void FrmMain::showRunState(RunState state)
{
    if (state == RunState::Idle) {
        if (m_dialog) {
            m_dialog->stopAtFirstFrame();
            m_dialog->hide();
            m_dialog->deleteLater();
            m_dialog = nullptr;
        }
        m_controls.surface->setEnabled(true);
        if (m_closeAfterRun)
            QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (!m_dialog) {
        m_dialog = new frmDialog(m_context.appFolder, this);
        connect(m_dialog->CancelButton(), &QPushButton::clicked, m_copyRun.get(), &CopyRun::startOrCancel);
    }
    m_dialog->show();
    askTitleBarOnly(*m_dialog);
    m_controls.surface->setEnabled(false);
    m_dialog->setWindowTitle(QStringLiteral("Wait..."));
    m_dialog->CancelButton()->setEnabled(state == RunState::Running);
}

void FrmMain::showStatusText(const QString& text)
{
    if (m_controls.Lbl_CopyInfo->text() != text) {
        m_controls.Lbl_CopyInfo->setText(text);
        m_controls.Lbl_CopyInfo->adjustSize();
    }
    // After a run with failures the status leads to them.
    const bool leadsToFailures = !m_copyRun->running() && m_copyRun->failures() > 0;
    m_controls.Lbl_CopyInfo->setCursor(leadsToFailures ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_controls.Lbl_CopyInfo->setToolTip(leadsToFailures ? QStringLiteral(" Show the failures in the log ") : QString());
}

void FrmMain::showFirstFailure()
{
    if (m_copyRun->running())
        return;
    if (const std::optional<int> line = m_copyRun->firstFailureLine())
        emit logRequestedAt(*line);
}

void FrmMain::showProgress(const RunProgress& progress)
{
    if (m_dialog)
        m_dialog->showProgress({progress.countsText(), progress.wholeText(), progress.percent(), progress.timeText(),
                                progress.folderText()});
}

bool FrmMain::inFront() const
{
    return isActiveWindow() || (m_dialog && m_dialog->isActiveWindow());
}

void FrmMain::showCancellable(bool cancellable)
{
    m_controls.btnCopy->setText(cancellable ? QStringLiteral("Cancel") : QStringLiteral("Copy"));
}

void FrmMain::showLogHasLines()
{
    enableLogButtons(true);
}

void FrmMain::enableLogButton(bool enabled)
{
    m_controls.btnLog->setEnabled(enabled);
}

void FrmMain::enableLogButtons(bool enabled)
{
    enableLogButton(enabled);
    emit clearButtonEnabled(enabled);
}

void FrmMain::finishTimerEnded()
{
    if (m_controls.tickBox(&LayoutValues::ExitProg)->isChecked())
        close();
}
