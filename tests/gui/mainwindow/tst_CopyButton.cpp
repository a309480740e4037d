// The Copy button's run: progress dialog, cancel, log lines, log file and finish timer.
#include "gui/dialogs/frmLog.h"
#include "gui/widgets/Twips.h"
#include "log/LogLine.h"
#include "run/CopyRun.h"
#include "settings/LastResult.h"
#include "settings/SettingsKeys.h"
#include "support/MainWindowControls.h"
#include "support/MainWindowFixture.h"
#include "support/RunLogLines.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

// A main window whose folders point at a small tree in the temporary program folder.
struct RunFixture : MainWindowFixture {
    // Paths are kept as encoded bytes, the form the TestFiles helpers are given, and decoded for
    // the window's text boxes. Only the source is created by the constructor; a plain run has to
    // make the target itself, and tests that need something in the way there create it first.
    QByteArray source = QFile::encodeName(appFolder + "/src");
    QByteArray target = QFile::encodeName(appFolder + "/dst");

    RunFixture()
    {
        TestFiles::makeFolder(source);
        TestFiles::writeFile(source + "/a.txt", "a");
        TestFiles::writeFile(source + "/b.txt", "b");
        FrmMain& window = w();
        ui(window).txtFrom->setText(QFile::decodeName(source));
        ui(window).txtTo->setText(QFile::decodeName(target));
        // These options start unticked, so a test sees only the effect of those it ticks itself.
        // chkOverCopy is not in the list: a test that depends on whether existing files are asked
        // about sets it on its own.
        for (QCheckBox* box :
             {ui(window).chkAttributeDont, ui(window).chkAttributeTurnOff, ui(window).chkDate, ui(window).chkHidden,
              ui(window).chkReadOnly, ui(window).chkCopyifExisting, ui(window).chkSlashK, ui(window).chkExclude,
              ui(window).chkAvslutt, ui(window).chkOnlyChanged, ui(window).chkKeepHistory, ui(window).chkRemoveGone})
            box->setChecked(false);
        // Several tests read isVisible() on the window or its dialog, which is true only when the
        // parents are shown as well.
        window.show();
    }

    QStringList log() const { return logStore.log().lines(); }

    // Clicks Copy and lets the event loop run until the run has ended.
    bool copy()
    {
        // The click only starts the run; the walk goes on in its own thread, and its questions and
        // its end are handled while the loop below spins.
        QTest::mouseClick(ui(w()).btnCopy, Qt::LeftButton);
        // False after 60 seconds without an end, so callers wrap copy() in QVERIFY and fail
        // instead of hanging.
        return QTest::qWaitFor([this] { return !w().copyRun().running(); }, 60000);
    }
};

using namespace RunLogLines;

} // namespace

// The tests share no fields: each builds its own RunFixture, with its own window, log and fake
// desktop. What exists only during a run is captured in the desktop's whenAsked callback and
// checked after the run has ended.
class CopyButtonTest : public QObject {
    Q_OBJECT

private slots:
    // Dates are compared as text in month/day/year order, so the locale is fixed before the first
    // test.
    void initTestCase() { useUsLocale(); }

    void fullRun();
    void runWithoutFilesLeavesEmptyLogAlone();
    void unwritableLogIsTold();
    void cancelThroughDialog();
    void finishTimer_data();
    void finishTimer();
    void newRunStopsPendingTimer();
    void refusedRunEndsAsCancelled_data();
    void refusedRunEndsAsCancelled();
    void emptyDateIsYesterdayWhenRunStarts();
    void stopRequestDuringRun_data();
    void stopRequestDuringRun();
    void exitAfterCopyingLeavesLogWindowAlone();
    void failuresShowInStatus();
    void progressShowsTheRunsCounts();
    void statusClickOpensLogAtFirstFailure();
    void notificationAfterLongRunUnseen_data();
    void notificationAfterLongRunUnseen();
    void overwriteQuestionGoesToDesktop();
    void questionsInWalkOrderOnWindowThread();
    void overwriteAnswers_data();
    void overwriteAnswers();
    void stopWhileAsked();
    void lastResultUnderTheList();
    void missingDiskIsAskedAbout_data();
    void missingDiskIsAskedAbout();
};

void CopyButtonTest::fullRun()
{
    RunFixture f;
    FrmMain& w = f.w();
    QVERIFY(f.copy());

    const QString src = QFile::decodeName(f.source);
    const QString dst = QFile::decodeName(f.target);
    // One header, one line for each file in the order of the walk, then the done line.
    QCOMPARE(f.log(), QStringList({Header, src + "/a.txt  -->  " + dst + "/a.txt",
                                   src + "/b.txt  -->  " + dst + "/b.txt", Done}));
    QCOMPARE(TestFiles::readFile(f.target + "/b.txt"), QByteArray("b"));
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), QStringLiteral("Status: DONE"));
    QCOMPARE(ui(w).btnCopy->text(), QStringLiteral("Copy"));
    QVERIFY(ui(w).btnCopy->isEnabled());
    QVERIFY(ui(w).btnLog->isEnabled());
    // A run that went through leaves the finish timer running; finishTimer() follows it from
    // there.
    QVERIFY(ui(w).Timer1->isActive());
    QCOMPARE(w.progressDialog(), nullptr);
    // Lines are joined with CR LF and the last one is ended too: four log lines give four line
    // ends in the file.
    QCOMPARE(TestFiles::readFile(QFile::encodeName(f.appFolder + "/Log.dat")),
             (f.log().join("\r\n") + "\r\n").toUtf8());
}

void CopyButtonTest::runWithoutFilesLeavesEmptyLogAlone()
{
    RunFixture f;
    FrmMain& w = f.w();
    // Matches neither a.txt nor b.txt, so the run ends without copying anything.
    ui(w).txtPattern->setText(QStringLiteral("*.none"));
    QVERIFY(f.copy());
    QVERIFY(f.log().isEmpty());
    // With nothing copied and an empty log, not even the done line is added, and no log file
    // appears.
    QVERIFY(!TestFiles::exists(QFile::encodeName(f.appFolder + "/Log.dat")));

    // With lines from before, the done line follows them and the file is written.
    f.logStore.log().appendLine(QStringLiteral("earlier"));
    QVERIFY(f.copy());
    // No header here: it comes only with a run that has something to log before its end.
    QCOMPARE(f.log(), QStringList({"earlier", Done}));
    QVERIFY(TestFiles::exists(QFile::encodeName(f.appFolder + "/Log.dat")));
}

void CopyButtonTest::unwritableLogIsTold()
{
    // A folder where "Log.dat" should be binds root too.
    RunFixture f;
    TestFiles::makeFolder(QFile::encodeName(f.appFolder + "/Log.dat"));
    QVERIFY(f.copy());
    // Failing to write the log does not undo or stop the copying.
    QCOMPARE(TestFiles::readFile(f.target + "/b.txt"), QByteArray("b"));
    QVERIFY(f.w().copyRun().logFailure());
    QCOMPARE(f.desktop.messages.size(), 1);
    QVERIFY2(f.desktop.messages.first().text.startsWith(
                 QStringLiteral("The copy log %1/Log.dat could not be written (").arg(f.appFolder)),
             qPrintable(f.desktop.messages.first().text));

    // The next run that is logged says nothing.
    TestFiles::removeTree(QFile::encodeName(f.appFolder + "/Log.dat"));
    QVERIFY(f.copy());
    // The failure belongs to one run: the next one clears it, and the message count stays at the
    // single message from before.
    QVERIFY(!f.w().copyRun().logFailure());
    QCOMPARE(f.desktop.messages.size(), 1);
}

// The walk waits on the overwrite question of a.txt; Cancel is clicked while it is up.
void CopyButtonTest::cancelThroughDialog()
{
    RunFixture f;
    FrmMain& w = f.w();
    // Disabled beforehand to show that a cancelled run leaves it so, while a full run enables it.
    ui(w).btnLog->setEnabled(false);
    // Without this the existing a.txt would not lead to a question, and the test would have no
    // moment at which to cancel.
    ui(w).chkOverCopy->setChecked(false);
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.target + "/a.txt", "old");
    bool windingUpDisabled = false;
    bool secondCopyIgnored = false;
    bool dialogStaysUp = false;
    bool cancelDisabled = false;
    QString captionBefore;
    QString statusWhileCancelling;
    // Runs while the walk is held at the question, so the state in between can be seen. The values
    // go into locals and are checked after the run, because a failing QVERIFY in here would leave
    // only this callback, not the test.
    f.desktop.whenAsked = [&](const QString&) {
        QVERIFY(w.progressDialog());
        captionBefore = ui(w).btnCopy->text();
        QTest::mouseClick(w.progressDialog()->CancelButton(), Qt::LeftButton);
        // The engine has not returned yet: the dialog says so, the window stays disabled and Copy does nothing.
        dialogStaysUp = w.progressDialog() && w.progressDialog()->isVisible();
        // The first flag is tested before the dialog is used, since progressDialog() may be null
        // by then.
        cancelDisabled = dialogStaysUp && !w.progressDialog()->CancelButton()->isEnabled();
        statusWhileCancelling = ui(w).Lbl_CopyInfo->text();
        windingUpDisabled = !ui(w).btnCopy->isEnabled();
        const qsizetype lines = f.logStore.log().count();
        // Called directly, because the button is disabled and would swallow a click. An unchanged
        // number of log lines shows that no second run or cancel came of it.
        w.copyRun().startOrCancel();
        secondCopyIgnored = f.logStore.log().count() == lines;
    };
    f.desktop.setNextAnswer(false);
    QVERIFY(f.copy());

    QCOMPARE(f.desktop.questions.size(), 1);
    QCOMPARE(captionBefore, QStringLiteral("Cancel"));
    QVERIFY(dialogStaysUp);
    QVERIFY(cancelDisabled);
    QCOMPARE(statusWhileCancelling, QStringLiteral("Status: Cancelling..."));
    QVERIFY(windingUpDisabled);
    QVERIFY(secondCopyIgnored);
    QCOMPARE(w.progressDialog(), nullptr);
    // The cancel came before the first copy, so there is neither a header nor a file line, but the
    // cancelled line and the done line are still written.
    QCOMPARE(f.log(), QStringList({Canceled, Done}));
    QCOMPARE(TestFiles::readFile(f.target + "/a.txt"), QByteArray("old"));
    QVERIFY(!TestFiles::exists(f.target + "/b.txt"));
    // No finish timer after a cancel: neither the sound nor the exit after copying may follow.
    QVERIFY(!ui(w).Timer1->isActive());
    QVERIFY(!ui(w).btnLog->isEnabled());
    QVERIFY(ui(w).btnCopy->isEnabled());
    QCOMPARE(ui(w).btnCopy->text(), QStringLiteral("Copy"));
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), QStringLiteral("Status: DONE (cancelled)"));
    QVERIFY(TestFiles::readFile(QFile::encodeName(f.appFolder + "/Log.dat")).startsWith("Copying Canceled: "));
}

// The last column says whether the window is gone after two ticks. That takes a ticked exit box
// that is still ticked at the second tick, and a run without failures.
void CopyButtonTest::finishTimer_data()
{
    QTest::addColumn<bool>("exitTicked");
    QTest::addColumn<bool>("clearedAfterFirstTick");
    QTest::addColumn<bool>("copyFails");
    QTest::addColumn<bool>("closed");
    QTest::newRow("exit after copying") << true << false << false << true;
    QTest::newRow("box cleared before the second tick") << true << true << false << false;
    QTest::newRow("no exit") << false << false << false << false;
    // The user is to see the failures: the program stays, the sound plays all the same.
    QTest::newRow("exit after copying, a copy failed") << true << false << true << false;
}

void CopyButtonTest::finishTimer()
{
    QFETCH(bool, exitTicked);
    QFETCH(bool, clearedAfterFirstTick);
    QFETCH(bool, copyFails);
    QFETCH(bool, closed);

    RunFixture f;
    FrmMain& w = f.w();
    ui(w).chkAvslutt->setChecked(exitTicked);
    // A folder named a.txt in the target makes that one copy fail, while b.txt still goes through;
    // hence exactly one failure in the status.
    if (copyFails) {
        TestFiles::makeFolder(f.target);
        TestFiles::makeFolder(f.target + "/a.txt");
    }
    const QString status = copyFails ? QStringLiteral("Status: DONE (1 failed)") : QStringLiteral("Status: DONE");
    QVERIFY(f.copy());
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), status);
    QVERIFY(ui(w).Timer1->isActive());

    // The timer's signal is emitted by hand so the test need not wait for the interval; the braces
    // build the private argument that QTimer::timeout takes. The first tick plays the sound and
    // sets the finish stage, but leaves the timer running and the window open.
    emit ui(w).Timer1->timeout({});
    QCOMPARE(f.desktop.sounds, QStringList{f.appFolder + "/Finish.wav"});
    QVERIFY(w.copyRun().finishStage());
    QVERIFY(ui(w).Timer1->isActive());
    QVERIFY(w.isVisible());
    // Clearing the box between the ticks must still keep the window open, so the box has to be
    // read at the second tick and not when the run starts or ends.
    if (clearedAfterFirstTick)
        ui(w).chkAvslutt->setChecked(false);

    // The second tick stops the timer and closes the window if that is due; it plays no second
    // sound.
    emit ui(w).Timer1->timeout({});
    QVERIFY(!ui(w).Timer1->isActive());
    QCOMPARE(f.desktop.sounds.size(), 1);
    QCOMPARE(w.isVisible(), !closed);
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), status);
    // Closing ran the stop sequence.
    QCOMPARE(TestFiles::exists(QFile::encodeName(f.appFolder + "/List.txt")), closed);
}

void CopyButtonTest::newRunStopsPendingTimer()
{
    RunFixture f;
    FrmMain& w = f.w();
    QVERIFY(f.copy());
    // Leaves the old timer halfway, with the sound played and the next tick due to decide about
    // closing.
    emit ui(w).Timer1->timeout({});
    QVERIFY(w.copyRun().finishStage());
    // The first run has filled the target, so the second would otherwise stop to ask about each
    // file.
    ui(w).chkOverCopy->setChecked(true);
    QTest::mouseClick(ui(w).btnCopy, Qt::LeftButton);
    // The run goes on on its own thread; its end has not been taken yet.
    QVERIFY(!ui(w).Timer1->isActive());
    // Checked before the event loop runs again: starting a run must stop the timer and reset the
    // stage at once, or a late tick could close the window in the middle of copying.
    QVERIFY(!w.copyRun().finishStage());
    QVERIFY(QTest::qWaitFor([&] { return !w.copyRun().running(); }, 60000));
    // The new run's timer begins at the first stage again, so its first tick plays the sound
    // instead of closing the window.
    QVERIFY(!w.copyRun().finishStage());
    QVERIFY(ui(w).Timer1->isActive());
}

void CopyButtonTest::refusedRunEndsAsCancelled_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Desktop::Icon>("icon");
    QTest::newRow("target inside the source")
        << "target inside"
        << "The target folder lies inside the source folder." << Desktop::Icon::Warning;
    QTest::newRow("unreadable date") << "date"
                                     << "Invalid Date Entered for /D" << Desktop::Icon::None;
}

// A run that never began plays no finish sound and never ends the program,
// so the user can mend the box.
void CopyButtonTest::refusedRunEndsAsCancelled()
{
    QFETCH(QString, refusal);
    QFETCH(QString, message);
    QFETCH(Desktop::Icon, icon);

    RunFixture f;
    FrmMain& w = f.w();
    // Ticked to show that even a requested exit does not follow a refused run.
    ui(w).chkAvslutt->setChecked(true);
    // The done line is added only to a log that already has lines, so this one makes the end of
    // the refused run visible.
    f.logStore.log().appendLine(QStringLiteral("earlier"));
    if (refusal == QLatin1String("date")) {
        ui(w).chkDate->setChecked(true);
        ui(w).Text1->setText(QStringLiteral("not a date"));
    } else {
        // A target below the source would have the walk copy its own output, so the run is refused
        // before the folder is made.
        ui(w).txtTo->setText(QFile::decodeName(f.source) + QStringLiteral("/inner"));
    }
    QVERIFY(f.copy());

    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages.first().text, message);
    QCOMPARE(f.desktop.messages.first().title, QStringLiteral("Tavlo"));
    QCOMPARE(f.desktop.messages.first().icon, icon);
    QVERIFY(!TestFiles::exists(f.target));
    QVERIFY(!TestFiles::exists(f.source + "/inner"));
    QCOMPARE(f.log(), QStringList({"earlier", Done}));
    QVERIFY(!ui(w).Timer1->isActive());
    QVERIFY(ui(w).btnCopy->isEnabled());
    QCOMPARE(ui(w).btnCopy->text(), QStringLiteral("Copy"));
    // The status reads as plain done, without the "(cancelled)" a cancelled run shows; what sets
    // the refusal apart is the message and the finish timer that never starts.
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), QStringLiteral("Status: DONE"));
    QCOMPARE(w.progressDialog(), nullptr);
}

void CopyButtonTest::emptyDateIsYesterdayWhenRunStarts()
{
    RunFixture f;
    FrmMain& w = f.w();
    ui(w).chkDate->setChecked(true);
    // An empty box is filled in when the run starts, unlike unreadable text, which refuses the
    // run.
    ui(w).Text1->clear();
    QVERIFY(f.copy());
    // The date used is written back into the box. It can be compared with a fixed text because the
    // window takes its time from the fixture's clock.
    QCOMPARE(ui(w).Text1->text(), QStringLiteral("12/13/2005"));
    QVERIFY(f.desktop.messages.isEmpty());
    QVERIFY(ui(w).Timer1->isActive());
}

void CopyButtonTest::failuresShowInStatus()
{
    RunFixture f;
    FrmMain& w = f.w();
    TestFiles::makeFolder(f.target);
    // The folder stands where the file a.txt should go, so that copy cannot succeed.
    TestFiles::makeFolder(f.target + "/a.txt");
    QVERIFY(f.copy());
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), QStringLiteral("Status: DONE (1 failed)"));
    QVERIFY(f.log().at(1).startsWith(QStringLiteral("Copy failed: ")));
}

namespace {

// Keeps what a widget shows at the moment it is hidden.
class AtHide final : public QObject {
public:
    // The callback runs while the widget still exists with its last texts. After the run
    // progressDialog() is null, so reading the labels then would be too late.
    AtHide(QWidget* widget, std::function<void()> take)
        : m_take(std::move(take))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            m_take();
        // The event is only watched; returning true would keep it from the widget.
        return false;
    }

private:
    std::function<void()> m_take;
};

// Prefers the tool tip, as a narrow label may show a shortened path and keep the whole one there.
QString fullText(const QLabel* label)
{
    return label->toolTip().isEmpty() ? label->text() : label->toolTip();
}

} // namespace

// The dialog's last reading, as it closes, is what the run did: the files and
// bytes copied, not the failed copy's; the walk's last folder.
void CopyButtonTest::progressShowsTheRunsCounts()
{
    RunFixture f;
    FrmMain& w = f.w();
    TestFiles::makeFolder(f.source + "/sub");
    TestFiles::writeFile(f.source + "/sub/c.bin", QByteArray(300 * 1024, 'c'));
    TestFiles::writeFile(f.source + "/sub/d.bin", QByteArray(5000, 'd'));
    TestFiles::makeFolder(f.target);
    TestFiles::makeFolder(f.target + "/sub");
    TestFiles::makeFolder(f.target + "/sub/d.bin");

    QTest::mouseClick(ui(w).btnCopy, Qt::LeftButton);
    frmDialog* dialog = w.progressDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Wait..."));
    QString counts;
    QString folder;
    AtHide atHide(dialog, [&] {
        counts = dialog->lblCounts()->text();
        folder = fullText(dialog->lblFolder());
    });
    // Four lines and the bar between the animation and Cancel, one below
    // the other, and the dialog no taller than they make it.
    const QRect animation = dialog->Ani()->geometry();
    const QList<QRect> between = {dialog->lblCounts()->geometry(), dialog->barWhole()->geometry(),
                                  dialog->lblWhole()->geometry(), dialog->lblTime()->geometry(),
                                  dialog->lblFolder()->geometry()};
    const QRect cancel = dialog->CancelButton()->geometry();
    int top = animation.bottom();
    int heights = 0;
    for (const QRect& part : between) {
        QVERIFY(part.top() >= top && dialog->rect().contains(part));
        top = part.bottom() + 1;
        heights += part.height();
    }
    QVERIFY(cancel.top() >= top && cancel.bottom() < dialog->height());
    QVERIFY(between.first().height() >= dialog->lblCounts()->fontMetrics().height());
    QVERIFY(dialog->height() - Twips::toPixels(1575) <= heights + 16);
    QCOMPARE(dialog->width(), Twips::toPixels(4365));
    QVERIFY(QTest::qWaitFor([&] { return !w.copyRun().running(); }, 60000));

    // a.txt, b.txt and sub/c.bin: 2 + 300 * 1024 bytes. The test's clock stands still: no time has passed.
    QCOMPARE(counts, QStringLiteral("3 files copied, 300.0 KiB, 0 B/s"));
    QCOMPARE(folder, QFile::decodeName(f.source) + QStringLiteral("/sub/"));
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), QStringLiteral("Status: DONE (1 failed)"));
}

// The click on "Status: DONE (N failed)" opens the log at the last run's
// first failure, not at an older one; after a run without failures it opens nothing.
void CopyButtonTest::statusClickOpensLogAtFirstFailure()
{
    RunFixture f;
    FrmMain& w = f.w();
    CopyLog& log = f.logStore.log();
    log.appendLine(QStringLiteral("Copy failed: /old/x  -->  /older/x (Is a directory)"));
    for (int line = 0; line < 200; ++line)
        log.appendLine(QStringLiteral("/old/file %1  -->  /older/file %1").arg(line));
    // Names run from f000.txt to f059.txt. The files after the failure give the list enough lines
    // below it to scroll the failed line to the very top.
    for (int file = 0; file < 60; ++file)
        TestFiles::writeFile(f.source + QStringLiteral("/f%1.txt").arg(file, 3, 10, QLatin1Char('0')).toUtf8(), "f");
    TestFiles::makeFolder(f.target);
    // Two failures, so that opening at the first can be told from opening at the last.
    TestFiles::makeFolder(f.target + "/f030.txt");
    TestFiles::makeFolder(f.target + "/f040.txt");

    frmLog logWindow(f.logStore, f.registry, &w);
    int opened = 0;
    int topRow = -1;
    int currentRow = -1;
    QObject::connect(&w, &FrmMain::logRequestedAt, [&](int line) {
        ++opened;
        logWindow.showLine(line);
        // Queued before exec() so that it fires inside the log window's own loop, when the window
        // is up and scrolled. It reads the position and then accepts, which ends that loop and
        // lets the click return.
        QTimer::singleShot(0, &logWindow, [&] {
            topRow = logWindow.List1()->indexAt(QPoint(1, 1)).row();
            currentRow = logWindow.List1()->currentIndex().row();
            logWindow.accept();
        });
        logWindow.exec();
    });
    QVERIFY(f.copy());
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), QStringLiteral("Status: DONE (2 failed)"));
    // The search starts at 201, the first line this run added, and so passes over the old failure.
    // The pattern begins and ends with a wildcard because the list's indexOf() matches whole
    // lines.
    const int firstFailure =
        int(f.log().indexOf(QRegularExpression(QStringLiteral("Copy failed: .*f030\\.txt .*")), 201));
    QVERIFY(firstFailure > 201);

    QTest::mouseClick(ui(w).Lbl_CopyInfo, Qt::LeftButton);
    QCOMPARE(opened, 1);
    QCOMPARE(topRow, firstFailure);
    QCOMPARE(currentRow, firstFailure);

    // A run without failures: the status leads nowhere.
    TestFiles::removeTree(f.target);
    QVERIFY(f.copy());
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), QStringLiteral("Status: DONE"));
    QTest::mouseClick(ui(w).Lbl_CopyInfo, Qt::LeftButton);
    QCOMPARE(opened, 1);
}

// An empty title means that no notification is expected. Eleven seconds are enough and ten are
// not, and even a long run stays silent when the window is in front. The bytes are those of the
// copied files: 1 for a.txt and 4 for b.txt make 5 B, and 4 B are left when a.txt fails.
void CopyButtonTest::notificationAfterLongRunUnseen_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<bool>("away");
    QTest::addColumn<bool>("copyFails");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("long run, away") << 11 << true << false << "Tavlo: copy done"
                                    << "2 files copied, 5 B in 0:11";
    QTest::newRow("long run with a failure, away") << 11 << true << true << "Tavlo: copy done, 1 failed"
                                                   << "1 file copied, 4 B in 0:11";
    QTest::newRow("ten seconds, away") << 10 << true << false << ""
                                       << "";
    QTest::newRow("long run, in front") << 11 << false << false << ""
                                        << "";
}

// The time passes and the user turns to another window while the walk waits
// on the overwrite question of b.txt, which is answered Yes.
void CopyButtonTest::notificationAfterLongRunUnseen()
{
    QFETCH(int, seconds);
    QFETCH(bool, away);
    QFETCH(bool, copyFails);
    QFETCH(QString, title);
    QFETCH(QString, text);

    RunFixture f;
    FrmMain& w = f.w();
    ui(w).chkOverCopy->setChecked(false);
    TestFiles::writeFile(f.source + "/b.txt", "bbbb");
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.target + "/b.txt", "old");
    if (copyFails)
        TestFiles::makeFolder(f.target + "/a.txt");
    QWidget elsewhere;
    elsewhere.setWindowTitle(QStringLiteral("Another program"));
    bool activated = false;
    f.desktop.setNextAnswer(true);
    f.desktop.whenAsked = [&](const QString&) {
        // Only the fixture's clock moves, so the run counts as long without the test waiting.
        f.clock.set(f.clock.now().addSecs(seconds));
        QWidget* front = away ? &elsewhere : static_cast<QWidget*>(&w);
        front->show();
        front->activateWindow();
        // The result is kept and checked after the run: if the window system never activated the
        // chosen window, the test says so instead of blaming the notification.
        activated = QTest::qWaitForWindowActive(front);
    };
    QVERIFY(f.copy());
    QVERIFY(activated);
    QCOMPARE(f.desktop.questions.size(), 1);
    if (title.isEmpty()) {
        QVERIFY(f.desktop.notifications.isEmpty());
        return;
    }
    QCOMPARE(f.desktop.notifications.size(), 1);
    QCOMPARE(f.desktop.notifications.first().title, title);
    QCOMPARE(f.desktop.notifications.first().text, text);
}

void CopyButtonTest::overwriteQuestionGoesToDesktop()
{
    RunFixture f;
    FrmMain& w = f.w();
    ui(w).chkOverCopy->setChecked(false);
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.target + "/a.txt", "old");
    f.desktop.setNextAnswer(false);
    QVERIFY(f.copy());
    QCOMPARE(f.desktop.questions.size(), 1);
    QCOMPARE(f.desktop.questions.first().title, QStringLiteral("Tavlo"));
    QCOMPARE(f.desktop.questions.first().icon, Desktop::Icon::Question);
    // Under the question, the two files' sizes and times.
    QVERIFY2(f.desktop.questionDetails.first().startsWith(QStringLiteral("Existing: 3 B, modified ")),
             qPrintable(f.desktop.questionDetails.first()));
    // No keeps the existing file but does not end the run: b.txt is still copied.
    QCOMPARE(TestFiles::readFile(f.target + "/a.txt"), QByteArray("old"));
    QCOMPARE(TestFiles::readFile(f.target + "/b.txt"), QByteArray("b"));
}

// The walk asks one question at a time, in its own order, on the window's
// thread with the dialog up; each answer decides its own file, and what the
// walk logged before a question is in the log when it is asked.
Q_DECLARE_METATYPE(OverwriteAnswer)

namespace {

// a.txt, b.txt and c.txt in the source and, as "old", in the target; the question is asked.
void askAboutThreeTargets(RunFixture& f)
{
    // Unticked, so that each existing target leads to a question.
    ui(f.w()).chkOverCopy->setChecked(false);
    TestFiles::makeFolder(f.target);
    for (const char* name : {"a", "b", "c"}) {
        // Each source file holds its own letter, so a target's content tells whether it was
        // overwritten: "b" if it was, "old" if not.
        TestFiles::writeFile(f.source + "/" + name + ".txt", name);
        TestFiles::writeFile(f.target + "/" + name + ".txt", "old");
    }
}

} // namespace

void CopyButtonTest::overwriteAnswers_data()
{
    // The answers given in turn, the questions asked, the files overwritten.
    QTest::addColumn<QList<OverwriteAnswer>>("answers");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QStringList>("overwritten");
    QTest::addColumn<QString>("status");

    using A = OverwriteAnswer;
    const QString done = QStringLiteral("Status: DONE");
    QTest::newRow("Yes, No, Yes") << QList<A>{A::Yes, A::No, A::Yes} << 3 << QStringList{"a", "c"} << done;
    // One answer settles all three files; the count of one question shows that b.txt and c.txt
    // were not asked about.
    QTest::newRow("Yes to All") << QList<A>{A::YesToAll} << 1 << QStringList{"a", "b", "c"} << done;
    QTest::newRow("No, then Yes to All") << QList<A>{A::No, A::YesToAll} << 2 << QStringList{"b", "c"} << done;
    QTest::newRow("No to All") << QList<A>{A::NoToAll} << 1 << QStringList{} << done;
    // Cancel at b.txt keeps the a.txt already overwritten, and c.txt is neither asked about nor
    // touched.
    QTest::newRow("Yes, then Cancel") << QList<A>{A::Yes, A::Cancel} << 2 << QStringList{"a"}
                                      << QStringLiteral("Status: DONE (cancelled)");
}

void CopyButtonTest::overwriteAnswers()
{
    QFETCH(QList<OverwriteAnswer>, answers);
    QFETCH(int, asked);
    QFETCH(QStringList, overwritten);
    QFETCH(QString, status);

    RunFixture f;
    FrmMain& w = f.w();
    askAboutThreeTargets(f);
    // The answers queue up in order, one for each question.
    for (const OverwriteAnswer answer : answers)
        f.desktop.setNextAnswer(answer);
    QVERIFY(f.copy());

    QCOMPARE(f.desktop.questions.size(), asked);
    for (const QString name : {"a", "b", "c"}) {
        const QByteArray path = f.target + "/" + name.toUtf8() + ".txt";
        QCOMPARE(TestFiles::readFile(path), overwritten.contains(name) ? name.toUtf8() : QByteArray("old"));
    }
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), status);
    // A cancelled run has its cancelled line just before the done line, hence the second line from
    // the end. With No to All nothing is copied and the log may be too short for that; value()
    // then gives an empty string instead of reading out of range.
    QCOMPARE(LogLine::isRunEnd(f.log().value(f.log().size() - 2)), status.contains(QLatin1String("cancelled")));
}

// A cancel while the question is up (the dialog's Cancel, a signal, the
// window closing) closes it as No and ends the run at once.
void CopyButtonTest::stopWhileAsked()
{
    RunFixture f;
    FrmMain& w = f.w();
    askAboutThreeTargets(f);
    // A Yes is waiting, yet a.txt must stay "old": the cancel given during the question overrides
    // the answer.
    f.desktop.setNextAnswer(OverwriteAnswer::Yes);
    f.desktop.whenAsked = [&](const QString&) { w.copyRun().cancel(); };
    QVERIFY(f.copy());

    // The run ends at this question; b.txt and c.txt do not bring up another.
    QCOMPARE(f.desktop.questions.size(), 1);
    for (const char* name : {"a", "b", "c"})
        QCOMPARE(TestFiles::readFile(f.target + "/" + name + ".txt"), QByteArray("old"));
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), QStringLiteral("Status: DONE (cancelled)"));
}

void CopyButtonTest::questionsInWalkOrderOnWindowThread()
{
    RunFixture f;
    FrmMain& w = f.w();
    ui(w).chkOverCopy->setChecked(false);
    TestFiles::makeFolder(f.source + "/sub");
    TestFiles::writeFile(f.source + "/sub/c.txt", "c");
    TestFiles::writeFile(f.source + "/sub/d.txt", "d");
    TestFiles::makeFolder(f.target);
    TestFiles::makeFolder(f.target + "/sub");
    const QList<QByteArray> names{"a.txt", "b.txt", "sub/c.txt", "sub/d.txt"};
    for (const QByteArray& name : names)
        TestFiles::writeFile(f.target + "/" + name, "old");
    // In walk order: a.txt yes, b.txt no, sub/c.txt no, sub/d.txt yes.
    for (const bool yes : {true, false, false, true})
        f.desktop.setNextAnswer(yes);
    bool onWindowThread = true;
    bool dialogUp = true;
    QList<int> logLinesWhenAsked;
    f.desktop.whenAsked = [&](const QString&) {
        // Joined over all the questions, so a single one on the wrong thread turns the flag false
        // for good; the dialog check below works the same way.
        onWindowThread = onWindowThread && QThread::currentThread() == w.thread();
        dialogUp = dialogUp && w.progressDialog() && w.progressDialog()->isVisible();
        logLinesWhenAsked.append(f.logStore.log().count());
    };
    QVERIFY(f.copy());

    QStringList asked;
    for (const FakeDesktop::Message& question : f.desktop.questions)
        asked.append(question.text);
    QStringList expected;
    const QString dst = QFile::decodeName(f.target);
    for (const QByteArray& name : names)
        expected.append(QStringLiteral("The file %1/%2 already exists. Do you wish to overwrite it?")
                            .arg(dst, QFile::decodeName(name)));
    QCOMPARE(asked, expected);
    QVERIFY(onWindowThread);
    QVERIFY(dialogUp);
    // Nothing is logged before the first question, as the header comes with the first copy.
    // Copying a.txt then adds the header and its own line, which makes 2; the two files answered
    // with No add nothing, so the count stays at 2.
    QCOMPARE(logLinesWhenAsked, QList<int>({0, 2, 2, 2}));
    const QString src = QFile::decodeName(f.source);
    QCOMPARE(f.log(), QStringList({Header, src + "/a.txt  -->  " + dst + "/a.txt",
                                   src + "/sub/d.txt  -->  " + dst + "/sub/d.txt", Done}));
    QCOMPARE(TestFiles::readFile(f.target + "/a.txt"), QByteArray("a"));
    QCOMPARE(TestFiles::readFile(f.target + "/b.txt"), QByteArray("old"));
    QCOMPARE(TestFiles::readFile(f.target + "/sub/c.txt"), QByteArray("old"));
    QCOMPARE(TestFiles::readFile(f.target + "/sub/d.txt"), QByteArray("d"));
}

void CopyButtonTest::stopRequestDuringRun_data()
{
    QTest::addColumn<bool>("sessionEnd");
    QTest::newRow("close request (close box, termination signal)") << false;
    QTest::newRow("session checkpoint") << true;
}

// A stop asked for during a run cancels it first; the window closes once
// the engine has returned. A session checkpoint stores the data at once and
// ends nothing. Both come while the walk waits on the overwrite question of a.txt.
void CopyButtonTest::stopRequestDuringRun()
{
    QFETCH(bool, sessionEnd);
    RunFixture f;
    FrmMain& w = f.w();
    ui(w).chkOverCopy->setChecked(false);
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.target + "/a.txt", "old");
    // The window writes this file when it stores its data, so its existence tells whether storing
    // has happened yet.
    const QByteArray listPath = QFile::encodeName(f.appFolder + "/List.txt");
    bool storedAtOnce = false;
    bool stillShown = false;
    f.desktop.whenAsked = [&](const QString&) {
        if (sessionEnd)
            w.saveSession();
        else
            w.close();
        // Taken while the walk is still held: a checkpoint must have stored by now, while a close
        // request must not have, since it waits for the run to end.
        storedAtOnce = TestFiles::exists(listPath);
        stillShown = w.isVisible();
    };
    // No leaves a.txt alone, and in the checkpoint row the run then goes on to b.txt.
    f.desktop.setNextAnswer(false);
    QVERIFY(f.copy());

    QCOMPARE(storedAtOnce, sessionEnd);
    QVERIFY(stillShown);
    if (sessionEnd) {
        // The run went on to its end, and the window stays.
        QVERIFY(TestFiles::exists(f.target + "/b.txt"));
        QCOMPARE(ui(w).Lbl_CopyInfo->text(), QStringLiteral("Status: DONE"));
        QVERIFY(w.isVisible());
        return;
    }
    QCOMPARE(f.log(), QStringList({Canceled, Done}));
    QVERIFY(!TestFiles::exists(f.target + "/b.txt"));
    // The window may close only after the end of the run has been handled, so this check keeps the
    // event loop going until it does.
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(TestFiles::exists(listPath));
    QVERIFY(!ui(w).Timer1->isActive());
}

// "Exit after copying" ends the program with the log window open: the log
// window goes without storing its size, as every other window at the end.
void CopyButtonTest::exitAfterCopyingLeavesLogWindowAlone()
{
    RunFixture f;
    FrmMain& w = f.w();
    frmLog logWindow(f.logStore, f.registry, &w);
    // Clicking Log enters a nested event loop that lasts until the log window closes.
    QObject::connect(&w, &FrmMain::logRequested, [&logWindow] { logWindow.exec(); });
    ui(w).chkAvslutt->setChecked(true);
    QVERIFY(f.copy());
    QVERIFY(ui(w).Timer1->isActive());

    bool logWindowShown = false;
    // Queued now and run once exec() below has started the program's loop. The inner timer has to
    // be set before the click, because the click does not return while the log window is open.
    QTimer::singleShot(0, &w, [&] {
        // Inside the log window's own loop: the finish timer's two ticks.
        QTimer::singleShot(0, &w, [&] {
            logWindowShown = logWindow.isVisible();
            // The first tick plays the sound and the second closes the main window, both with the
            // log window's loop still running.
            emit ui(w).Timer1->timeout({});
            emit ui(w).Timer1->timeout({});
        });
        QTest::mouseClick(ui(w).btnLog, Qt::LeftButton);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If the stop sequence fails to end the loop, exit code 1 after 20 seconds fails the
    // comparison below instead of leaving the test hanging.
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(20000);
    // The program's own loop, which the stop sequence ends.
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY(logWindowShown);
    QVERIFY(!logWindow.isVisible());
    QVERIFY(TestFiles::exists(QFile::encodeName(f.appFolder + "/List.txt")));
    // Neither number may have been replaced by the log window's real size.
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("LogWidth")), -999);
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("LogHeight")), -999);
}

void CopyButtonTest::lastResultUnderTheList()
{
    RunFixture f;
    FrmMain& w = f.w();
    const QString name = ui(w).lstLayout->item(0)->text();
    const QString key = SettingsRoot + name;
    // The layout is stored before it is selected, since selecting it is what brings these values
    // into the window. OverCopy 0 makes the runs below ask about existing files.
    QCOMPARE(f.registry.SetStringValue(key, QStringLiteral("FromPath"), QFile::decodeName(f.source)),
             RegistryStatus::Success);
    QCOMPARE(f.registry.SetStringValue(key, QStringLiteral("ToPath"), QFile::decodeName(f.target)),
             RegistryStatus::Success);
    QCOMPARE(f.registry.SetDwordValue(key, QStringLiteral("OverCopy"), 0), RegistryStatus::Success);
    ui(w).lstLayout->item(0)->setSelected(true);
    QCOMPARE(ui(w).lblLastRun->text(), QStringLiteral("Last run: none yet"));
    // The ordinary text colour, kept to tell the failure colour from it and to check that it
    // returns.
    const QColor plain = ui(w).lblLastRun->palette().color(QPalette::WindowText);

    // Cancelled at the overwrite question: a.txt is there already.
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.target + "/a.txt", "old");
    f.desktop.setNextAnswer(OverwriteAnswer::Cancel);
    QVERIFY(f.copy());
    std::optional<LastResult> last = LastResult::read(f.registry, name);
    QVERIFY(last);
    QCOMPARE(last->end, LastResult::End::Cancelled);
    // Only the end is compared, as the line begins with the time of the run.
    QVERIFY2(ui(w).lblLastRun->text().endsWith(QStringLiteral(" \u2014 cancelled, 0 files copied")),
             qPrintable(ui(w).lblLastRun->text()));

    // A folder where b.txt should go: failed, in the failure colour.
    TestFiles::makeFolder(f.target + "/b.txt");
    // Answers the question about a.txt, which is thus the one file copied; b.txt is the one
    // failure.
    f.desktop.setNextAnswer(true);
    QVERIFY(f.copy());
    last = LastResult::read(f.registry, name);
    QCOMPARE(last->end, LastResult::End::Failed);
    QCOMPARE(last->failures, 1u);
    QCOMPARE(last->filesCopied, 1u);
    QVERIFY2(ui(w).lblLastRun->text().endsWith(QStringLiteral(" \u2014 failed (1 failure), 1 file copied")),
             qPrintable(ui(w).lblLastRun->text()));
    QVERIFY(ui(w).lblLastRun->palette().color(QPalette::WindowText) != plain);

    // Done, with its time: the window's clock is the fixture's.
    TestFiles::removeTree(f.target + "/b.txt");
    // a.txt is there from the run before and is asked about again; b.txt is free now and needs no
    // answer.
    f.desktop.setNextAnswer(true);
    QVERIFY(f.copy());
    last = LastResult::read(f.registry, name);
    QCOMPARE(last->end, LastResult::End::Done);
    // The fixture's clock stands still, so the stored end equals its present time exactly.
    QCOMPARE(last->ended, f.clock.now());
    QCOMPARE(ui(w).lblLastRun->text(), QStringLiteral("Last run: ") + last->text());
    // A good run takes the failure colour away again.
    QCOMPARE(ui(w).lblLastRun->palette().color(QPalette::WindowText), plain);

    // No layout selected: nothing to tell, and a run keeps nothing.
    ui(w).lstLayout->clearSelection();
    QCOMPARE(ui(w).lblLastRun->text(), QString());
}

void CopyButtonTest::missingDiskIsAskedAbout_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("made when asked to") << true;
    QTest::newRow("nothing made") << false;
}

void CopyButtonTest::missingDiskIsAskedAbout()
{
    QFETCH(bool, answer);
    RunFixture f;
    FrmMain& w = f.w();
    // Neither ExtDisk nor Photos exists, so the target's parent is missing. In the other tests the
    // parent is the program folder, which exists, and this question does not come up.
    const QString target = f.appFolder + QStringLiteral("/ExtDisk/Photos");
    ui(w).txtTo->setText(target);
    f.desktop.setNextAnswer(answer);
    // The run comes to its end with either answer; No only means that it makes nothing.
    QVERIFY(f.copy());
    QCOMPARE(f.desktop.questions.size(), 1);
    QCOMPARE(f.desktop.questions.first().text,
             QStringLiteral("The target folder's parent %1/ExtDisk does not exist; is the disk mounted?\n\n"
                            "Make the folder anyway?")
                 .arg(f.appFolder));
    QCOMPARE(TestFiles::exists(QFile::encodeName(target + QStringLiteral("/a.txt"))), answer);
    // After a No not even the parent may be left behind, as an empty folder there could pass for
    // the mounted disk next time.
    QCOMPARE(TestFiles::exists(QFile::encodeName(f.appFolder + QStringLiteral("/ExtDisk"))), answer);
}

// The tests use real windows and widgets, so they need a full QApplication, which
// exitAfterCopyingLeavesLogWindowAlone() also runs itself.
QTEST_MAIN(CopyButtonTest)
#include "tst_CopyButton.moc"
