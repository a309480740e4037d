// What the program restores at start and keeps at stop.
#include "gui/mainwindow/StartStop.h"
#include "gui/mainwindow/WindowPlace.h"
#include "platform/NativePath.h"
#include "run/StopSignals.h"
#include "settings/Layouts.h"
#include "settings/SqliteDatabase.h"
#include "support/MainWindowControls.h"
#include "support/MainWindowFixture.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace {

// What a start and a stop over a busy store must leave as it was.
void storeSomeSettings(MainWindowFixture& f)
{
    TestFiles::writeFile(QFile::encodeName(f.appFolder + "/List.txt"), "one\r\ntwo\r\n");
    (void)f.registry.SetDwordValue(MainKey, QStringLiteral("MainLeft"), 1500);
    (void)f.registry.SetDwordValue(MainKey, QStringLiteral("MainTop"), 3000);
    (void)f.registry.SetDwordValue(MainKey, QStringLiteral("Layout"), 1);
    (void)f.registry.SetStringValue(SettingsRoot + QStringLiteral("two"), QStringLiteral("FilePattern"),
                                    QStringLiteral("*.two"));
    (void)f.registry.SetDwordValue(SettingsRoot + QStringLiteral("two"), QStringLiteral("SubDir"), 0);
}

void checkSettingsUnchanged(MainWindowFixture& f)
{
    // Read afresh: the session's own store may have been told to leave the file alone.
    Registry store(f.appFolder + "/registry.db");
    const auto number = [&store](const QString& key, const char* name) {
        return store.GetValue(key, QLatin1String(name), -999).toNumber().value_or(-999);
    };
    const auto text = [&store](const QString& key, const char* name) {
        return store.GetValue(key, QLatin1String(name), QStringLiteral("<missing>")).toText();
    };
    const QString one = SettingsRoot + QStringLiteral("one");
    const QString two = SettingsRoot + QStringLiteral("two");
    QCOMPARE(number(MainKey, "MainLeft"), 1500);
    QCOMPARE(number(MainKey, "MainTop"), 3000);
    QCOMPARE(number(MainKey, "Layout"), 1);
    QCOMPARE(text(two, "FilePattern"), QStringLiteral("*.two"));
    QCOMPARE(number(two, "SubDir"), 0);
    // None of the other values that a stop or an Update writes came into being.
    QCOMPARE(text(two, "FromPath"), QStringLiteral("<missing>"));
    QCOMPARE(text(one, "FilePattern"), QStringLiteral("<missing>"));
}

// Another program's connection that holds the store's write lock.
struct StoreHolder {
    explicit StoreHolder(const QString& path)
    {
        held = db.open(toNativePath(path)) == 0 && db.exec("BEGIN EXCLUSIVE") == 0;
    }
    SqliteDatabase db;
    bool held = false;
};

// A tmpfs over a folder, so small writes fit and a long one does not.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder)
        : m_folder(QFile::encodeName(folder))
    {
        mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=4m") == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    // Fills the disk up to the bytes given.
    bool leaveFree(qint64 bytes)
    {
        struct statvfs disk {};
        if (::statvfs(m_folder.constData(), &disk) != 0)
            return false;
        const qint64 fill = qint64(disk.f_bavail) * qint64(disk.f_bsize) - bytes;
        QFile filler(QString::fromLocal8Bit(m_folder) + "/filler");
        return fill > 0 && filler.open(QIODevice::WriteOnly) && filler.write(QByteArray(fill, 'f')) == fill;
    }
    void freeAgain() { QFile::remove(QString::fromLocal8Bit(m_folder) + "/filler"); }

    bool mounted = false;

private:
    QByteArray m_folder;
};

} // namespace

class StartStopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { useUsLocale(); }

    void firstStartCentresAndSelectsFirstLayout();
    void storedPlaceIsUsed();
    void smallScreenKeepsTitleAndStatusInSight();
    void stopKeepsPlaceUnlessMinimised();
    void storedLayoutIndex_data();
    void storedLayoutIndex();
    void emptyListAtStopStoresNoLayout();
    void logAtStart_data();
    void logAtStart();
    void stopSequenceRunsOnce_data();
    void stopSequenceRunsOnce();
    void sessionCheckpointSavesAndStays();
    void terminationSignalsReachTheEventLoop();
    void busyStoreAtStart();
    void damagedStoreToldOnce();
    void busyStoreAtStop();
    void storeWritesAllOrNone_data();
    void storeWritesAllOrNone();
    void writtenFilesLiveInTheDataFolder();
};

void StartStopTest::firstStartCentresAndSelectsFirstLayout()
{
    MainWindowFixture f;
    TestFiles::writeFile(QFile::encodeName(f.appFolder + "/List.txt"), "first\r\nsecond\r\n");
    FrmMain& w = f.w();
    w.load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Centred by the outer size, frame included: the frame is known only now.
    const QSize outer = w.frameGeometry().size();
    QVERIFY2(outer != w.size(), "the window system gave the window no frame");
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QTRY_COMPARE(w.frameGeometry().topLeft(),
                 QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2));
    QCOMPARE(w.layouts().selectedRow(), 0);
    QCOMPARE(ui(w).txtNewTask->text(), QStringLiteral("first"));
    // The selected layout loads with the default date in place.
    QCOMPARE(w.layoutControls().defaultFileDate(), QStringLiteral("12/13/2005"));
    QCOMPARE(ui(w).Text1->text(), QStringLiteral("12/13/2005"));
}

void StartStopTest::storedPlaceIsUsed()
{
    MainWindowFixture f;
    (void)f.registry.SetDwordValue(MainKey, QStringLiteral("MainLeft"), 1500);
    (void)f.registry.SetDwordValue(MainKey, QStringLiteral("MainTop"), 1200);
    f.w().load();
    QCOMPARE(f.w().pos(), QPoint(100, 80));

    // A place above the screen is brought down onto it; the store keeps its value until the next stop.
    MainWindowFixture above;
    (void)above.registry.SetDwordValue(MainKey, QStringLiteral("MainLeft"), 1500);
    (void)above.registry.SetDwordValue(MainKey, QStringLiteral("MainTop"), -3000);
    above.w().load();
    QCOMPARE(above.w().pos(), QPoint(100, 0));
    QCOMPARE(above.storedNumber(MainKey, QStringLiteral("MainTop")), -3000);
}

// A screen smaller than the window (a 1600 x 1000 screen at scale 2, a panel
// below): the window is made as tall as the screen leaves it, the status
// strip stays at its foot, and the rest scrolls above it.
void StartStopTest::smallScreenKeepsTitleAndStatusInSight()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    const QSize full = w.size();
    const QRect area(0, 0, 800, 470);
    const QSize frame(0, 30);
    w.fitInto(area, frame);
    QCOMPARE(w.height(), 440);
    QVERIFY(w.scrollArea());
    QVERIFY(w.width() > full.width());
    const QLabel* status = ui(w).Lbl_CopyInfo;
    QVERIFY(w.rect().contains(QRect(status->mapTo(&w, QPoint(0, 0)), status->size())));
    QCOMPARE(ui(w).PicBakgrunn->geometry().bottom(), w.height() - 1);
    // What lies below scrolls into sight.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Wider by the scroll bar: nothing scrolls sideways.
    QCOMPARE(w.scrollArea()->horizontalScrollBar()->maximum(), 0);
    w.scrollArea()->ensureWidgetVisible(ui(w).lblLastRun);
    const QRect lastRun(ui(w).lblLastRun->mapTo(w.scrollArea()->viewport(), QPoint(0, 0)), ui(w).lblLastRun->size());
    QVERIFY(w.scrollArea()->viewport()->rect().contains(lastRun));
    // Placed as a stored place would be, frame and all, the whole window is on the screen.
    QCOMPARE(placeOnScreens(QPoint(0, 200), w.size() + frame, frame.height(), {area}), QPoint(0, 0));

    // A screen that holds it leaves the window as it is.
    MainWindowFixture roomy;
    roomy.w().fitInto(QRect(0, 0, 1920, 1050), frame);
    QCOMPARE(roomy.w().size(), full);
    QVERIFY(!roomy.w().scrollArea());
}

void StartStopTest::stopKeepsPlaceUnlessMinimised()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    w.load();
    w.show();
    w.move(30, 40);
    w.close();
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("MainLeft")), 450);
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("MainTop")), 600);

    // A second program run that ends minimised leaves the stored place alone.
    f.window = std::make_unique<FrmMain>(f.context);
    FrmMain& again = f.w();
    again.load();
    QCOMPARE(again.pos(), QPoint(30, 40));
    again.showMinimized();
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
    (void)f.registry.SetDwordValue(MainKey, QStringLiteral("Layout"), stored);
    (void)f.registry.SetStringValue(SettingsRoot, QStringLiteral("FilePattern"), QStringLiteral("*.root"));
    (void)f.registry.SetStringValue(SettingsRoot + QStringLiteral("two"), QStringLiteral("FilePattern"),
                                    QStringLiteral("*.two"));
    FrmMain& w = f.w();
    w.load();
    QCOMPARE(ui(w).lstLayout->currentRow(), selected);
    QCOMPARE(ui(w).txtPattern->text(), pattern);
    // Without a stored date and before the default is known, the root's date box is empty.
    if (selected < 0)
        QCOMPARE(ui(w).Text1->text(), QString());

    w.close();
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("Layout")), selected);
}

void StartStopTest::emptyListAtStopStoresNoLayout()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    w.load();
    QCOMPARE(ui(w).lstLayout->count(), 0);
    QVERIFY(TestFiles::exists(QFile::encodeName(f.appFolder + "/List.txt")));
    ui(w).txtFrom->setText(QStringLiteral("/not stored"));
    w.close();
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("Layout")), -1);
    QCOMPARE(f.storedText(SettingsRoot, QStringLiteral("FromPath")), QStringLiteral("<missing>"));
}

void StartStopTest::logAtStart_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("linesKept");
    QTest::newRow("no log") << -1 << 0;
    QTest::newRow("500000 bytes stay") << 500000 << 3;
    QTest::newRow("500001 bytes: the older run goes") << 500001 << 1;
}

void StartStopTest::logAtStart()
{
    QFETCH(int, length);
    QFETCH(int, linesKept);

    MainWindowFixture f;
    const QByteArray logPath = QFile::encodeName(f.appFolder + "/Log.dat");
    if (length >= 0) {
        const QByteArray newest = "Copying started: newest\r\n";
        QByteArray content = "Copying started: older\r\n";
        content += QByteArray(length - content.size() - newest.size() - 2, 'x') + "\r\n" + newest;
        TestFiles::writeFile(logPath, content);
    }
    bool clearEnabled = false;
    FrmMain& w = f.w();
    QObject::connect(&w, &FrmMain::clearButtonEnabled, [&clearEnabled](bool enabled) { clearEnabled = enabled; });
    w.load();
    QCOMPARE(f.logStore.log().count(), linesKept);
    QCOMPARE(ui(w).btnLog->isEnabled(), linesKept > 0);
    QCOMPARE(clearEnabled, linesKept > 0);
}

namespace {

// The window loaded with the layout list "one", shown at 30, 40.
void showWithOneLayout(MainWindowFixture& f, const QByteArray& listPath)
{
    TestFiles::writeFile(listPath, "one\n");
    FrmMain& w = f.w();
    w.load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.move(30, 40);
}

} // namespace

void StartStopTest::stopSequenceRunsOnce_data()
{
    QTest::addColumn<QString>("first");
    QTest::newRow("close box") << "close";
    QTest::newRow("quit of the application, the session's end among them") << "quit";
}

// Whoever asks first runs the stop sequence; the others that follow in the
// same ending (a quit, then a signal's close, a late session request) find it done.
void StartStopTest::stopSequenceRunsOnce()
{
    QFETCH(QString, first);
    MainWindowFixture f;
    const QByteArray listPath = QFile::encodeName(f.appFolder + "/List.txt");
    FrmMain& w = f.w();
    showWithOneLayout(f, listPath);

    if (first == QLatin1String("close"))
        w.close();
    else
        w.runStopSequence();
    QCOMPARE(TestFiles::readFile(listPath), QByteArray("one\r\n"));
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("MainLeft")), 450);

    // A second stop would write these again.
    (void)f.registry.SetDwordValue(MainKey, QStringLiteral("MainLeft"), 12345);
    TestFiles::writeFile(listPath, "changed\n");
    w.saveSession();
    w.runStopSequence();
    w.close();
    QCoreApplication::processEvents();
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("MainLeft")), 12345);
    QCOMPARE(TestFiles::readFile(listPath), QByteArray("changed\n"));
    QVERIFY(!w.isVisible());
}

// "Save session", or a logout that is then cancelled: the values are
// written, the window stays, and the stop at the real end writes them again.
void StartStopTest::sessionCheckpointSavesAndStays()
{
    MainWindowFixture f;
    const QByteArray listPath = QFile::encodeName(f.appFolder + "/List.txt");
    FrmMain& w = f.w();
    showWithOneLayout(f, listPath);

    w.saveSession();
    QCoreApplication::processEvents();
    QCOMPARE(TestFiles::readFile(listPath), QByteArray("one\r\n"));
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("MainLeft")), 450);
    QVERIFY(w.isVisible());

    w.move(60, 40);
    w.close();
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("MainLeft")), 900);
    QVERIFY(!w.isVisible());
}

void StartStopTest::terminationSignalsReachTheEventLoop()
{
    StopSignals stopSignals;
    QSignalSpy received(&stopSignals, &StopSignals::received);
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        QVERIFY(::raise(number) == 0);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.takeFirst().at(0).toInt(), number);
    }
}

void StartStopTest::busyStoreAtStart()
{
    MainWindowFixture f;
    storeSomeSettings(f);
    StoreHolder holder(f.appFolder + "/registry.db");
    QVERIFY(holder.held);

    QElapsedTimer timer;
    timer.start();
    FrmMain& w = f.w();
    w.load();
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages.at(0).text, StartStop::StoreBusyMessage);
    QCOMPARE(f.desktop.messages.at(0).title, QStringLiteral("Tavlo"));
    QCOMPARE(f.desktop.messages.at(0).icon, Desktop::Icon::Warning);
    // The defaults: the first layout, its values never read.
    QCOMPARE(w.layouts().selectedRow(), 0);
    QCOMPARE(ui(w).txtPattern->text(), QStringLiteral("*.*"));

    // Nothing of this session reaches the store, not even once it is free again.
    timer.restart();
    w.move(10, 10);
    w.close();
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(holder.db.exec("ROLLBACK"), 0);
    w.layouts().update();
    checkSettingsUnchanged(f);
}

void StartStopTest::damagedStoreToldOnce()
{
    MainWindowFixture f;
    TestFiles::writeFile(QFile::encodeName(f.appFolder + "/registry.db"), QByteArray(8192, 'x'));
    FrmMain& w = f.w();
    w.load();
    QCOMPARE(f.desktop.messages.size(), 1);
    QCOMPARE(f.desktop.messages.at(0).text,
             QStringLiteral("The settings were damaged and have been set aside as registry.db.damaged. Tavlo starts "
                            "with its default settings."));
    QCOMPARE(f.desktop.messages.at(0).title, QStringLiteral("Tavlo"));
    QCOMPARE(f.desktop.messages.at(0).icon, Desktop::Icon::Warning);
    QCOMPARE(ui(w).txtPattern->text(), QStringLiteral("*.*"));
    w.close();

    // The next start finds the new store, and has nothing to tell.
    Registry next(f.appFolder + "/registry.db");
    QCOMPARE(next.checkWritable(), RegistryStatus::Success);
    QVERIFY(next.damagedAside().isEmpty());
}

void StartStopTest::busyStoreAtStop()
{
    MainWindowFixture f;
    storeSomeSettings(f);
    FrmMain& w = f.w();
    w.load();
    QVERIFY(f.desktop.messages.isEmpty());
    QCOMPARE(ui(w).txtPattern->text(), QStringLiteral("*.two"));
    ui(w).lstLayout->setCurrentRow(0);
    ui(w).txtFrom->setText(QStringLiteral("/elsewhere"));

    StoreHolder holder(f.appFolder + "/registry.db");
    QVERIFY(holder.held);
    QElapsedTimer timer;
    timer.start();
    w.move(10, 10);
    w.close();
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(holder.db.exec("ROLLBACK"), 0);
    // All or none: not one of the stop's writes went in.
    checkSettingsUnchanged(f);
}

void StartStopTest::storeWritesAllOrNone_data()
{
    QTest::addColumn<bool>("stop"); // else the Update button
    QTest::newRow("Update") << false;
    QTest::newRow("stop") << true;
}

void StartStopTest::storeWritesAllOrNone()
{
    QFETCH(bool, stop);

    MainWindowFixture f;
    SmallDisk disk(f.appFolder);
    if (!disk.mounted)
        QSKIP(qPrintable(QStringLiteral("Cannot mount a tmpfs: ") + QString::fromLocal8Bit(strerror(errno))));
    storeSomeSettings(f);
    FrmMain& w = f.w();
    w.load();
    QCOMPARE(ui(w).txtPattern->text(), QStringLiteral("*.two"));
    // The values before the long texts fit on the disk; the texts do not.
    w.move(10, 10);
    ui(w).chkSubDir->setChecked(true);
    const QString longest(ui(w).txtFrom->maxLength(), QChar(0x20AC)); // 3 bytes each in UTF-8
    for (QLineEdit* box : {ui(w).txtFrom, ui(w).txtTo, ui(w).Text2})
        box->setText(longest);
    QVERIFY(disk.leaveFree(150000));

    if (stop)
        w.close();
    else
        w.layouts().update();
    disk.freeAgain();
    checkSettingsUnchanged(f);
}

// A program folder that its user cannot write: the layout list and the log
// are read from and written to the data folder, none of them to the program's folder.
void StartStopTest::writtenFilesLiveInTheDataFolder()
{
    ContextFixture f;
    const QString data = f.appFolder + QStringLiteral("/data");
    QVERIFY(QDir().mkdir(data));
    LogStore logStore{data, f.desktop};
    AppContext context{f.registry, logStore, f.desktop, f.clock, f.appFolder, data, {}};
    const QByteArray listPath = QFile::encodeName(data + "/List.txt");
    TestFiles::writeFile(listPath, "one\r\ntwo\r\n");
    TestFiles::writeFile(QFile::encodeName(data + "/Log.dat"), "earlier run\r\n");

    FrmMain w(context);
    w.load();
    QCOMPARE(ui(w).lstLayout->count(), 2);
    QCOMPARE(logStore.log().count(), 1);
    QVERIFY(ui(w).btnLog->isEnabled());
    ui(w).lstLayout->item(1)->setText(QStringLiteral("renamed"));
    w.close();
    QCOMPARE(TestFiles::readFile(listPath), QByteArray("one\r\nrenamed\r\n"));
    QVERIFY(!TestFiles::exists(QFile::encodeName(f.appFolder + "/List.txt")));
    QVERIFY(!TestFiles::exists(QFile::encodeName(f.appFolder + "/Log.dat")));
}

QTEST_MAIN(StartStopTest)
#include "tst_StartStop.moc"
