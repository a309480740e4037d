// The real program under Xvfb: it shows a window titled "Tavlo", and a close
// request from the window system (WM_DELETE_WINDOW) or a termination signal
// runs its stop sequence.
#include "Registry.h"
#include "SettingsKeys.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <memory>

namespace {

// Closes the connection on any return from the test, including the early one after a failed check.
// unique_ptr does not call it for a null display.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// A mapped top-level window with this title, or 0.
Window findWindow(Display* display, const char* title)
{
    // Only direct children of the root are searched. The test starts a bare X server with no
    // window manager, so nothing wraps the program's top-level windows in frames.
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        char* name = nullptr;
        // The order matters: the attributes are read only after the call that fills them
        // succeeded, and the title is fetched only for a window that is on screen.
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(display, children[i], &name) && name) {
            if (qstrcmp(name, title) == 0)
                found = children[i];
        }
        // The title belongs to the caller whether or not it matched, so it is freed outside the
        // comparison; it is still null when an earlier condition failed.
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}

// Sends the message a window manager would send when the user closes the window, since none is
// running here to do it.
void sendCloseRequest(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the receiver read the data as longs: first the protocol atom, then a
    // timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Xlib only queues the event. Without the flush the test could wait for a program that was
    // never asked to close.
    XFlush(display);
}

} // namespace

class SmokeTest : public QObject {
    Q_OBJECT

private slots:
    void startsAndStops_data();
    void startsAndStops();
};

void SmokeTest::startsAndStops_data()
{
    QTest::addColumn<int>("signalNumber"); // 0: the window system's close request
    // Each row gets its own folders, server and program run, because startsAndStops() creates them
    // all as locals.
    QTest::newRow("close request") << 0;
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void SmokeTest::startsAndStops()
{
    QFETCH(int, signalNumber);

    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed (scripts/prepare installs it)");

    QTemporaryDir dir;
    const QString app = dir.path() + QStringLiteral("/app");
    const QString home = dir.path() + QStringLiteral("/home");
    QVERIFY(QDir().mkpath(app) && QDir().mkpath(home));
    // The program keeps its files beside itself: run a copy of it.
    QVERIFY(QFile::copy(QStringLiteral(TAVLO_PATH), app + QStringLiteral("/tavlo")));
    // Lines ended by LF alone: the stop sequence rewrites them with CR LF.
    const QString listPath = app + QStringLiteral("/List.txt");
    {
        // The inner scope closes the file, so its content is on disk before the program starts.
        QFile list(listPath);
        QVERIFY(list.open(QIODevice::WriteOnly) && list.write("first\nsecond\n") > 0);
    }

    QProcess server;
    server.setProgram(xvfb);
    // With -displayfd 1 the server picks a free display number itself and writes it to standard
    // output, so runs side by side do not collide.
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    server.start();
    QVERIFY(server.waitForStarted());
    // The server writes the number once it accepts connections, so this also waits until it is
    // ready.
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 10000);
    // A line "99\n" becomes ":99".
    const QByteArray display = ':' + server.readLine().trimmed();

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home);
    // Without this variable the configuration folder falls back to .config under HOME, where the
    // registry is opened below.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(app + QStringLiteral("/tavlo"), {});
    QVERIFY(program.waitForStarted());

    DisplayHandle connection(XOpenDisplay(display.constData()));
    QVERIFY(connection);
    Window window = 0;
    QElapsedTimer waited;
    waited.start();
    // The search runs before the time check, so it is tried at least once, then about every 100 ms
    // for up to 20 seconds.
    while (!(window = findWindow(connection.get(), "Tavlo")) && waited.elapsed() < 20000)
        QTest::qWait(100);
    QVERIFY2(window, "no window titled Tavlo appeared");

    if (signalNumber == 0)
        sendCloseRequest(connection.get(), window);
    else
        QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    QVERIFY2(program.waitForFinished(20000), "the program did not end");
    // A process killed by an unhandled signal reports CrashExit, so this shows that the program
    // caught the signal and ended by itself.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    connection.reset(); // before the server goes, or Xlib ends this process
    server.terminate();
    server.waitForFinished(5000);

    QFile list(listPath);
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), QByteArray("first\r\nsecond\r\n"));
    Registry registry(home + QStringLiteral("/.config/Grenholt/Tavlo/registry.db"));
    // Only the kind of value is checked. The text fallback is not a number, so a place that was
    // never stored fails.
    QVERIFY(registry.GetValue(MainKey, QStringLiteral("MainLeft"), QStringLiteral("missing")).isNumber());
    // Row 0 is "first"; a missing value turns into -1 and cannot pass for it.
    QCOMPARE(registry.GetValue(MainKey, QStringLiteral("Layout"), QStringLiteral("missing")).toNumber().value_or(-1),
             0);
    // The test enters no pattern, so this shows that stopping stored the selected layout's values
    // under its own name.
    QCOMPARE(
        registry
            .GetValue(SettingsRoot + QStringLiteral("first"), QStringLiteral("FilePattern"), QStringLiteral("missing"))
            .toText(),
        QStringLiteral("*.*"));
}

QTEST_GUILESS_MAIN(SmokeTest)
#include "tst_Smoke.moc"
