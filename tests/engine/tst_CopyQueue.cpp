// The copy workers on their own: how many copies they take while they copy,
// one large copy at a time for each, the order of one worker's copies, that
// more workers copy at once, and that the queue finishes what it was given.
#include "engine/CopyQueue.h"
#include "engine/EngineTuning.h"

#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

CopyQueue::Item itemOf(quint64 inode, bool large)
{
    CopyQueue::Item item;
    item.job.device = 1;
    item.job.inode = inode;
    item.place = OrderedLog::Place(inode);
    item.large = large;
    return item;
}

// Holds the worker in its first copy until opened, and notes each copy.
struct HeldWorker {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool firstStarted = false;
    int started = 0;
    std::vector<quint64> copied;
    bool onCallersThread = false;
    const std::thread::id caller = std::this_thread::get_id();

    void copy(CopyQueue::Item& item)
    {
        std::unique_lock lock(mutex);
        firstStarted = true;
        ++started;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        copied.push_back(item.job.inode);
        onCallersThread = onCallersThread || std::this_thread::get_id() == caller;
    }
    void waitForFirst()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return firstStarted; });
    }
    void waitForStarted(int count)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started >= count; });
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// Opens the worker when it goes, so that a failed check leaves no copy waiting
// for ever; made after the queue, it goes first.
struct Release {
    HeldWorker& worker;
    ~Release() { worker.release(); }
};

} // namespace

class CopyQueueTest : public QObject {
    Q_OBJECT

private slots:
    void takesWhatFits_data();
    void takesWhatFits();
    void busyUntilCopied();
    void workersCopyAtOnce();
};

void CopyQueueTest::takesWhatFits_data()
{
    // The items given in turn ('s' small, 'l' large) while the worker copies
    // the first, and which of them it takes ('+') or refuses ('-').
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("taken");

    const QString smalls(1 + EngineTuning::QueuedCopies, 's');
    const QString allTaken(1 + EngineTuning::QueuedCopies, '+');
    QTest::newRow("the one copying and the ones waiting") << smalls + "s" << allTaken + "-";
    QTest::newRow("a large copy behind smalls") << "sssl"
                                                << "++++";
    QTest::newRow("one large unfinished at a time") << "lls"
                                                    << "+-+";
    QTest::newRow("a large waiting holds off the next") << "slsl"
                                                        << "+++-";
    QTest::newRow("a full queue refuses a large too") << smalls + "l" << allTaken + "-";
}

void CopyQueueTest::takesWhatFits()
{
    QFETCH(QString, given);
    QFETCH(QString, taken);

    HeldWorker worker;
    std::vector<quint64> expected;
    {
        CopyQueue queue([&](CopyQueue::Item& item) { worker.copy(item); });
        const Release release{worker};
        QString answers;
        for (qsizetype i = 0; i < given.size(); ++i) {
            const quint64 inode = quint64(i) + 1;
            CopyQueue::Item item = itemOf(inode, given[i] == 'l');
            const bool took = queue.tryGive(item);
            answers += took ? '+' : '-';
            if (took)
                expected.push_back(inode);
            else // A refused item is the caller's still, as it was.
                QCOMPARE(item.job.inode, inode);
            if (i == 0)
                worker.waitForFirst();
        }
        QCOMPARE(answers, taken);
        worker.release();
        // Going, the queue finishes every copy it took.
    }
    QCOMPARE(worker.copied, expected);
    QVERIFY(!worker.onCallersThread);
}

void CopyQueueTest::busyUntilCopied()
{
    HeldWorker worker;
    CopyQueue queue([&](CopyQueue::Item& item) { worker.copy(item); });
    const Release release{worker};
    CopyQueue::Item copying = itemOf(7, true);
    CopyQueue::Item waiting = itemOf(8, false);
    QVERIFY(queue.tryGive(copying));
    worker.waitForFirst();
    QVERIFY(queue.tryGive(waiting));
    QVERIFY(queue.busyWith(1, 7));
    QVERIFY(queue.busyWith(1, 8));
    QVERIFY(!queue.busyWith(2, 7)); // the same inode on another device
    QVERIFY(!queue.busyWith(1, 9));

    worker.release();
    // Done on the worker's thread, which a loaded machine may run later than QTRY's 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(!queue.busyWith(1, 7) && !queue.busyWith(1, 8), 60000);
    // With the large copy done, the next large one is taken.
    CopyQueue::Item next = itemOf(9, true);
    QVERIFY(queue.tryGive(next));
}

void CopyQueueTest::workersCopyAtOnce()
{
    HeldWorker worker;
    std::vector<quint64> given;
    {
        CopyQueue queue([&](CopyQueue::Item& item) { worker.copy(item); }, 2);
        const Release release{worker};
        queue.setWorkers(5); // no more than the most
        QCOMPARE(queue.workers(), size_t(2));

        // Each worker copies a large file at once; both are busy with theirs.
        CopyQueue::Item first = itemOf(1, true);
        CopyQueue::Item second = itemOf(2, true);
        QVERIFY(queue.tryGive(first) && queue.tryGive(second));
        worker.waitForStarted(2);
        QVERIFY(queue.busyWith(1, 1) && queue.busyWith(1, 2));
        CopyQueue::Item third = itemOf(3, true);
        QVERIFY(!queue.tryGive(third));

        // Room for the waiting copies beside the two being copied.
        quint64 inode = 3;
        for (size_t i = 0; i < EngineTuning::QueuedCopies; ++i) {
            CopyQueue::Item item = itemOf(inode, false);
            QVERIFY(queue.tryGive(item));
            given.push_back(inode++);
        }
        CopyQueue::Item over = itemOf(inode, false);
        QVERIFY(!queue.tryGive(over));

        // With one worker resting, the other one copies what waits.
        queue.setWorkers(1);
        QCOMPARE(queue.workers(), size_t(1));
        worker.release();
        QTRY_VERIFY_WITH_TIMEOUT(!queue.busyWith(1, given.back()), 60000);
    }
    given.insert(given.begin(), {1, 2});
    std::sort(worker.copied.begin(), worker.copied.end());
    QCOMPARE(worker.copied, given);
}

QTEST_GUILESS_MAIN(CopyQueueTest)
#include "tst_CopyQueue.moc"
