// The run control and its worker thread without a window: what the view is
// shown and from which thread, the log's order, and a cancel while the engine works.
#include "engine/CopyFile.h"
#include "log/LogStore.h"
#include "platform/FileSystem.h"
#include "run/CopyRun.h"
#include "run/QueuedHost.h"
#include "run/RunStatus.h"
#include "settings/Registry.h"
#include "support/ContextFixture.h"
#include "support/RunLogLines.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Records what the run shows, and notes any call that comes from another thread.
class RecordingView final : public RunView {
public:
    std::optional<CopyOptions> options;
    // Runs in the first report that the log has lines.
    std::function<void()> atFirstLogLines;

    QStringList statusTexts;
    QList<RunState> states;
    bool offThread = false;

    std::optional<CopyOptions> runOptions() override
    {
        note();
        return options;
    }
    void showRunState(RunState state) override
    {
        note();
        states.append(state);
    }
    void showStatusText(const QString& text) override
    {
        note();
        statusTexts.append(text);
    }
    void showCancellable(bool) override { note(); }
    void showLogHasLines() override
    {
        note();
        if (atFirstLogLines)
            std::exchange(atFirstLogLines, nullptr)();
    }
    void finishTimerEnded() override { note(); }

private:
    void note() { offThread = offThread || !onMainThread(); }
};

constexpr int Folders = 8;
constexpr int FilesPerFolder = 50;

// A tree of Folders folders of FilesPerFolder small files each, and a run
// control over it with /S and /Y.
struct ThreadFixture : ContextFixture {
    QByteArray source = QFile::encodeName(appFolder + "/src");
    QByteArray target = QFile::encodeName(appFolder + "/dst");
    RecordingView view;
    std::unique_ptr<CopyRun> run = std::make_unique<CopyRun>(context, view);
    // The file lines of a whole run, in the walk's order.
    QStringList fileLines;
    bool logOffThread = false;

    ThreadFixture()
    {
        TestFiles::makeFolder(source);
        for (int folder = 0; folder < Folders; ++folder) {
            const QByteArray sub = "/f" + QByteArray::number(folder);
            TestFiles::makeFolder(source + sub);
            for (int file = 0; file < FilesPerFolder; ++file) {
                const QByteArray name = sub + QByteArray("/n%1.txt").replace("%1", QByteArray::number(1000 + file));
                TestFiles::writeFile(source + name, name);
                fileLines.append(QFile::decodeName(source + name) + "  -->  " + QFile::decodeName(target + name));
            }
        }
        CopyOptions options;
        options.FromPath = QFile::decodeName(source);
        options.ToPath = QFile::decodeName(target);
        options.SubDir = true;
        options.OverCopy = true;
        view.options = options;
        QObject::connect(
            &logStore.log(), &QAbstractItemModel::rowsInserted, &logStore.log(),
            [this] { logOffThread = logOffThread || !onMainThread(); }, Qt::DirectConnection);
    }

    bool copy()
    {
        run->startOrCancel();
        return QTest::qWaitFor([this] { return !run->running(); }, 60000);
    }
    QStringList log() const { return logStore.log().lines(); }
    int filesInTarget() const
    {
        int files = 0;
        for (int folder = 0; folder < Folders; ++folder)
            files += int(TestFiles::entries(target + "/f" + QByteArray::number(folder)).size());
        return files;
    }
};

using namespace RunLogLines;

} // namespace

class RunThreadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void reportsReachTheWindowThread();
    void cancelWhileTheEngineWorks();
    void endingDuringRunWaitsForTheEngine();
    void cancelDuringTheFinalFlush();
    void recordWritesWhatWasGivenFirst();
};

// The engine's reports arrive on the window's thread, every log line in the
// walk's order, the status texts coalesced to at most one per interval.
void RunThreadTest::reportsReachTheWindowThread()
{
    ThreadFixture f;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(f.copy());
    const qint64 elapsed = clock.elapsed();

    QVERIFY(!f.view.offThread);
    QVERIFY(!f.logOffThread);
    QCOMPARE(f.log(), QStringList() << Header << f.fileLines << Done);
    QCOMPARE(f.view.states, QList<RunView::RunState>({RunView::RunState::Running, RunView::RunState::Idle}));
    QCOMPARE(f.view.statusTexts.first(), RunStatus::Checking);
    QCOMPARE(f.view.statusTexts.last(), QStringLiteral("Status: DONE"));
    // The engine sets a status for every entry (some 800 here); the window
    // takes at most one per interval, and one more when the run ends.
    const qsizetype engineTexts = f.view.statusTexts.size() - 2;
    QVERIFY2(engineTexts <= elapsed / QueuedHost::StatusIntervalMs + 2,
             qPrintable(QStringLiteral("%1 status texts in %2 ms").arg(engineTexts).arg(elapsed)));
    QVERIFY(f.run->finishTimer()->isActive());
    QCOMPARE(TestFiles::readFile(f.target + "/f7/n1049.txt"), QByteArray("/f7/n1049.txt"));
}

// A cancel in the middle of a run: the lines of what the walk did come
// before the cancel line, in the walk's order, also those that have not yet
// reached the window when Cancel is clicked; at most the copy in flight is
// logged after it; and the target holds exactly the logged files.
void RunThreadTest::cancelWhileTheEngineWorks()
{
    ThreadFixture f;
    bool ranOut = false;
    f.view.atFirstLogLines = [&f, &ranOut] {
        // Without serving events, so the walk's next lines wait in the queue.
        const int logged = f.logStore.log().count() - 1;
        QElapsedTimer waited;
        waited.start();
        // On a busy machine the first lines may reach the window when the walk is all but done.
        const int all = Folders * FilesPerFolder;
        while (f.filesInTarget() < std::min(logged + 3, all) && waited.elapsed() < 20000)
            QThread::msleep(1);
        ranOut = logged + 3 > all;
        f.run->cancel();
    };
    QVERIFY(f.copy());
    if (ranOut)
        QSKIP("the run was done before its first lines reached the window");

    QVERIFY(!f.view.offThread);
    QVERIFY(!f.logOffThread);
    const QStringList log = f.log();
    QVERIFY(log.size() >= 4);
    QCOMPARE(log.first(), Header);
    QCOMPARE(log.last(), Done);
    const qsizetype cancelAt = log.indexOf(Canceled);
    QVERIFY(cancelAt >= 2);
    QVERIFY2(log.size() - cancelAt - 2 <= 1, "more than the copy in flight logged after the cancel");
    QStringList copied = log.mid(1, log.size() - 2);
    copied.removeAt(cancelAt - 1);
    QCOMPARE(copied, f.fileLines.mid(0, copied.size()));
    QCOMPARE(f.filesInTarget(), copied.size());

    // Nothing the engine reported after the cancel overwrote what the window says.
    const qsizetype cancelling = f.view.statusTexts.indexOf(QStringLiteral("Status: Cancelling..."));
    QVERIFY(cancelling > 0);
    QCOMPARE(f.view.statusTexts.mid(cancelling), QStringList({"Status: Cancelling...", "Status: DONE (cancelled)"}));
    QVERIFY(!f.run->finishTimer()->isActive());
}

// A run control that goes away in the middle of a run (the program quits)
// stops the walk and waits for it; a question the walk waits on is answered
// No without being asked, so the window's thread never hangs.
void RunThreadTest::endingDuringRunWaitsForTheEngine()
{
    ThreadFixture f;
    f.view.options->OverCopy = false;
    TestFiles::makeFolder(f.target);
    TestFiles::makeFolder(f.target + "/f0");
    TestFiles::writeFile(f.target + "/f0/n1000.txt", "old");
    f.run->startOrCancel();
    QVERIFY(f.run->engineRunning());
    f.run.reset();
    QCoreApplication::processEvents();

    QVERIFY(f.desktop.questions.isEmpty());
    QCOMPARE(TestFiles::readFile(f.target + "/f0/n1000.txt"), QByteArray("old"));
    QVERIFY(!f.log().contains(Done));
}

// Everything was copied when the flush of the target's disk begins: a cancel
// then lets the flush finish, and the run is what it is, done.
void RunThreadTest::cancelDuringTheFinalFlush()
{
    ThreadFixture f;
    std::atomic<bool> flushing = false;
    std::atomic<bool> cancelled = false;
    {
        const FileSystem::ScopedFlushHook slow([&](const QByteArray&) {
            flushing = true;
            const QDeadlineTimer deadline(60000);
            while (!cancelled && !deadline.hasExpired())
                QThread::msleep(1);
            return Status();
        });
        f.run->startOrCancel();
        QVERIFY(QTest::qWaitFor([&] { return flushing.load(); }, 60000));
        f.run->cancel();
        cancelled = true;
        QVERIFY(QTest::qWaitFor([&f] { return !f.run->running(); }, 60000));
    }

    QVERIFY(!f.run->cancelled());
    QCOMPARE(f.log(), QStringList() << Header << f.fileLines << Done);
    QCOMPARE(f.view.statusTexts.last(), QStringLiteral("Status: DONE"));
    QVERIFY(f.run->finishTimer()->isActive());
}

// The engine's thread waits until the lines it gave are delivered to the
// window's thread and then written by what that thread hands back, which runs
// on the engine's thread so the window never waits for the disk.
void RunThreadTest::recordWritesWhatWasGivenFirst()
{
    QStringList delivered;
    QStringList written;
    std::thread::id writer;
    bool refuse = false;
    QueuedHost::Receiver receiver;
    receiver.deliver = [&](const QueuedHost::Reports& reports) { delivered += reports.logLines; };
    receiver.record = [&]() -> std::function<Status()> {
        return [&, lines = delivered] {
            written = lines;
            writer = std::this_thread::get_id();
            return refuse ? Status(FileError{FileErrorNumber::PathFileAccess, QStringLiteral("disk full")}) : Status();
        };
    };
    std::stop_source stop;
    QueuedHost host(receiver, stop.get_token());
    const auto recordFromAnotherThread = [&host](const QStringList& lines) {
        std::atomic<int> result = -1;
        std::thread engine([&] {
            for (const QString& line : lines)
                host.appendLogLine(line);
            result = host.keepOnRecord() ? 1 : 0;
        });
        const bool answered = QTest::qWaitFor([&] { return result != -1; }, 60000);
        engine.join();
        return answered ? result.load() : -1;
    };
    QCOMPARE(recordFromAnotherThread({QStringLiteral("Removed: /t/a"), QStringLiteral("Removed: /t/b")}), 1);
    QCOMPARE(written, QStringList({QStringLiteral("Removed: /t/a"), QStringLiteral("Removed: /t/b")}));
    QVERIFY(writer != std::this_thread::get_id());
    refuse = true;
    QCOMPARE(recordFromAnotherThread({QStringLiteral("Removed: /t/c")}), 0);
    // Once the run is stopped, nothing waits and nothing more is to be done.
    stop.request_stop();
    written.clear();
    QCOMPARE(recordFromAnotherThread({QStringLiteral("Removed: /t/d")}), 0);
    QCOMPARE(written, QStringList());
}

QTEST_MAIN(RunThreadTest)
#include "tst_RunThread.moc"
