// One program per user and data folder, with real processes under Xvfb: a
// second start brings the open window to the front and ends, and a run
// without the window and the window keep out of each other's way.
#include "cli/HeadlessRun.h"
#include "run/InstanceLock.h"
#include "support/RealProgram.h"
#include "support/Xvfb.h"

#include <QFileInfo>

class InstanceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void secondStartRaisesTheFirstWindow();
    void runWhileTheWindowIsOpen();
    void windowWhileARunIsInProgress();

private:
    // The first window of a copy, started and shown.
    bool startWindow(const RealProgram& copy, QProcess& process, Window& window);

    std::unique_ptr<Xvfb> m_x;
};

void InstanceTest::init()
{
    if (!Xvfb::installed())
        QSKIP("Xvfb is not installed (scripts/prepare installs it)");
    m_x = std::make_unique<Xvfb>();
    QVERIFY(m_x->start());
}

bool InstanceTest::startWindow(const RealProgram& copy, QProcess& process, Window& window)
{
    process.setProcessEnvironment(copy.displayEnvironment(m_x->display()));
    process.start(copy.program(), {});
    if (!process.waitForStarted())
        return false;
    window = m_x->waitForWindow("Tavlo");
    return window != 0;
}

void InstanceTest::secondStartRaisesTheFirstWindow()
{
    RealProgram copy;
    QProcess first;
    Window window = 0;
    QVERIFY2(startWindow(copy, first, window), "the first window did not appear");

    // Another window covers it and takes the keyboard.
    Display* display = m_x->connection();
    const Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1024, 768, 0, 0, 0);
    XMapRaised(display, cover);
    XSync(display, False);
    QTRY_COMPARE_WITH_TIMEOUT(m_x->topMapped(), cover, 60000);
    XSetInputFocus(display, cover, RevertToParent, CurrentTime);
    XSync(display, False);
    QCOMPARE(m_x->focusedTopLevel(), cover);

    QProcess second;
    second.setProcessEnvironment(copy.displayEnvironment(m_x->display()));
    second.start(copy.program(), {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // The first program raises its window once it hears of the second, which
    // on a loaded machine may be later than QTRY's 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(m_x->topMapped(), window, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(m_x->focusedTopLevel(), window, 60000);
    QCOMPARE(m_x->windows("Tavlo").size(), 1);
    QCOMPARE(first.state(), QProcess::Running);

    m_x->sendCloseRequest(window);
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitCode(), 0);
    // The socket goes with the program that made it.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(copy.tmp));
    QVERIFY(!QFileInfo::exists(InstanceLock::socketPath(copy.app)));
}

void InstanceTest::runWhileTheWindowIsOpen()
{
    RealProgram copy;
    QProcess window;
    Window shown = 0;
    QVERIFY2(startWindow(copy, window, shown), "the window did not appear");

    const Finished run = runToEnd(copy, {QStringLiteral("--run"), QStringLiteral("any")});
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.err, QByteArray("tavlo: ") + HeadlessRun::WindowOpenMessage + '\n');
    QVERIFY(run.out.isEmpty());
    QCOMPARE(window.state(), QProcess::Running);

    m_x->sendCloseRequest(shown);
    QVERIFY(window.waitForFinished(20000));
}

void InstanceTest::windowWhileARunIsInProgress()
{
    RealProgram copy;
    // The test holds the lock as a run without the window does.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(copy.tmp));
    InstanceLock run(copy.app, InstanceLock::Kind::Run);
    QCOMPARE(run.acquire(), InstanceLock::Kind::Nobody);

    // The window start says why it ends; its message box is all it shows.
    QProcess window;
    window.setProcessEnvironment(copy.displayEnvironment(m_x->display()));
    window.start(copy.program(), {});
    QVERIFY(window.waitForStarted());
    Window box = 0;
    QVERIFY(QTest::qWaitFor([&] { return (box = m_x->waitForWindow("Tavlo", 100)) != 0; }, 20000));
    QCOMPARE(window.state(), QProcess::Running);
    m_x->sendCloseRequest(box);
    QVERIFY(QTest::qWaitFor([&window] { return window.state() == QProcess::NotRunning; }, 20000));
    QCOMPARE(window.exitCode(), 3);
    QVERIFY2(!QFileInfo::exists(copy.file(QStringLiteral("List.txt"))), "the window's start sequence ran");
}

QTEST_GUILESS_MAIN(InstanceTest)
#include "tst_Instance.moc"
