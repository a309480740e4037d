#include "gui/mainwindow/FrmMain.h"

#include "gui/desktop/BringToFront.h"
#include "gui/dialogs/LogItemDelegate.h"
#include "gui/dialogs/frmDialog.h"
#include "gui/mainwindow/BrowseFolders.h"
#include "gui/mainwindow/CheckMessage.h"
#include "gui/mainwindow/StartStop.h"
#include "gui/mainwindow/TaskProgress.h"
#include "gui/widgets/ClassicFonts.h"
#include "gui/widgets/Twips.h"
#include "log/LogPathText.h"
#include "log/LogStore.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "run/CopyRun.h"
#include "run/MissingDisk.h"
#include "run/PreviewTask.h"
#include "run/PreviewTotals.h"
#include "run/RunOptions.h"
#include "run/RunProgress.h"
#include "run/TargetCheckTask.h"
#include "settings/LastResult.h"
#include "settings/Layouts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

// Client area: wide enough for the frames, tall enough that the frames end
// above the status strip (the outer size of 8205 x 6045 twips less the frame).
constexpr int ClientWidth = 8085;
constexpr int ClientHeight = 7290;

// The controls are placed in the window's size and fitted to its font.
QWidget& sizedAndInFont(QWidget& window)
{
    window.setFixedSize(Twips::toPixels(ClientWidth), Twips::toPixels(ClientHeight));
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

    // Every value the layout keeps, "Exit after copying" too, moves the mark of a changed layout.
    for (QWidget* box : c.optionBoxes) {
        if (auto* tick = qobject_cast<QCheckBox*>(box))
            connect(tick, &QCheckBox::toggled, this, &FrmMain::showChangedMark);
        else if (auto* text = qobject_cast<QLineEdit*>(box))
            connect(text, &QLineEdit::textChanged, this, &FrmMain::showChangedMark);
        else if (auto* number = qobject_cast<QSpinBox*>(box))
            connect(number, &QSpinBox::valueChanged, this, &FrmMain::showChangedMark);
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
    connect(c.btnAddLayout, &QPushButton::clicked, this, [this] {
        // The new layout shows the defaults, and is kept only once it is saved.
        if (m_layouts->add())
            showStatusText(NewLayoutStatus);
        showLastResult();
        showChangedMark();
    });
    connect(c.btnDelLayout, &QPushButton::clicked, this, [this] {
        // An Enter or Space meant for another button deletes no layout unasked.
        const bool byMouse = std::exchange(m_delPressedByMouse, false);
        if (const QListWidgetItem* item = m_controls.lstLayout->currentItem();
            item && m_layouts->selectedRow() >= 0 && !byMouse &&
            !m_context.desktop.askYesNo(QStringLiteral("Delete the layout %1?").arg(item->text()),
                                        QStringLiteral("Tavlo")))
            return;
        m_layouts->remove();
        showLastResult();
        showChangedMark();
    });
    c.btnDelLayout->installEventFilter(this);
    connect(c.btnUpdateLayout, &QPushButton::clicked, this, [this] {
        m_layouts->update();
        showChangedMark();
        // Says that the new layout's step is done, and what was kept.
        if (const QString name = m_layouts->currentName(); !name.isEmpty() && !m_layouts->changed())
            showStatusText(QStringLiteral("Status: Layout %1 saved.").arg(name));
        // Update disables itself: the focus goes where a next Enter does no harm, not on to Del.
        m_controls.lstLayout->setFocus(Qt::OtherFocusReason);
    });
    connect(c.lstLayout, &QListWidget::itemSelectionChanged, this, [this] {
        m_layouts->selectionChanged();
        showLastResult();
        showChangedMark();
    });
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

void FrmMain::showChangedMark()
{
    m_controls.Frame3->setTitle(m_layouts->changed() ? ChangedLayoutTitle : QStringLiteral("Save Layout"));
}

void FrmMain::showLastResult()
{
    QLabel* line = m_controls.lblLastRun;
    const QString name = m_layouts->currentName();
    const std::optional<LastResult> last = name.isEmpty() ? std::nullopt : LastResult::read(m_context.registry, name);
    line->setText(name.isEmpty() ? QString()
                  : last         ? QStringLiteral("Last run: ") + last->text()
                                 : QStringLiteral("Last run: none yet"));
    // Failures in the colour the log gives them, readable on the window's background.
    const bool failed = last && last->end == LastResult::End::Failed;
    QPalette palette = line->parentWidget()->palette();
    if (failed) {
        QPalette onWindow = palette;
        onWindow.setColor(QPalette::Base, palette.color(QPalette::Window));
        palette.setColor(QPalette::WindowText, LogItemDelegate::errorColour(onWindow));
    }
    line->setPalette(palette);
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
    QLineEdit* dateBox = m_controls.textBox(&LayoutValues::FileDate);
    if (const auto date = RunOptions::normalisedDate(dateBox->text(), m_context.clock)) {
        dateBox->setText(*date);
        return;
    }
    m_context.desktop.showMessage(RunOptions::InvalidDateMessage, QStringLiteral("Tavlo"), Desktop::Icon::None);
    dateBox->clear();
}

void FrmMain::swap()
{
    QLineEdit* from = m_controls.textBox(&LayoutValues::FromPath);
    QLineEdit* to = m_controls.textBox(&LayoutValues::ToPath);
    const QString fromText = from->text();
    from->setText(to->text());
    to->setText(fromText);
    m_layouts->SaveLayout();
    showChangedMark();
}

void FrmMain::browse(int index)
{
    QLineEdit* box = m_controls.textBox(index == 0 ? &LayoutValues::FromPath : &LayoutValues::ToPath);
    const QString chosen = BrowseForFolder(m_context.desktop, BrowseTitle, FolderRef(box->text()), FolderRef(0));
    if (!chosen.isEmpty())
        box->setText(chosen);
    m_controls.btnUpdateLayout->setEnabled(true);
}

void FrmMain::centreOnScreen()
{
    StartStop::centre(*this);
    m_centreWhenFramed = true;
    centreIfFramed();
}

void FrmMain::centreIfFramed()
{
    if (m_centreWhenFramed && frameGeometry().size() != size()) {
        m_centreWhenFramed = false;
        fitToScreen();
        StartStop::centre(*this);
    }
}

void FrmMain::fitToScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before the window system has framed the window, a title bar of the style's height stands for the frame.
    QSize frame = frameGeometry().size() - size();
    if (frame.height() <= 0)
        frame = QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    fitInto(screen->availableGeometry(), frame);
}

void FrmMain::fitInto(const QRect& area, const QSize& frame)
{
    const QSize full(Twips::toPixels(ClientWidth), Twips::toPixels(ClientHeight));
    const QSize room = area.size() - frame;
    QSize client = full.boundedTo(room);
    // A surface that scrolls up and down is wider by its scroll bar, where the screen has room for it.
    if (client.height() < full.height())
        client.setWidth(std::min(full.width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent), room.width()));
    if (client == size())
        return;
    QWidget* strip = m_controls.PicBakgrunn;
    if (!m_scroll) {
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("scrSurface"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidget(m_controls.surface);
        m_scroll->show();
    }
    setFixedSize(client);
    m_scroll->setGeometry(0, 0, client.width(), client.height() - strip->height());
    strip->setGeometry(0, client.height() - strip->height(), client.width(), strip->height());
}

void FrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    centreIfFramed();
}

void FrmMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The window manager's frame arrives after the window is shown, and moves it.
    centreIfFramed();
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

void FrmMain::preview()
{
    // The options exactly as Copy would read them, the date box put right as
    // Copy does; nothing is made, so a missing disk is not asked about.
    PreviewTask task;
    PreviewTask::List result;
    QList<frmPreview::Row> rows;
    const std::optional<CopyOptions> options = runTask(
        task, /*sourceUsed*/ true, QStringLiteral("Previewing %1\n%2 files looked at"), [&](const CopyOptions& read) {
            // The list's rows are made on the preview's thread: for a large tree that takes a while.
            result = task.run(read, /*answerYes*/ false, [&rows](const PreviewTask::List& found) {
                rows.reserve(found.rows.size());
                for (const PreviewTask::Row& row : found.rows)
                    rows.append({row.kind, row.size, LogLine::pathText(row.target)});
            });
        });
    if (!options)
        return;
    // A cancelled preview shows nothing: its list would lack files.
    if (task.stopped())
        return;
    const PreviewTotals& totals = result.totals;
    if (result.refused) {
        m_context.desktop.showMessage(RunOptions::TargetInsideSourceMessage, QStringLiteral("Tavlo"),
                                      Desktop::Icon::Warning);
        return;
    }
    // Folders the run could not reach are told with the warning: the list lacks their files.
    QStringList warnings = result.problems;
    if (const QString excluded = RunOptions::emptyExcludeWarning(*options); !excluded.isEmpty())
        warnings.prepend(excluded);
    if (!result.removalRefused.isEmpty())
        warnings.append(result.removalRefused);
    if (totals.exceedsFreeSpace())
        warnings.append(totals.warning(PreviewTotals::Sizes::Units));
    if (!m_preview) {
        m_preview = new frmPreview([](qint64 bytes) { return RunProgress::sizeText(quint64(bytes)); }, this);
        m_preview->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_preview->showFiles(rows, totals.text(PreviewTotals::Sizes::Units), warnings.join(u'\n'),
                         result.skippedLinks.join(u'\n'));
    m_preview->open();
}

void FrmMain::checkTarget()
{
    // Only the target is read: the From folder is not asked for.
    TargetCheckTask task;
    TargetCheckTask::Result result;
    const std::optional<CopyOptions> options =
        runTask(task, /*sourceUsed*/ false, QStringLiteral("Checking %1\n%2 files read"),
                [&](const CopyOptions& read) { result = task.run(read.ToPath, read.subfolders()); });
    if (!options)
        return;
    // Damaged copies can be copied again from their sources, when the user says so.
    std::optional<TargetCheckTask::Repaired> repaired;
    if (!m_stopped && result.failed() > 0 && !result.stopped &&
        m_context.desktop.showMessageOffering(CheckMessage::text(result), QStringLiteral("Tavlo"),
                                              Desktop::Icon::Warning, CheckMessage::RepairAction)) {
        TargetCheckTask::Repaired copied;
        if (runTask(
                task, /*sourceUsed*/ true, QStringLiteral("Copying again from %1\n%2 copies done"),
                [&](const CopyOptions& read) { copied = task.repair(read.FromPath, read.ToPath, result.failedPaths); }))
            repaired = copied;
    }
    CopyLog& log = m_context.logStore.log();
    for (const QString& line :
         TargetCheckTask::logLines(result, m_context.clock, log.count() > 0, repaired ? &*repaired : nullptr))
        log.appendLine(line);
    m_context.logStore.SaveLog();
    enableLogButtons(true);
    if (m_stopped)
        return; // the program is ending: the check was stopped with it
    if (repaired)
        m_context.desktop.showMessage(CheckMessage::repairText(*repaired), QStringLiteral("Tavlo"),
                                      repaired->notCopied > 0 ? Desktop::Icon::Warning : Desktop::Icon::Information);
    else if (result.failed() == 0 || result.stopped)
        m_context.desktop.showMessage(CheckMessage::text(result), QStringLiteral("Tavlo"),
                                      CheckMessage::clean(result) ? Desktop::Icon::Information
                                                                  : Desktop::Icon::Warning);
}

std::optional<CopyOptions> FrmMain::runTask(BackgroundTask& task, bool sourceUsed, const QString& label,
                                            const std::function<void(const CopyOptions&)>& work)
{
    if (m_copyRun->running())
        return std::nullopt;
    std::optional<CopyOptions> options = readOptions(sourceUsed);
    if (!options)
        return std::nullopt;
    const QString folder = QDir::toNativeSeparators(sourceUsed ? options->FromPath : options->ToPath);
    TaskProgress::run(
        *this, task, [&](int files) { return label.arg(folder, QLocale().toString(files)); }, [&] { work(*options); });
    return options;
}

std::optional<CopyOptions> FrmMain::runOptions()
{
    std::optional<CopyOptions> options = readOptions(/*sourceUsed*/ true);
    // The window makes the whole path, once the user has seen why it may be wrong.
    if (const std::optional<QString> missing = options ? MissingDisk::problem(options->ToPath) : std::nullopt;
        missing &&
        !m_context.desktop.askYesNo(*missing + QStringLiteral("\n\nMake the folder anyway?"), QStringLiteral("Tavlo")))
        return std::nullopt;
    return options;
}

std::optional<CopyOptions> FrmMain::readOptions(bool sourceUsed)
{
    normaliseDate();
    const LayoutValues values = m_layoutControls.layoutValues();
    const std::optional<QString> problem = sourceUsed ? RunOptions::foldersProblem(values.FromPath, values.ToPath)
                                                      : RunOptions::folderProblem(values.ToPath, "To");
    if (problem) {
        m_context.desktop.showMessage(*problem, QStringLiteral("Tavlo"), Desktop::Icon::Warning);
        return std::nullopt;
    }
    return RunOptions::fromLayout(values, m_context.clock, m_context.attributeCacheFolder);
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
