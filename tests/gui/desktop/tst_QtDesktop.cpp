#include "gui/desktop/Notification.h"
#include "gui/desktop/QtDesktop.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

class tst_QtDesktop : public QObject {
    Q_OBJECT

private slots:
    // The folder dialog keeps its state in the user's settings: not the real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void askOverwrite_data();
    void askOverwrite();
    void stopClosesTheQuestionAsNo();
    void messageShowsItsTextAsItStands();
    void pickFolder_data();
    void pickFolder();
    void opensAtNearestFolder_data();
    void opensAtNearestFolder();
    void soundNeverHoldsUpTheCaller_data();
    void soundNeverHoldsUpTheCaller();
    void notifyWithoutSessionBus_data();
    void notifyWithoutSessionBus();
    void notifyOnSessionBus();
};

namespace {

// Answers the next modal window as a person would, once it is open.
template <typename Window> void whenOpen(std::function<void(Window*)> answer)
{
    // On the heap, because the timer has to outlive this call: it first fires when the caller's
    // modal window runs its event loop.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        // The cast gives null while no modal window is open or one of another type is; the next
        // tick, 10 ms later, looks again.
        if (auto* window = qobject_cast<Window*>(QApplication::activeModalWidget())) {
            // Stopped before the answer is given, so that an answer which runs an event loop is
            // not given twice. The timer is deleted later and not at once, as this function is
            // still running on its signal.
            timer->stop();
            timer->deleteLater();
            answer(window);
        }
    });
    timer->start();
}

enum class Pick { Typed, Clicked, Cancelled };

} // namespace

Q_DECLARE_METATYPE(OverwriteAnswer)
Q_DECLARE_METATYPE(Pick)

void tst_QtDesktop::askOverwrite_data()
{
    // The button clicked, or 0 for a key.
    QTest::addColumn<int>("button");
    // In every row either the button or the key is zero, and askOverwrite() uses the other one.
    QTest::addColumn<int>("key");
    QTest::addColumn<OverwriteAnswer>("answer");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << 0 << OverwriteAnswer::Yes;
    QTest::newRow("No") << int(QMessageBox::No) << 0 << OverwriteAnswer::No;
    QTest::newRow("Yes to All") << int(QMessageBox::YesToAll) << 0 << OverwriteAnswer::YesToAll;
    QTest::newRow("No to All") << int(QMessageBox::NoToAll) << 0 << OverwriteAnswer::NoToAll;
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << 0 << OverwriteAnswer::Cancel;
    QTest::newRow("Enter: the default, No") << 0 << int(Qt::Key_Return) << OverwriteAnswer::No;
    // The box has a Cancel button, which QMessageBox would take for Escape if left to itself. The
    // expected No therefore depends on the escape button being set.
    QTest::newRow("Escape: No") << 0 << int(Qt::Key_Escape) << OverwriteAnswer::No;
}

void tst_QtDesktop::askOverwrite()
{
    QFETCH(int, button);
    QFETCH(int, key);
    QFETCH(OverwriteAnswer, answer);
    QtDesktop desktop;
    QString title;
    QStringList captions;
    QString details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The values are collected here and compared after the call. A failing QCOMPARE returns only
    // from the function it stands in, so inside this one it would leave the box open and the test
    // waiting.
    whenOpen<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        details = box->informativeText();
        icon = box->icon();
        // The "&" only marks the shortcut letter, and is removed so that the plain captions can be
        // compared.
        for (QAbstractButton* shown : box->buttons())
            captions.append(shown->text().remove(u'&'));
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            box->button(QMessageBox::StandardButton(button))->click();
    });

    // Blocks until the function above has clicked or pressed a key, so the title, details, icon
    // and captions are filled in when the next lines compare them.
    QCOMPARE(
        desktop.askOverwrite(QStringLiteral("Overwrite?"), QStringLiteral("Sizes and times"), QStringLiteral("Tavlo")),
        answer);
    QCOMPARE(title, QStringLiteral("Tavlo"));
    QCOMPARE(details, QStringLiteral("Sizes and times"));
    QCOMPARE(icon, QMessageBox::Question);
    // The order of the buttons follows the style of the desktop, so only the set of captions is
    // checked.
    captions.sort();
    QCOMPARE(captions, QStringList({"Cancel", "No", "No to All", "Yes", "Yes to All"}));
}

// The thread of the windows sits in join() while the stop is asked for. A stop callback runs on
// the thread that asks, so one that waited for the window's thread would block both for good.
void tst_QtDesktop::stopClosesTheQuestionAsNo()
{
    QtDesktop desktop;
    std::stop_source stop;
    // The stop comes from another thread, as a run's does.
    whenOpen<QMessageBox>([&](QMessageBox*) { std::thread([&stop] { stop.request_stop(); }).join(); });
    QCOMPARE(desktop.askOverwrite(QStringLiteral("Overwrite?"), {}, QStringLiteral("Tavlo"), stop.get_token()),
             OverwriteAnswer::No);
    // The answer alone would not show that the box has gone as well.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void tst_QtDesktop::messageShowsItsTextAsItStands()
{
    QtDesktop desktop;
    // A file name is data: markup in it is shown, not interpreted.
    const QString text = QStringLiteral("The file /tmp/<b>bold</b>.txt already exists.");
    QString shown;
    // The format and icon start with values other than the expected ones, so the test can't pass
    // on what they were set to here. With AutoText, Qt may take a text with such tags for rich
    // text and show "bold" without them.
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::Question;
    whenOpen<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        format = box->textFormat();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    desktop.showMessage(text, QStringLiteral("Tavlo"), Desktop::Icon::None);
    QCOMPARE(shown, text);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(icon, QMessageBox::NoIcon);
}

void tst_QtDesktop::pickFolder_data()
{
    QTest::addColumn<Pick>("pick");
    QTest::newRow("name typed at once") << Pick::Typed;
    QTest::newRow("clicked once listed") << Pick::Clicked;
    QTest::newRow("cancelled") << Pick::Cancelled;
}

void tst_QtDesktop::pickFolder()
{
    QFETCH(Pick, pick);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString start = dir.filePath(QStringLiteral("start"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("start/inner"))));
    QtDesktop desktop;
    QString title;
    QString openedAt;
    bool dirsOnly = false;
    bool listed = true;
    // As a person picks: the dialog lists a folder on a thread of its own, so
    // a name is typed at once, but clicked only once it shows.
    whenOpen<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        openedAt = dialog->directory().absolutePath();
        dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly) && dialog->fileMode() == QFileDialog::Directory;
        QDialog* asDialog = dialog;
        switch (pick) {
        case Pick::Typed: {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QTest::keyClicks(name, QStringLiteral("inner"));
            QTest::keyClick(name, Qt::Key_Return);
            break;
        }
        case Pick::Clicked: {
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            QModelIndex inner;
            listed = QTest::qWaitFor(
                [&] {
                    inner = list->model()->index(0, 0, list->rootIndex());
                    return inner.isValid() && inner.data().toString() == QLatin1String("inner");
                },
                60000);
            if (!listed)
                break;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(inner).center());
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
            break;
        }
        case Pick::Cancelled:
            break;
        }
        if (asDialog->isVisible())
            asDialog->reject();
    });

    const auto folder = desktop.pickFolder(QStringLiteral("Select an Folder"), start);
    QVERIFY2(listed, "the dialog never listed the start folder");
    QCOMPARE(title, QStringLiteral("Select an Folder"));
    QCOMPARE(openedAt, start);
    QVERIFY(dirsOnly);
    if (pick == Pick::Cancelled)
        QVERIFY(!folder.has_value());
    else
        QCOMPARE(folder.value_or(QString()), start + QStringLiteral("/inner"));
}

void tst_QtDesktop::opensAtNearestFolder_data()
{
    // Paths below the test's folder; "~" the home folder, "/" the root.
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("homeExists");
    QTest::addColumn<QString>("opensAt");
    // An empty start has to lead to the home folder, or to the root if that is missing, whatever
    // folder was shown before.
    QTest::newRow("empty: the home folder") << "" << true << "~";
    QTest::newRow("empty, no home: the root") << "" << false << "/";
    QTest::newRow("a folder that exists") << "@/data" << true << "@/data";
    QTest::newRow("missing folder: its parent") << "@/data/backup" << true << "@/data";
    // Neither "usb" nor "backup" is made, so the search has to climb two levels, from
    // data/usb/backup to data.
    QTest::newRow("missing parent too: the folder above") << "@/data/usb/backup" << true << "@/data";
    QTest::newRow("a file: its folder") << "@/data/file.txt" << true << "@/data";
    // Climbing from "backup" would end in the folder the test was started in; a relative path has
    // to go to the home folder instead.
    QTest::newRow("relative: the home folder, not the current one") << "backup" << true << "~";
}

void tst_QtDesktop::opensAtNearestFolder()
{
    QFETCH(QString, start);
    QFETCH(bool, homeExists);
    QFETCH(QString, opensAt);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.filePath(QStringLiteral("home"));
    if (homeExists)
        QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
    QFile(dir.filePath(QStringLiteral("data/file.txt"))).open(QIODevice::WriteOnly);
    const QByteArray oldHome = qgetenv("HOME");
    // HOME is set even if the folder was not made; that is how the row without a home is tried.
    // The guard puts the old value back also when a check ends the test early.
    qputenv("HOME", QFile::encodeName(home));
    const auto restoreHome = qScopeGuard([&oldHome] { qputenv("HOME", oldHome); });
    const auto resolved = [&](QString path) {
        if (path == QLatin1String("~"))
            return home;
        // "@" becomes the temporary folder, so "@/data/backup" lies below it. "/" , the empty text
        // and a relative path stay as they are.
        return path.replace(QLatin1String("@"), dir.path());
    };
    const QString visited = dir.filePath(QStringLiteral("visited"));
    QVERIFY(QDir().mkpath(visited));
    QtDesktop desktop;

    // A folder was shown before, as when one box was browsed before the other.
    QStringList openedAt;
    // Should the second dialog open where the first one did, the list would end in the visited
    // folder and the comparison would fail. whenOpen() answers one window only, so it is armed
    // anew in each round.
    for (const QString& folder : {visited, resolved(start)}) {
        whenOpen<QFileDialog>([&](QFileDialog* dialog) {
            openedAt.append(dialog->directory().absolutePath());
            static_cast<QDialog*>(dialog)->reject();
        });
        QVERIFY(!desktop.pickFolder(QStringLiteral("Select an Folder"), folder).has_value());
    }
    QCOMPARE(openedAt, QStringList({visited, resolved(opensAt)}));
}

void tst_QtDesktop::soundNeverHoldsUpTheCaller_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("sound file") << QStringLiteral(TAVLO_FINISH_WAV);
    QTest::newRow("missing file: the desktop's sound") << QStringLiteral("/no/such/Finish.wav");
    // This source file exists and can be read, but holds no sound, so it gets past a check for a
    // missing file.
    QTest::newRow("not a sound") << QStringLiteral(__FILE__);
}

void tst_QtDesktop::soundNeverHoldsUpTheCaller()
{
    QFETCH(QString, file);
    // There is no sound device where the tests run; the sound must still neither block nor hang.
    QtDesktop desktop;
    QElapsedTimer timer;
    timer.start();
    // What the sound libraries write meanwhile is caught: nothing of ALSA's.
    QTemporaryFile errors;
    QVERIFY(errors.open());
    std::fflush(stderr);
    const int savedStderr = ::dup(STDERR_FILENO);
    ::dup2(errors.handle(), STDERR_FILENO);
    desktop.playSound(file);
    desktop.playSound(file);
    const qint64 returnedAfter = timer.elapsed();
    const bool done = desktop.waitForSounds(35000);
    std::fflush(stderr);
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    // Held up, a caller would wait for the device and the whole sound; a loaded machine is slow to return at all.
    QVERIFY2(returnedAfter < 1000, qPrintable(QStringLiteral("%1 ms").arg(returnedAfter)));
    QVERIFY(done);
    errors.seek(0);
    const QByteArray written = errors.readAll();
    QVERIFY2(!written.contains("ALSA lib"), written.constData());
}

namespace {

// Set in the copy of this test that runs on its own session bus.
constexpr char OnOwnBus[] = "TAVLO_TEST_ON_OWN_SESSION_BUS";

// A desktop's notification service that takes every call and answers none,
// so a caller that waited for the answer would hang until the bus gives up.
class NotificationStub final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString application;
        QString summary;
        QString body;
    };
    QList<Call> calls;

public slots:
    // The order and types of the parameters make up the D-Bus signature the caller has to match.
    // The message at the end is not part of it: QtDBus fills it in with the call itself.
    uint Notify(const QString& application, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int, const QDBusMessage& message)
    {
        calls.append({application, summary, body});
        // With a delayed reply QtDBus sends nothing when the slot returns, so the 0 below never
        // reaches the caller.
        message.setDelayedReply(true);
        return 0;
    }
};

} // namespace

void tst_QtDesktop::notifyWithoutSessionBus_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("no session bus") << QByteArray();
    QTest::newRow("a bus that is gone") << QByteArray("unix:path=/nonexistent/tavlo-test-bus");
}

void tst_QtDesktop::notifyWithoutSessionBus()
{
    QFETCH(QByteArray, address);
    if (qEnvironmentVariableIsSet(OnOwnBus))
        QSKIP("Runs outside the test's own session bus");
    const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const auto restore = qScopeGuard([&] { qputenv("DBUS_SESSION_BUS_ADDRESS", before); });
    // An empty row removes the variable altogether, which is not the same as setting it to an
    // empty address.
    if (address.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QtDesktop desktop;
    QElapsedTimer timer;
    timer.start();
    desktop.notify(QStringLiteral("Tavlo: copy done"), QStringLiteral("1 file copied, 1 B in 0:11"));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
}

// Under dbus-run-session, with a notification service of the test's own on
// that bus: the call reaches it with the program's name, and the caller does
// not wait for an answer that never comes.
void tst_QtDesktop::notifyOnSessionBus()
{
    if (!qEnvironmentVariableIsSet(OnOwnBus)) {
        const QString runner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        if (runner.isEmpty())
            QSKIP("dbus-run-session is missing (Debian package dbus-daemon): the notification over a real session "
                  "bus is not tried");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Without the variable the child would take this branch too and start a child of its own,
        // and so on.
        environment.insert(QString::fromLatin1(OnOwnBus), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // "--" ends the runner's own options. The test's name as argument keeps the child to this
        // one test.
        child.start(runner, {QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                             QStringLiteral("notifyOnSessionBus")});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // A skipped test also ends with exit code 0, so the line that reports the pass is looked
        // for as well.
        QVERIFY2(output.contains("PASS   : tst_QtDesktop::notifyOnSessionBus()"), output.constData());
        return;
    }

    QtDesktop desktop;
    QElapsedTimer timer;
    timer.start();
    // No service yet: nothing shows, nothing waits.
    desktop.notify(QStringLiteral("Tavlo: copy done"), QStringLiteral("before the service"));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));

    NotificationStub stub;
    // A named connection of its own, apart from the shared session connection, so the service is a
    // separate client on the bus.
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("service"));
    QVERIFY(service.isConnected());
    // The object comes before the name: as soon as the name is taken calls can arrive, and they
    // have to find the object.
    QVERIFY(service.registerObject(Notification::Path, &stub, QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(Notification::Service));

    timer.restart();
    desktop.notify(QStringLiteral("Tavlo: copy done, 2 failed"), QStringLiteral("10 files copied, 1.0 MB in 0:12"));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QStringLiteral("%1 ms").arg(timer.elapsed())));
    // The stub lives in this thread and gets the call only when the event loop runs, which is
    // here, after notify() has returned.
    QTRY_VERIFY(!stub.calls.isEmpty());
    const NotificationStub::Call& call = stub.calls.last();
    QCOMPARE(call.application, QStringLiteral("Tavlo"));
    QCOMPARE(call.summary, QStringLiteral("Tavlo: copy done, 2 failed"));
    QCOMPARE(call.body, QStringLiteral("10 files copied, 1.0 MB in 0:12"));
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
}

// The windows need a QApplication, which this macro makes when QtWidgets is used; the guiless one
// would make a QCoreApplication.
QTEST_MAIN(tst_QtDesktop)
#include "tst_QtDesktop.moc"
