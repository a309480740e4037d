// What the program restores at start and keeps at stop.
#include "Layouts.h"
#include "MainWindowFixture.h"
#include "TestFiles.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>

class StartStopTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests; the expected dates are written month first, as in 12/13/2005.
    void initTestCase() { useUsLocale(); }

    void firstStartCentresAndSelectsFirstLayout();
    void storedPlaceIsUsed();
    void stopKeepsPlaceUnlessMinimised();
    void storedLayoutIndex_data();
    void storedLayoutIndex();
    void emptyListAtStopStoresNoLayout();
    void logAtStart_data();
    void logAtStart();
};

void StartStopTest::firstStartCentresAndSelectsFirstLayout()
{
    MainWindowFixture f;
    // The list has to be on disk before load(), which fills the layout list from it.
    TestFiles::writeFile(QFile::encodeName(f.appFolder + "/List.txt"), "first\r\nsecond\r\n");
    FrmMain& w = f.w();
    w.load();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // No place is stored yet, so the window is centred. Integer division drops a half pixel: 401
    // spare pixels give 200.
    QCOMPARE(w.pos(), QPoint((screen.width() - w.width()) / 2, (screen.height() - w.height()) / 2));
    QCOMPARE(w.lstLayout->currentRow(), 0);
    QCOMPARE(w.txtNewTask->text(), QStringLiteral("first"));
    // The selected layout loads with the default date in place.
    QCOMPARE(w.DefaultFileDate, QStringLiteral("12/13/2005"));
    QCOMPARE(w.Text1->text(), QStringLiteral("12/13/2005"));
}

void StartStopTest::storedPlaceIsUsed()
{
    MainWindowFixture f;
    f.registry.SetDwordValue(MainKey, QStringLiteral("MainLeft"), 1500);
    f.registry.SetDwordValue(MainKey, QStringLiteral("MainTop"), -3000);
    f.w().load();
    // The stored place counts 15 units to a pixel: 1500 / 15 = 100 and -3000 / 15 = -200. A
    // negative place is used as it is, not moved onto the screen.
    QCOMPARE(f.w().pos(), QPoint(100, -200));
}

void StartStopTest::stopKeepsPlaceUnlessMinimised()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    w.load();
    w.show();
    w.move(30, 40);
    w.close();
    // The same scale in the other direction: 30 * 15 = 450 and 40 * 15 = 600.
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("MainLeft")), 450);
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("MainTop")), 600);

    // A second program run that ends minimised leaves the stored place alone.
    f.window = std::make_unique<FrmMain>(f.context);
    // The new window uses the same context, and so finds the place the first one stored on
    // closing.
    FrmMain& again = f.w();
    again.load();
    QCOMPARE(again.pos(), QPoint(30, 40));
    again.showMinimized();
    // Had the minimised window stored its place, MainLeft would now be 4500 instead of 450.
    again.move(300, 300);
    again.close();
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("MainLeft")), 450);
}

void StartStopTest::storedLayoutIndex_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("second of three") << 1 << 1 << "*.two";
    // Three layouts have rows 0 to 2, so 5 selects nothing and the values come from the root key
    // instead of a layout's own.
    QTest::newRow("beyond the list") << 5 << -1 << "*.root";
    QTest::newRow("none") << -1 << -1 << "*.root";
}

void StartStopTest::storedLayoutIndex()
{
    QFETCH(int, stored);
    QFETCH(int, selected);
    QFETCH(QString, pattern);

    MainWindowFixture f;
    TestFiles::writeFile(QFile::encodeName(f.appFolder + "/List.txt"), "one\r\ntwo\r\nthree\r\n");
    f.registry.SetDwordValue(MainKey, QStringLiteral("Layout"), stored);
    // Different patterns under the root and under "two" reveal which key the shown values were
    // read from.
    f.registry.SetStringValue(SettingsRoot, QStringLiteral("FilePattern"), QStringLiteral("*.root"));
    f.registry.SetStringValue(SettingsRoot + QStringLiteral("two"), QStringLiteral("FilePattern"),
                              QStringLiteral("*.two"));
    FrmMain& w = f.w();
    w.load();
    QCOMPARE(w.lstLayout->currentRow(), selected);
    QCOMPARE(w.txtPattern->text(), pattern);
    // Without a stored date and before the default is known, the root's date box is empty.
    if (selected < 0)
        QCOMPARE(w.Text1->text(), QString());

    w.close();
    // Stopping stores the actual selection, not the number read at start: a stored 5 comes back as
    // -1.
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("Layout")), selected);
}

void StartStopTest::emptyListAtStopStoresNoLayout()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    w.load();
    QCOMPARE(w.lstLayout->count(), 0);
    // The list file exists after load() even though it holds no layouts.
    QVERIFY(TestFiles::exists(QFile::encodeName(f.appFolder + "/List.txt")));
    // With no layout selected, text in the window belongs to none, and closing must not write it
    // to the root key either.
    w.txtFrom->setText(QStringLiteral("/not stored"));
    w.close();
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("Layout")), -1);
    QCOMPARE(f.storedText(SettingsRoot, QStringLiteral("FromPath")), QStringLiteral("<missing>"));
}

void StartStopTest::logAtStart_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("kept");
    // A negative length means that no log file is written at all.
    QTest::newRow("no log") << -1 << false;
    // The limit is inclusive: exactly 500000 bytes are kept, and one byte more makes the log go.
    QTest::newRow("500000 bytes stay") << 500000 << true;
    QTest::newRow("500001 bytes go") << 500001 << false;
}

void StartStopTest::logAtStart()
{
    QFETCH(int, length);
    QFETCH(bool, kept);

    MainWindowFixture f;
    const QByteArray logPath = QFile::encodeName(f.appFolder + "/Log.dat");
    if (length >= 0) {
        QByteArray content = "first line\r\n";
        // Fills the file to exactly the wanted length with a second line. For 500000 that is 12
        // bytes of first line, 499986 of filler and 2 of line end, which gives the count of 2
        // expected below.
        content += QByteArray(length - content.size() - 2, 'x') + "\r\n";
        TestFiles::writeFile(logPath, content);
    }
    bool clearEnabled = false;
    FrmMain& w = f.w();
    // Must be set before load(), which reports through it whether there is a log to clear.
    w.setClearButtonEnabled = [&clearEnabled](bool enabled) { clearEnabled = enabled; };
    w.load();
    QCOMPARE(f.logStore.log().count(), kept ? 2 : 0);
    QCOMPARE(w.btnLog->isEnabled(), kept);
    QCOMPARE(clearEnabled, kept);
}

// Unlike a guiless main, this one creates an application object that can carry the real widgets
// these tests build.
QTEST_MAIN(StartStopTest)
#include "tst_StartStop.moc"
