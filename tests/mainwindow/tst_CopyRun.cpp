// The Copy button's run: progress dialog, cancel, log lines, log file and finish timer.
#include "CopyRun.h"
#include "MainWindowFixture.h"
#include "TestFiles.h"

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
        for (QCheckBox* box :
             {window.chkAttributeDont, window.chkAttributeTurnOff, window.chkDate, window.chkHidden, window.chkReadOnly,
              window.chkCopyifExisting, window.chkSlashK, window.chkExclude, window.chkAvslutt})
            box->setChecked(false);
        window.show();
    }

    QStringList log() const { return logStore.log().lines(); }
};

const QString Header = QStringLiteral("Copying started: 12/14/2005 - 1:10:05 PM");
const QString Done = QStringLiteral("Copying DONE: 12/14/2005 - 1:10:05 PM");
const QString Canceled = QStringLiteral("Copying Canceled: 12/14/2005 - 1:10:05 PM");

} // namespace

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
    void unreadableDateCopiesNothing();
    void targetInsideSourceIsRefused();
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
    QVERIFY(w.Timer1->isActive());
    QCOMPARE(w.copyRun().dialog(), nullptr);
    QCOMPARE(TestFiles::readFile(QFile::encodeName(f.appFolder + "/Log.dat")),
             (f.log().join("\r\n") + "\r\n").toUtf8());
}

void CopyRunTest::runWithoutFilesLeavesEmptyLogAlone()
{
    RunFixture f;
    FrmMain& w = f.w();
    w.txtPattern->setText(QStringLiteral("*.none"));
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QVERIFY(f.log().isEmpty());
    QVERIFY(!TestFiles::exists(QFile::encodeName(f.appFolder + "/Log.dat")));

    // With lines from before, the done line follows them and the file is written.
    f.logStore.log().appendLine(QStringLiteral("earlier"));
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QCOMPARE(f.log(), QStringList({"earlier", Done}));
    QVERIFY(TestFiles::exists(QFile::encodeName(f.appFolder + "/Log.dat")));
}

void CopyRunTest::cancelThroughDialog()
{
    RunFixture f;
    FrmMain& w = f.w();
    w.btnLog->setEnabled(false);
    QThread::msleep(EventLoopYield::IntervalMs + 5);
    bool windingUpDisabled = false;
    bool secondCopyIgnored = false;
    // Runs in the engine's first yield, while the dialog is up.
    QTimer::singleShot(0, &w, [&] {
        QVERIFY(w.copyRun().dialog());
        QCOMPARE(w.btnCopy->text(), QStringLiteral("Cancel"));
        QTest::mouseClick(w.copyRun().dialog()->CancelButton, Qt::LeftButton);
        // The engine has not returned yet: the window stays disabled and Copy does nothing.
        windingUpDisabled = !w.btnCopy->isEnabled();
        const qsizetype lines = f.logStore.log().count();
        w.copyRun().btnCopyClick();
        secondCopyIgnored = f.logStore.log().count() == lines;
    });
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);

    QVERIFY(windingUpDisabled);
    QVERIFY(secondCopyIgnored);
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

    emit w.Timer1->timeout({});
    QCOMPARE(f.desktop.sounds, QStringList{f.appFolder + "/Finish.wav"});
    QVERIFY(w.copyRun().finishStage());
    QVERIFY(w.Timer1->isActive());
    QVERIFY(w.isVisible());
    if (clearedAfterFirstTick)
        w.chkAvslutt->setChecked(false);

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
    emit w.Timer1->timeout({});
    QVERIFY(w.copyRun().finishStage());
    bool timerRanDuringRun = true;
    // The run lets the event loop in once the yield's interval has passed since it last did.
    QThread::msleep(EventLoopYield::IntervalMs + 5);
    QTimer::singleShot(0, &w, [&] { timerRanDuringRun = w.Timer1->isActive(); });
    w.chkOverCopy->setChecked(true);
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QVERIFY(!timerRanDuringRun);
    QVERIFY(!w.copyRun().finishStage());
    QVERIFY(w.Timer1->isActive());
}

void CopyRunTest::unreadableDateCopiesNothing()
{
    RunFixture f;
    FrmMain& w = f.w();
    w.chkDate->setChecked(true);
    w.Text1->setText(QStringLiteral("not a date"));
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages.first().text, QStringLiteral("Invalid Date Entered for /D"));
    QVERIFY(f.log().isEmpty());
    QVERIFY(!TestFiles::exists(f.target));
    QCOMPARE(w.Lbl_CopyInfo->text(), QStringLiteral("Status: DONE"));

    // An empty date box is yesterday by the time the options are read.
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QCOMPARE(w.Text1->text(), QStringLiteral("12/13/2005"));
    QCOMPARE(f.desktop.messages.size(), 1);
}

void CopyRunTest::targetInsideSourceIsRefused()
{
    RunFixture f;
    FrmMain& w = f.w();
    w.txtTo->setText(QFile::decodeName(f.source) + QStringLiteral("/inner"));
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages.first().text, QStringLiteral("The target folder lies inside the source folder."));
    QCOMPARE(f.desktop.messages.first().title, QStringLiteral("Tavlo"));
    QCOMPARE(f.desktop.messages.first().icon, Desktop::Icon::Warning);
    QVERIFY(!TestFiles::exists(f.source + "/inner"));
    QVERIFY(f.log().isEmpty());
}

void CopyRunTest::failuresShowInStatus()
{
    RunFixture f;
    FrmMain& w = f.w();
    TestFiles::makeFolder(f.target);
    TestFiles::makeFolder(f.target + "/a.txt");
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QCOMPARE(w.Lbl_CopyInfo->text(), QStringLiteral("Status: DONE (1 failed)"));
    QVERIFY(f.log().at(1).startsWith(QStringLiteral("Copy failed: ")));
}

void CopyRunTest::overwriteQuestionGoesToDesktop()
{
    RunFixture f;
    FrmMain& w = f.w();
    w.chkOverCopy->setChecked(false);
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.target + "/a.txt", "old");
    f.desktop.setNextAnswer(false);
    QTest::mouseClick(w.btnCopy, Qt::LeftButton);
    QCOMPARE(f.desktop.questions.size(), 1);
    QCOMPARE(f.desktop.questions.first().title, QStringLiteral("Tavlo"));
    QCOMPARE(f.desktop.questions.first().icon, Desktop::Icon::Question);
    QCOMPARE(TestFiles::readFile(f.target + "/a.txt"), QByteArray("old"));
    QCOMPARE(TestFiles::readFile(f.target + "/b.txt"), QByteArray("b"));
}

QTEST_MAIN(CopyRunTest)
#include "tst_CopyRun.moc"
