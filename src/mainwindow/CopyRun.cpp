#include "CopyRun.h"

#include "Clock.h"
#include "CopyFile.h"
#include "DateTimeText.h"
#include "Desktop.h"
#include "FileSystem.h"
#include "FolderPaths.h"
#include "FrmMain.h"
#include "LogLine.h"
#include "LogStore.h"
#include "frmDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

const QString CancelCaption = QStringLiteral("Cancel");
const QString CopyCaption = QStringLiteral("Copy");

} // namespace

CopyRun::CopyRun(FrmMain& window)
    : m_window(window)
{}

void CopyRun::btnCopyClick()
{
    // While the engine winds up after a cancel, no second run may start inside the first.
    if (m_engineRunning && m_window.btnCopy->text() != CancelCaption)
        return;
    if (!m_dialog) {
        m_dialog = new frmDialog(m_window.context().appFolder, &m_window);
        connect(m_dialog->CancelButton, &QPushButton::clicked, this, &CopyRun::btnCopyClick);
    }
    m_dialog->show();
    m_window.setSurfaceEnabled(false);
    m_dialog->setWindowTitle(QStringLiteral("Wait..."));
    setStatusText(CopyFile::CheckingStatus);
    if (m_window.btnCopy->text() == CancelCaption)
        cancelBranch();
    else
        startBranch();
}

void CopyRun::cancelBranch()
{
    m_flags.CancelRequested = true;
    m_window.btnCopy->setText(CopyCaption);
    m_window.context().logStore.log().appendLine(LogLine::cancelLine(m_window.context().clock));
    if (m_engineRunning) {
        // The engine still winds up (it makes the target folders and lists
        // the folders above): the dialog stays up until it has returned, and
        // says why the window is not usable yet.
        m_dialog->CancelButton->setEnabled(false);
        setStatusText(QStringLiteral("Status: Cancelling..."));
        return;
    }
    sharedTail();
}

void CopyRun::startBranch()
{
    m_window.Timer1->stop();
    FinishStage = false;
    m_flags.RunHeaderPending = true;
    m_window.normaliseDate();
    m_flags.CancelRequested = false;
    m_window.btnCopy->setText(CancelCaption);

    m_failures = 0;
    // A run refused before it began ends as a cancelled one: no finish sound
    // and no exit, so the user can mend the box.
    bool refused = true;
    if (const std::optional<CopyOptions> options = readOptions()) {
        if (targetInsideSource(options->FromPath, options->ToPath)) {
            m_window.context().desktop.showMessage(QStringLiteral("The target folder lies inside the source folder."),
                                                   QStringLiteral("Tavlo"), Desktop::Icon::Warning);
        } else {
            refused = false;
            // Taken before the walk, which changes the current folder.
            const QByteArray target = absoluteFolderPath(options->ToPath);
            m_engineRunning = true;
            CopyFile engine(*this, m_flags, m_window.context().clock);
            engine.CopyTree(options->FromPath, options->ToPath, *options);
            m_engineRunning = false;
            m_failures = engine.failureCount();
            // "DONE" means the copies are on the disk.
            (void)FileSystem::flushFileSystem(target.isEmpty() ? QByteArrayLiteral("/") : target);
        }
    }
    if (refused)
        m_flags.CancelRequested = true;

    if (m_dialog)
        m_dialog->stopAtFirstFrame();
    m_window.setSurfaceEnabled(true);
    closeDialog();
    setStatusText(doneStatus());
    m_window.btnCopy->setText(CopyCaption);
    LogStore& logStore = m_window.context().logStore;
    if (logStore.log().count() > 0)
        logStore.log().appendLine(LogLine::doneLine(m_window.context().clock));
    logStore.SaveLog();
    sharedTail();

    if (m_closeAfterRun)
        QTimer::singleShot(0, &m_window, &QWidget::close);
}

void CopyRun::sharedTail()
{
    if (!m_flags.CancelRequested)
        m_window.Timer1->start();
    closeDialog();
    setStatusText(doneStatus());
    m_window.btnCopy->setText(CopyCaption);
    if (!m_engineRunning)
        m_window.setSurfaceEnabled(true);
}

void CopyRun::closeDialog()
{
    if (m_dialog) {
        m_dialog->hide();
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
}

QString CopyRun::doneStatus() const
{
    return m_failures > 0 ? QStringLiteral("Status: DONE (%1 failed)").arg(m_failures) : QStringLiteral("Status: DONE");
}

std::optional<CopyOptions> CopyRun::readOptions()
{
    const FrmMain& w = m_window;
    CopyOptions options;
    options.FromPath = w.txtFrom->text();
    options.ToPath = w.txtTo->text();
    options.SubDir = w.chkSubDir->isChecked();
    options.Recourse = w.chkRecourse->isChecked();
    options.FilePattern = w.txtPattern->text();
    options.AttributeDont = w.chkAttributeDont->isChecked();
    options.AttributeTurnOff = w.chkAttributeTurnOff->isChecked();
    options.Date = w.chkDate->isChecked();
    const QString dateText = w.Text1->text();
    options.Hidden = w.chkHidden->isChecked();
    options.ReadOnly = w.chkReadOnly->isChecked();
    options.CopyifExisting = w.chkCopyifExisting->isChecked();
    options.OverCopy = w.chkOverCopy->isChecked();
    options.SlashK = w.chkSlashK->isChecked();
    options.Exclude = w.chkExclude->isChecked();
    options.FileExclude = w.Text2->text();

    const auto parsed = DateTimeText::parse(dateText, m_window.context().clock.now().date());
    if (parsed)
        options.FileDate = QDateTime(parsed->date, parsed->time.value_or(QTime(0, 0)));
    // With no readable date the date test cannot be made: the run copies nothing.
    if (options.Date && !parsed)
        return std::nullopt;
    return options;
}

void CopyRun::timerTick()
{
    if (!FinishStage) {
        m_window.context().desktop.playSound(m_window.context().appFolder + QStringLiteral("/Finish.wav"));
        FinishStage = true;
        return;
    }
    m_window.Timer1->stop();
    if (m_window.chkAvslutt->isChecked())
        m_window.close();
}

void CopyRun::cancelAndCloseAfterwards()
{
    m_closeAfterRun = true;
    if (m_window.btnCopy->text() == CancelCaption)
        btnCopyClick();
}

void CopyRun::setStatusText(const QString& text)
{
    QLabel* label = m_window.Lbl_CopyInfo;
    if (label->text() != text) {
        label->setText(text);
        label->adjustSize();
    }
}

void CopyRun::appendLogLine(const QString& line)
{
    m_window.context().logStore.log().appendLine(line);
}

qsizetype CopyRun::logLineCount() const
{
    return m_window.context().logStore.log().count();
}

void CopyRun::setLogButtonEnabled(bool enabled)
{
    m_window.btnLog->setEnabled(enabled);
}

void CopyRun::setClearButtonEnabled(bool enabled)
{
    if (m_window.setClearButtonEnabled)
        m_window.setClearButtonEnabled(enabled);
}

bool CopyRun::confirmOverwrite(const QString& question)
{
    return m_window.context().desktop.askYesNo(question, QStringLiteral("Tavlo"), Desktop::Icon::Question, false);
}

void CopyRun::yield()
{
    m_yield();
}
