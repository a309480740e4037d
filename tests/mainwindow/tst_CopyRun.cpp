// The Copy button's run: progress dialog, cancel, log lines, log file and finish timer.
#include "CopyRun.h"
#include "MainWindowFixture.h"
#include "TestFiles.h"
#include "frmLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// A main window whose folders point at a small tree in the temporary program folder.
struct RunFixture : MainWindowFixture {
    // The base class is built before these members, so appFolder is already set. The target is
    // named but not created, which leaves that to the run.
    QByteArray source = QFile::encodeName(appFolder + "/src");
    QByteArray target = QFile::encodeName(appFolder + "/dst");

    RunFixture()
    {
        TestFiles::makeFolder(source);
        TestFiles::writeFile(source + "/a.txt", "a");
        TestFiles::writeFile(source + "/b.txt", "b");
        FrmMain& window = w();
        window.txtFrom->setText(QFile::decodeName(source));
        window.txtTo->setText(QFile::decodeName(target));
        // Clears these options so that a test ticks just what it needs. chkOverCopy is not among
        // them, so tests that copy onto existing files set it themselves.
        for (QCheckBox* box :
             {window.chkAttributeDont, window.chkAttributeTurnOff, window.chkDate, window.chkHidden, window.chkReadOnly,
              window.chkCopyifExisting, window.chkSlashK, window.chkExclude, window.chkAvslutt})
            box->setChecked(false);
        // Tests read isVisible to tell whether the window has closed, so it must be shown first.
        window.show();
    }

    QStringList log() const { return logStore.log().lines(); }
};

// All three texts carry the fake clock's fixed time, written in the US form that initTestCase
// sets. Without that locale the date and time would follow the machine.
const QString Header = QStringLiteral("Copying started: 12/14/2005 - 1:10:05 PM");
const QString Done = QStringLiteral("Copying DONE: 12/14/2005 - 1:10:05 PM");
const QString Canceled = QStringLiteral("Copying Canceled: 12/14/2005 - 1:10:05 PM");

} // namespace

// A click on Copy returns when the run is over, so whatever has to happen during a run is queued
// with a zero timer before the click. The run lets events in once EventLoopYield::IntervalMs has
// passed since the last time, which is why such tests sleep a little longer first. Ticks of Timer1
// are emitted by hand, so no test waits for the real interval.
class CopyRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useUsLocale(); }

    void fullRun();
    void runWithoutFilesLeavesEmptyLogAlone();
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
    void overwriteQuestionGoesToDesktop();
};

void CopyRunTest::fullRun()
{
    RunFixture f;
    FrmMain& w = f.w();
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);

    const QString src = QFile::decodeName(f.source);
    const QString dst = QFile::decodeName(f.target);
    QCOMPARE(f.log(), QStringList({Header, src + "/a.txt  -->  " + dst + "/a.txt",
                                   src + "/b.txt  -->  " + dst + "/b.txt", Done}));
    QCOMPARE(TestFiles::readFile(f.target + "/b.txt"), QByteArray("b"));
    QCOMPARE(w.Lbl_CopyInfo->text(), QStringLiteral("Status: DONE"));
    QCOMPARE(w.btnCopy->text(), QStringLiteral("Copy"));
    QVERIFY(w.btnCopy->isEnabled());
    QVERIFY(w.btnLog->isEnabled());
    // The run leaves the timer going; its ticks play the sound and, if asked for, end the program.
    QVERIFY(w.Timer1->isActive());
    QCOMPARE(w.copyRun().dialog(), nullptr);
    QCOMPARE(TestFiles::readFile(QFile::encodeName(f.appFolder + "/Log.dat")),
             (f.log().join("\r\n") + "\r\n").toUtf8());
}

void CopyRunTest::runWithoutFilesLeavesEmptyLogAlone()
{
    RunFixture f;
    FrmMain& w = f.w();
    // No file matches, so no line is logged. The log was empty, and it then gets no done line and
    // no file either.
    w.txtPattern->setText(QStringLiteral("*.none"));
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QVERIFY(f.log().isEmpty());
    QVERIFY(!TestFiles::exists(QFile::encodeName(f.appFolder + "/Log.dat")));

    // With lines from before, the done line follows them and the file is written.
    f.logStore.log().appendLine(QStringLiteral("earlier"));
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    // Just the done line is added: a run that copies nothing writes no header.
    QCOMPARE(f.log(), QStringList({"earlier", Done}));
    QVERIFY(TestFiles::exists(QFile::encodeName(f.appFolder + "/Log.dat")));
}

void CopyRunTest::cancelThroughDialog()
{
    RunFixture f;
    FrmMain& w = f.w();
    // Switched off by hand because a full run enables this button; the check at the end shows that
    // a cancelled run does not.
    w.btnLog->setEnabled(false);
    // Makes the engine yield before it copies the first file, so a.txt must be missing from the
    // target afterwards.
    QThread::msleep(EventLoopYield::IntervalMs + 5);
    // The results are stored and checked after the click, since a failed check inside the lambda
    // would leave just the lambda and not the test.
    bool windingUpDisabled = false;
    bool secondCopyIgnored = false;
    bool dialogStaysUp = false;
    bool cancelDisabled = false;
    QString statusWhileCancelling;
    // Runs in the engine's first yield, while the dialog is up.
    QTimer::singleShot(0, &w, [&] {
        QVERIFY(w.copyRun().dialog());
        QCOMPARE(w.btnCopy->text(), QStringLiteral("Cancel"));
        QTest::mouseClick(w.copyRun().dialog()->CancelButton, Qt::LeftButton);
        // The engine has not returned yet: the dialog says so, the window stays disabled and Copy does nothing.
        dialogStaysUp = w.copyRun().dialog() && w.copyRun().dialog()->isVisible();
        cancelDisabled = dialogStaysUp && !w.copyRun().dialog()->CancelButton->isEnabled();
        statusWhileCancelling = w.Lbl_CopyInfo->text();
        windingUpDisabled = !w.btnCopy->isEnabled();
        const qsizetype lines = f.logStore.log().count();
        // Called directly because the button is disabled by now and a click on it would not
        // arrive.
        w.copyRun().btnCopyClick();
        secondCopyIgnored = f.logStore.log().count() == lines;
    });
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);

    QVERIFY(dialogStaysUp);
    QVERIFY(cancelDisabled);
    QCOMPARE(statusWhileCancelling, QStringLiteral("Status: Cancelling..."));
    QVERIFY(windingUpDisabled);
    QVERIFY(secondCopyIgnored);
    QCOMPARE(w.copyRun().dialog(), nullptr);
    // There is no header, as the run was cancelled before any file was copied. The cancelled line
    // comes first and the done line still follows.
    QCOMPARE(f.log(), QStringList({Canceled, Done}));
    QVERIFY(!TestFiles::exists(f.target + "/a.txt"));
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(!w.btnLog->isEnabled());
    QVERIFY(w.btnCopy->isEnabled());
    QCOMPARE(w.btnCopy->text(), QStringLiteral("Copy"));
    QCOMPARE(w.Lbl_CopyInfo->text(), QStringLiteral("Status: DONE"));
    QVERIFY(TestFiles::readFile(QFile::encodeName(f.appFolder + "/Log.dat")).startsWith("Copying Canceled: "));
}

void CopyRunTest::finishTimer_data()
{
    QTest::addColumn<bool>("exitTicked");
    QTest::addColumn<bool>("clearedAfterFirstTick");
    QTest::addColumn<bool>("closed");
    QTest::newRow("exit after copying") << true << false << true;
    // The box is read at the second tick, not when the run ends, so the user can still change
    // their mind after the sound.
    QTest::newRow("box cleared before the second tick") << true << true << false;
    QTest::newRow("no exit") << false << false << false;
}

void CopyRunTest::finishTimer()
{
    QFETCH(bool, exitTicked);
    QFETCH(bool, clearedAfterFirstTick);
    QFETCH(bool, closed);

    RunFixture f;
    FrmMain& w = f.w();
    w.chkAvslutt->setChecked(exitTicked);
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QVERIFY(w.Timer1->isActive());

    // The first tick plays the sound, sets the finish stage and keeps the timer running; the
    // window stays open.
    emit w.Timer1->timeout({});
    QCOMPARE(f.desktop.sounds, QStringList{f.appFolder + "/Finish.wav"});
    QVERIFY(w.copyRun().finishStage());
    QVERIFY(w.Timer1->isActive());
    QVERIFY(w.isVisible());
    if (clearedAfterFirstTick)
        w.chkAvslutt->setChecked(false);

    // The second tick stops the timer without another sound and closes the window if the box is
    // still ticked.
    emit w.Timer1->timeout({});
    QVERIFY(!w.Timer1->isActive());
    QCOMPARE(f.desktop.sounds.size(), 1);
    QCOMPARE(w.isVisible(), !closed);
    // Closing ran the stop sequence.
    QCOMPARE(TestFiles::exists(QFile::encodeName(f.appFolder + "/List.txt")), closed);
}

void CopyRunTest::newRunStopsPendingTimer()
{
    RunFixture f;
    FrmMain& w = f.w();
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    // Leaves the timer between its two ticks, where a tick arriving during the next run could end
    // the program.
    emit w.Timer1->timeout({});
    QVERIFY(w.copyRun().finishStage());
    // Starts as true so that the test fails if the lambda does not run during the copy.
    bool timerRanDuringRun = true;
    // The run lets the event loop in once the yield's interval has passed since it last did.
    QThread::msleep(EventLoopYield::IntervalMs + 5);
    QTimer::singleShot(0, &w, [&] { timerRanDuringRun = w.Timer1->isActive(); });
    // The first run already made both files; with this ticked, the second one is not held up by
    // overwrite questions.
    w.chkOverCopy->setChecked(true);
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QVERIFY(!timerRanDuringRun);
    // The new run starts the finish over, so its first tick plays the sound again and does not act
    // as the second.
    QVERIFY(!w.copyRun().finishStage());
    QVERIFY(w.Timer1->isActive());
}

void CopyRunTest::refusedRunEndsAsCancelled_data()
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
void CopyRunTest::refusedRunEndsAsCancelled()
{
    QFETCH(QString, refusal);
    QFETCH(QString, message);
    QFETCH(Desktop::Icon, icon);

    RunFixture f;
    FrmMain& w = f.w();
    // Ticked to show that a refused run does not close the program in spite of it.
    w.chkAvslutt->setChecked(true);
    // With an earlier line present the done line is written, so the log can show how the run
    // ended.
    f.logStore.log().appendLine(QStringLiteral("earlier"));
    if (refusal == QLatin1String("date")) {
        w.chkDate->setChecked(true);
        w.Text1->setText(QStringLiteral("not a date"));
    } else {
        w.txtTo->setText(QFile::decodeName(f.source) + QStringLiteral("/inner"));
    }
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);

    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages.first().text, message);
    QCOMPARE(f.desktop.messages.first().title, QStringLiteral("Tavlo"));
    QCOMPARE(f.desktop.messages.first().icon, icon);
    QVERIFY(!TestFiles::exists(f.target));
    QVERIFY(!TestFiles::exists(f.source + "/inner"));
    // A refusal logs neither a header nor a cancelled line, just the done line.
    QCOMPARE(f.log(), QStringList({"earlier", Done}));
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(w.btnCopy->isEnabled());
    QCOMPARE(w.btnCopy->text(), QStringLiteral("Copy"));
    QCOMPARE(w.Lbl_CopyInfo->text(), QStringLiteral("Status: DONE"));
    QCOMPARE(w.copyRun().dialog(), nullptr);
}

void CopyRunTest::emptyDateIsYesterdayWhenRunStarts()
{
    RunFixture f;
    FrmMain& w = f.w();
    w.chkDate->setChecked(true);
    w.Text1->clear();
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    // The fake clock stands at 14 December, so the empty box is filled in with the 13th and the
    // run goes on without a message.
    QCOMPARE(w.Text1->text(), QStringLiteral("12/13/2005"));
    QVERIFY(f.desktop.messages.isEmpty());
    QVERIFY(w.Timer1->isActive());
}

void CopyRunTest::failuresShowInStatus()
{
    RunFixture f;
    FrmMain& w = f.w();
    TestFiles::makeFolder(f.target);
    // A folder under the name of the target file makes that one copy fail. The run still finishes
    // and counts it in the status.
    TestFiles::makeFolder(f.target + "/a.txt");
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QCOMPARE(w.Lbl_CopyInfo->text(), QStringLiteral("Status: DONE (1 failed)"));
    // Index 0 is the header, so the failure is the first line after it.
    QVERIFY(f.log().at(1).startsWith(QStringLiteral("Copy failed: ")));
}

void CopyRunTest::overwriteQuestionGoesToDesktop()
{
    RunFixture f;
    FrmMain& w = f.w();
    w.chkOverCopy->setChecked(false);
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.target + "/a.txt", "old");
    // The fake desktop answers no, so the old file must keep its content.
    f.desktop.setNextAnswer(false);
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    // One question, because just a.txt is already in the target; b.txt is copied without asking.
    QCOMPARE(f.desktop.questions.size(), 1);
    QCOMPARE(f.desktop.questions.first().title, QStringLiteral("Tavlo"));
    QCOMPARE(f.desktop.questions.first().icon, Desktop::Icon::Question);
    QCOMPARE(TestFiles::readFile(f.target + "/a.txt"), QByteArray("old"));
    QCOMPARE(TestFiles::readFile(f.target + "/b.txt"), QByteArray("b"));
}

void CopyRunTest::stopRequestDuringRun_data()
{
    QTest::addColumn<bool>("sessionEnd");
    QTest::newRow("close request (close box, termination signal)") << false;
    QTest::newRow("end of the session") << true;
}

// A stop asked for during a run cancels it first; the window closes once
// the engine has returned. The session's end wants the data stored at once.
void CopyRunTest::stopRequestDuringRun()
{
    QFETCH(bool, sessionEnd);
    RunFixture f;
    FrmMain& w = f.w();
    const QByteArray listPath = QFile::encodeName(f.appFolder + "/List.txt");
    QThread::msleep(EventLoopYield::IntervalMs + 5);
    bool storedAtOnce = false;
    bool stillShown = false;
    // List.txt is written by the stop sequence, so its presence inside this lambda tells whether
    // the data was stored before the engine returned.
    QTimer::singleShot(0, &w, [&] {
        if (sessionEnd)
            w.sessionEnding();
        else
            w.close();
        storedAtOnce = TestFiles::exists(listPath);
        stillShown = w.isVisible();
    });
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);

    QCOMPARE(storedAtOnce, sessionEnd);
    QVERIFY(stillShown);
    QCOMPARE(f.log(), QStringList({Canceled, Done}));
    QVERIFY(!TestFiles::exists(f.target + "/a.txt"));
    // The window may close after the click has returned, so this lets the event loop run until it
    // does.
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(TestFiles::exists(listPath));
    QVERIFY(!w.Timer1->isActive());
}

// "Exit after copying" ends the program with the log window open: the log
// window goes without storing its size, as every other window at the end.
void CopyRunTest::exitAfterCopyingLeavesLogWindowAlone()
{
    RunFixture f;
    FrmMain& w = f.w();
    // Declared after the fixture and so destroyed before it. Otherwise the main window would
    // delete this child, which lives on the stack.
    frmLog logWindow(f.logStore, f.registry, &w);
    w.showLog = [&logWindow] { logWindow.exec(); };
    w.chkAvslutt->setChecked(true);
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QVERIFY(w.Timer1->isActive());

    bool logWindowShown = false;
    // The outer timer fires once the program's loop runs. It queues the inner one before clicking
    // Log, because that click stays inside the log window's exec and the ticks must come from
    // there.
    QTimer::singleShot(0, &w, [&] {
        // Inside the log window's own loop: the finish timer's two ticks.
        QTimer::singleShot(0, &w, [&] {
            logWindowShown = logWindow.isVisible();
            emit w.Timer1->timeout({});
            emit w.Timer1->timeout({});
        });
        QTest::mouseClick(w.btnLog, Qt::LeftButton);
    });
    // If the stop sequence fails to end the loop, this ends it after 20 seconds with code 1, and
    // the comparison with 0 fails instead of the test hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(20000);
    // The program's own loop, which the stop sequence ends.
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY(logWindowShown);
    QVERIFY(!logWindow.isVisible());
    QVERIFY(TestFiles::exists(QFile::encodeName(f.appFolder + "/List.txt")));
    // -999 is what storedNumber returns for a missing value, so no size was stored.
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("LogWidth")), -999);
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("LogHeight")), -999);
}

// These tests show real widgets and so need a QApplication, which this macro creates.
QTEST_MAIN(CopyRunTest)
#include "tst_CopyRun.moc"
