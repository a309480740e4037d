#include "gui/mainwindow/FrmMain.h"

#include "gui/desktop/BringToFront.h"
#include "gui/dialogs/frmDialog.h"
#include "gui/mainwindow/BrowseFolders.h"
#include "gui/mainwindow/StartStop.h"
#include "gui/widgets/ClassicFonts.h"
#include "gui/widgets/FitListWidth.h"
#include "gui/widgets/Twips.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "run/CopyRun.h"
#include "run/RunOptions.h"
#include "settings/Layouts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// Client area: wide enough for the frames, tall enough that the frames end
// above the status strip (the outer size of 8205 x 6045 twips less the frame).
constexpr int ClientWidth = 8085;
constexpr int ClientHeight = 5880;
constexpr int StripHeight = 375;

template <typename T> T* place(QWidget* parent, int left, int top, int width, int height)
{
    auto* widget = new T(parent);
    widget->setGeometry(Twips::toPixels(left, top, width, height));
    return widget;
}

// A caption that the font makes wider than its place widens the control
// instead of being clipped.
void fitCaption(QWidget* widget)
{
    const int wanted = widget->sizeHint().width();
    if (widget->width() < wanted)
        widget->resize(wanted, widget->height());
}

QCheckBox* checkBox(QWidget* parent, int left, int top, int width, int height, const QString& caption)
{
    auto* box = place<QCheckBox>(parent, left, top, width, height);
    box->setText(caption);
    box->setChecked(true);
    fitCaption(box);
    return box;
}

QPushButton* button(QWidget* parent, int left, int top, int width, int height, const QString& caption,
                    const QString& toolTip)
{
    auto* pushButton = place<QPushButton>(parent, left, top, width, height);
    pushButton->setText(caption);
    pushButton->setToolTip(toolTip);
    return pushButton;
}

QToolButton* pictureButton(QWidget* parent, int left, int top, int width, int height, const QIcon& picture,
                           const QString& toolTip)
{
    auto* toolButton = place<QToolButton>(parent, left, top, width, height);
    toolButton->setIcon(picture);
    toolButton->setIconSize(toolButton->size() - QSize(8, 8));
    toolButton->setToolTip(toolTip);
    // A click takes the focus, as with every button, so the date box's lost-focus check runs first.
    toolButton->setFocusPolicy(Qt::StrongFocus);
    return toolButton;
}

QLabel* label(QWidget* parent, int left, int top, const QString& caption, QWidget* buddy)
{
    auto* text = new QLabel(caption, parent);
    text->move(Twips::toPixels(left), Twips::toPixels(top));
    text->adjustSize();
    text->setBuddy(buddy);
    return text;
}

QIcon picture(const QString& appFolder, const QString& name, QStyle::StandardPixmap fallback, const QWidget* widget)
{
    const QString path = appFolder + u'/' + name;
    return QFile::exists(path) ? QIcon(path) : widget->style()->standardIcon(fallback);
}

} // namespace

FrmMain::FrmMain(AppContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_context(context)
{
    setWindowTitle(QStringLiteral("Tavlo"));
    setFont(ClassicFonts::msSansSerif(8));
    const QIcon icon(m_context.appFolder + QStringLiteral("/Tavlo.png"));
    if (!icon.isNull())
        setWindowIcon(icon);
    setFixedSize(Twips::toPixels(ClientWidth), Twips::toPixels(ClientHeight));
    createControls();
    m_layouts = std::make_unique<Layouts>(*this, m_context.registry, m_context.desktop, m_context.dataFolder);
    m_copyRun = std::make_unique<CopyRun>(m_context, *this);
    Timer1 = m_copyRun->finishTimer();
    connectControls();
}

FrmMain::~FrmMain() = default;

void FrmMain::createControls()
{
    m_surface = new QWidget(this);
    m_surface->setGeometry(rect());
    QWidget* s = m_surface;

    btnCopy = button(s, 240, 240, 975, 375, QStringLiteral("Copy"), QStringLiteral(" Start copying "));
    btnHelp =
        pictureButton(s, 1320, 240, 495, 375,
                      picture(m_context.appFolder, QStringLiteral("Help24.png"), QStyle::SP_DialogHelpButton, this),
                      QStringLiteral(" Show Help "));
    btnSwap = button(s, 1920, 240, 975, 375, QStringLiteral("Swap"), QStringLiteral(" Swap copy folder from and to "));
    btnLog = button(s, 3000, 240, 975, 375, QStringLiteral("Log"), QStringLiteral(" Show Log Window "));
    btnLog->setEnabled(false);
    chkAvslutt = checkBox(s, 4200, 300, 1575, 255, QStringLiteral("Exit after copying"));
    txtPattern = place<QLineEdit>(s, 7320, 240, 615, 300);
    txtPattern->setText(QStringLiteral("*.*"));
    Label3 = label(s, 6900, 300, QStringLiteral("&Ext:"), txtPattern);

    const QFont folderFont = ClassicFonts::msSansSerif(9.75);
    txtFrom = place<QLineEdit>(s, 240, 960, 7095, 375);
    txtFrom->setFont(folderFont);
    txtFrom->setText(QStringLiteral("txtFrom"));
    Label1 = label(s, 240, 720, QStringLiteral("&From:"), txtFrom);
    const QIcon folder = picture(m_context.appFolder, QStringLiteral("Folder16.png"), QStyle::SP_DirOpenIcon, this);
    btnOpen[0] = pictureButton(s, 7440, 960, 495, 400, folder, QStringLiteral(" Browse Folder... "));
    txtTo = place<QLineEdit>(s, 240, 1680, 7095, 375);
    txtTo->setFont(folderFont);
    txtTo->setText(QStringLiteral("txtTo"));
    Label2 = label(s, 240, 1440, QStringLiteral("&To:"), txtTo);
    btnOpen[1] = pictureButton(s, 7440, 1680, 495, 400, folder, QStringLiteral(" Browse Folder... "));

    Frame1 = place<QGroupBox>(s, 240, 2160, 4935, 3255);
    Frame1->setTitle(QStringLiteral("Options"));
    QWidget* f = Frame1;
    chkRecourse = checkBox(f, 120, 360, 4335, 240, QStringLiteral("Include Subdirs even if empty /E"));
    chkAttributeDont =
        checkBox(f, 120, 615, 4335, 240, QStringLiteral("Only files with Attribute bit set, don't change /A"));
    chkAttributeTurnOff = checkBox(f, 120, 870, 4335, 240,
                                   QStringLiteral("Only files with Attribute bit set, turn off attribute bit /M"));
    chkDate = checkBox(f, 120, 1110, 3615, 240, QStringLiteral("Only files changed on or after date: /D:m-d-y"));
    Text1 = place<QLineEdit>(f, 3720, 1110, 975, 285);
    chkHidden = checkBox(f, 120, 1380, 4335, 240, QStringLiteral("Copies hidden and system files also.  /H"));
    chkReadOnly = checkBox(f, 120, 1620, 4335, 240, QStringLiteral("Overwrites read-only files  /R"));
    chkCopyifExisting =
        checkBox(f, 120, 1875, 4335, 240, QStringLiteral("Copies only files which already exist in destination /U"));
    chkExclude = checkBox(f, 120, 2130, 3135, 240, QStringLiteral("Excludes named files /EXCLUDE:File"));
    Text2 = place<QLineEdit>(f, 3240, 2115, 1455, 300);
    chkOverCopy = checkBox(f, 120, 2370, 4335, 240, QStringLiteral("Doesn't prompt before overcopying /Y"));
    chkSlashK = checkBox(f, 120, 2625, 4335, 240, QStringLiteral("Copies file attributes (doesn't reset ReadOnly) /K"));
    chkSubDir = checkBox(f, 120, 2880, 4335, 240, QStringLiteral("Copies subdirectories) /S"));
    // Boxes that share a row with a text box keep their width, so the text box stays visible.
    chkDate->resize(Twips::toPixels(3615), chkDate->height());
    chkExclude->resize(Twips::toPixels(3135), chkExclude->height());

    Frame3 = place<QGroupBox>(s, 5280, 2160, 2655, 3255);
    Frame3->setTitle(QStringLiteral("Save Layout"));
    lstLayout = place<QListWidget>(Frame3, 120, 300, 2415, 2010);
    lstLayout->addItem(QStringLiteral("Task 1 (Copy)"));
    txtNewTask = place<QLineEdit>(Frame3, 120, 2400, 2415, 285);
    txtNewTask->setText(QStringLiteral("New Task 1"));
    btnAddLayout =
        button(Frame3, 120, 2760, 855, 375, QStringLiteral("Add"), QStringLiteral(" Add New Layout to list "));
    btnUpdateLayout =
        button(Frame3, 960, 2760, 735, 375, QStringLiteral("Update"), QStringLiteral(" Update last changes "));
    btnUpdateLayout->setEnabled(false);
    btnDelLayout = button(Frame3, 1680, 2760, 855, 375, QStringLiteral("Del"),
                          QStringLiteral(" Delete Current Layout from list "));

    PicBakgrunn = new QWidget(s);
    PicBakgrunn->setGeometry(0, height() - Twips::toPixels(StripHeight), width(), Twips::toPixels(StripHeight));
    PicBakgrunn->setAutoFillBackground(true);
    Lbl_CopyInfo = label(PicBakgrunn, 180, 60, QStringLiteral("Status: READY"), nullptr);
}

void FrmMain::connectControls()
{
    m_surface->installEventFilter(this);
    Lbl_CopyInfo->installEventFilter(this);
    for (QCheckBox* option : {chkRecourse, chkAttributeDont, chkAttributeTurnOff, chkDate, chkHidden, chkReadOnly,
                              chkCopyifExisting, chkExclude, chkOverCopy, chkSlashK, chkSubDir})
        option->installEventFilter(this);
    for (QLineEdit* box : {Text1, Text2, txtFrom, txtTo, txtPattern})
        box->installEventFilter(this);

    connect(chkDate, &QCheckBox::toggled, this, [this](bool ticked) {
        if (ticked)
            Text1->setText(yesterdayText());
        Text1->setVisible(ticked);
    });
    connect(chkExclude, &QCheckBox::toggled, Text2, &QWidget::setVisible);
    connect(btnSwap, &QPushButton::clicked, this, &FrmMain::swap);
    connect(btnHelp, &QToolButton::clicked, this, [this] {
        if (showHelp)
            showHelp();
    });
    connect(btnLog, &QPushButton::clicked, this, [this] {
        if (showLog)
            showLog();
    });
    for (int index = 0; index < 2; ++index)
        connect(btnOpen[index], &QToolButton::clicked, this, [this, index] { browse(index); });
    connect(btnCopy, &QPushButton::clicked, m_copyRun.get(), &CopyRun::btnCopyClick);
    connect(btnAddLayout, &QPushButton::clicked, this, [this] { m_layouts->add(); });
    connect(btnDelLayout, &QPushButton::clicked, this, [this] { m_layouts->remove(); });
    connect(btnUpdateLayout, &QPushButton::clicked, this, [this] { m_layouts->update(); });
    connect(lstLayout, &QListWidget::itemSelectionChanged, this, [this] { m_layouts->selectionChanged(); });
}

void FrmMain::load()
{
    StartStop::start(*this);
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Any button on an option box counts as an edit, even one that changes nothing.
        if (qobject_cast<QCheckBox*>(watched))
            btnUpdateLayout->setEnabled(true);
        break;
    case QEvent::MouseButtonRelease:
        if (watched == Lbl_CopyInfo && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            showFirstFailure();
        if (watched == m_surface) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && !m_surface->childAt(mouse->position().toPoint()) && showAbout) {
                showAbout();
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
            btnUpdateLayout->setEnabled(true);
        break;
    }
    case QEvent::FocusOut: {
        // Leaving the box for another control, not for another window (a message box, say).
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (watched == Text1 && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            normaliseDate();
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QString FrmMain::yesterdayText() const
{
    return RunOptions::yesterdayText(m_context.clock);
}

void FrmMain::normaliseDate()
{
    if (const auto date = RunOptions::normalisedDate(Text1->text(), m_context.clock)) {
        Text1->setText(*date);
        return;
    }
    m_context.desktop.showMessage(RunOptions::InvalidDateMessage, QStringLiteral("Tavlo"), Desktop::Icon::None);
    Text1->clear();
}

void FrmMain::swap()
{
    const QString from = txtFrom->text();
    txtFrom->setText(txtTo->text());
    txtTo->setText(from);
    m_layouts->SaveLayout();
}

void FrmMain::browse(int index)
{
    QLineEdit* box = index == 0 ? txtFrom : txtTo;
    const QString chosen = BrowseForFolder(m_context.desktop, BrowseTitle, FolderRef(box->text()), FolderRef(0));
    if (!chosen.isEmpty())
        box->setText(chosen);
    btnUpdateLayout->setEnabled(true);
}

void FrmMain::setSurfaceEnabled(bool enabled)
{
    m_surface->setEnabled(enabled);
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
        StartStop::centre(*this);
    }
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

std::optional<CopyOptions> FrmMain::runOptions()
{
    normaliseDate();
    return RunOptions::fromLayout(layoutValues(), m_context.clock);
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
        setSurfaceEnabled(true);
        if (m_closeAfterRun)
            QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (!m_dialog) {
        m_dialog = new frmDialog(m_context.appFolder, this);
        connect(m_dialog->CancelButton, &QPushButton::clicked, m_copyRun.get(), &CopyRun::btnCopyClick);
    }
    m_dialog->show();
    askTitleBarOnly(*m_dialog);
    setSurfaceEnabled(false);
    m_dialog->setWindowTitle(QStringLiteral("Wait..."));
    m_dialog->CancelButton->setEnabled(state == RunState::Running);
}

void FrmMain::showStatusText(const QString& text)
{
    if (Lbl_CopyInfo->text() != text) {
        Lbl_CopyInfo->setText(text);
        Lbl_CopyInfo->adjustSize();
    }
    // After a run with failures the status leads to them.
    const bool leadsToFailures = !m_copyRun->running() && m_copyRun->failures() > 0;
    Lbl_CopyInfo->setCursor(leadsToFailures ? Qt::PointingHandCursor : Qt::ArrowCursor);
    Lbl_CopyInfo->setToolTip(leadsToFailures ? QStringLiteral(" Show the failures in the log ") : QString());
}

void FrmMain::showFirstFailure()
{
    if (m_copyRun->running())
        return;
    if (const std::optional<int> line = m_copyRun->firstFailureLine(); line && showLogAtLine)
        showLogAtLine(*line);
}

void FrmMain::showProgress(const QString& counts, const QString& folder)
{
    if (m_dialog)
        m_dialog->showProgress(counts, folder);
}

bool FrmMain::inFront() const
{
    return isActiveWindow() || (m_dialog && m_dialog->isActiveWindow());
}

void FrmMain::showCopyCaption(const QString& caption)
{
    btnCopy->setText(caption);
}

void FrmMain::enableLogButton(bool enabled)
{
    btnLog->setEnabled(enabled);
}

void FrmMain::enableClearButton(bool enabled)
{
    if (setClearButtonEnabled)
        setClearButtonEnabled(enabled);
}

void FrmMain::finishTimerEnded()
{
    if (chkAvslutt->isChecked())
        close();
}

LayoutValues FrmMain::layoutValues() const
{
    LayoutValues values;
    values.FromPath = txtFrom->text();
    values.ToPath = txtTo->text();
    values.FileDate = Text1->text();
    values.FileExclude = Text2->text();
    values.FilePattern = txtPattern->text();
    values.SubDir = chkSubDir->isChecked();
    values.Recourse = chkRecourse->isChecked();
    values.AttributeDont = chkAttributeDont->isChecked();
    values.AttributeTurnOff = chkAttributeTurnOff->isChecked();
    values.Date = chkDate->isChecked();
    values.Hidden = chkHidden->isChecked();
    values.ReadOnly = chkReadOnly->isChecked();
    values.CopyifExisting = chkCopyifExisting->isChecked();
    values.OverCopy = chkOverCopy->isChecked();
    values.SlashK = chkSlashK->isChecked();
    values.Exclude = chkExclude->isChecked();
    values.ExitProg = chkAvslutt->isChecked();
    return values;
}

void FrmMain::showLayoutValues(const LayoutValues& values)
{
    // The ticks first: ticking Date writes yesterday into the date box, which
    // the layout's own date then replaces.
    chkSubDir->setChecked(values.SubDir);
    chkRecourse->setChecked(values.Recourse);
    chkAttributeDont->setChecked(values.AttributeDont);
    chkAttributeTurnOff->setChecked(values.AttributeTurnOff);
    chkDate->setChecked(values.Date);
    chkHidden->setChecked(values.Hidden);
    chkReadOnly->setChecked(values.ReadOnly);
    chkCopyifExisting->setChecked(values.CopyifExisting);
    chkOverCopy->setChecked(values.OverCopy);
    chkSlashK->setChecked(values.SlashK);
    chkExclude->setChecked(values.Exclude);
    chkAvslutt->setChecked(values.ExitProg);
    txtFrom->setText(values.FromPath);
    txtTo->setText(values.ToPath);
    Text1->setText(values.FileDate);
    Text2->setText(values.FileExclude);
    txtPattern->setText(values.FilePattern);
}

QStringList FrmMain::layoutNames() const
{
    QStringList names;
    for (int row = 0; row < lstLayout->count(); ++row)
        names.append(lstLayout->item(row)->text());
    return names;
}

int FrmMain::selectedLayoutRow() const
{
    const QList<QListWidgetItem*> selected = lstLayout->selectedItems();
    return selected.isEmpty() ? -1 : lstLayout->row(selected.first());
}

void FrmMain::setLayoutNames(const QStringList& names)
{
    const QSignalBlocker blocker(lstLayout);
    lstLayout->clear();
    lstLayout->addItems(names);
}

void FrmMain::appendLayoutName(const QString& name)
{
    lstLayout->addItem(name);
    {
        const QSignalBlocker blocker(lstLayout);
        KillLBDupes(*lstLayout);
    }
    FitListWidth(lstLayout);
}

void FrmMain::removeLayoutRow(int row)
{
    {
        const QSignalBlocker blocker(lstLayout);
        delete lstLayout->takeItem(row);
    }
    FitListWidth(lstLayout);
}

void FrmMain::selectLayoutRow(int row)
{
    lstLayout->setCurrentRow(row);
}

void FrmMain::clearLayoutSelection()
{
    const QSignalBlocker blocker(lstLayout);
    lstLayout->setCurrentRow(-1);
    lstLayout->clearSelection();
}

void FrmMain::enableLayoutList(bool enabled)
{
    lstLayout->setEnabled(enabled);
}

QString FrmMain::newLayoutName() const
{
    return txtNewTask->text();
}

void FrmMain::showNewLayoutName(const QString& name)
{
    txtNewTask->setText(name);
}

void FrmMain::enableUpdateButton(bool enabled)
{
    btnUpdateLayout->setEnabled(enabled);
}

void FrmMain::KillLBDupes(QListWidget& list)
{
    for (int i = 0; i < list.count() - 1; ++i) {
        for (int j = i + 1; j <= list.count() - 1;) {
            if (list.item(j)->text() == list.item(i)->text())
                delete list.takeItem(j);
            else
                ++j;
        }
    }
}
