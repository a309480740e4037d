// The real program under Xvfb: it shows a window titled "Tavlo", and a close
// request from the window system (WM_DELETE_WINDOW) or a termination signal
// runs its stop sequence.
#include "settings/Registry.h"
#include "settings/SettingsKeys.h"
#include "support/RealProgram.h"
#include "support/Xvfb.h"

#include <csignal>

class SmokeTest : public QObject {
    Q_OBJECT

private slots:
    void startsAndStops_data();
    void startsAndStops();
};

void SmokeTest::startsAndStops_data()
{
    QTest::addColumn<int>("signalNumber"); // 0: the window system's close request
    QTest::newRow("close request") << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void SmokeTest::startsAndStops()
{
    QFETCH(int, signalNumber);

    if (!Xvfb::installed())
        QSKIP("Xvfb is not installed (scripts/prepare installs it)");

    RealProgram copy;
    // Lines ended by LF alone: the stop sequence rewrites them with CR LF.
    const QString listPath = copy.file(QStringLiteral("List.txt"));
    {
        QFile list(listPath);
        QVERIFY(list.open(QIODevice::WriteOnly) && list.write("first\nsecond\n") > 0);
    }

    Xvfb x;
    QVERIFY(x.start());
    QProcess program;
    program.setProcessEnvironment(copy.displayEnvironment(x.display()));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(copy.program(), {});
    QVERIFY(program.waitForStarted());

    const Window window = x.waitForWindow("Tavlo");
    QVERIFY2(window, "no window titled Tavlo appeared");

    if (signalNumber == 0)
        x.sendCloseRequest(window);
    else
        QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    QVERIFY2(program.waitForFinished(20000), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    QFile list(listPath);
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), QByteArray("first\r\nsecond\r\n"));
    Registry registry(copy.registryPath());
    QVERIFY(registry.GetValue(MainKey, QStringLiteral("MainLeft"), QStringLiteral("missing")).isNumber());
    QCOMPARE(registry.GetValue(MainKey, QStringLiteral("Layout"), QStringLiteral("missing")).toNumber().value_or(-1),
             0);
    QCOMPARE(
        registry
            .GetValue(SettingsRoot + QStringLiteral("first"), QStringLiteral("FilePattern"), QStringLiteral("missing"))
            .toText(),
        QStringLiteral("*.*"));
}

QTEST_GUILESS_MAIN(SmokeTest)
#include "tst_Smoke.moc"
