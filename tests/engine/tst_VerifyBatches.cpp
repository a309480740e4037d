// Verified copies in batches on their own: when a batch goes to the thread by
// itself, the hand-over of a partial one, which copies are finished (those of
// a batch side by side, in no set order), and what a stop drops.
#include "engine/EngineTuning.h"
#include "engine/VerifyBatches.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// The finishes and drops of the batches' threads.
struct Outcomes {
    std::mutex mutex;
    std::vector<quint64> finished;
    std::vector<quint64> dropped;
    std::atomic<int> finishedCount = 0;
    bool unflushed = false;
    bool onCallersThread = false;
    const std::thread::id caller = std::this_thread::get_id();

    void note(std::vector<quint64>& into, const VerifyBatches::Item& item, bool flushed = true)
    {
        const std::lock_guard lock(mutex);
        into.push_back(item.job.inode);
        unflushed = unflushed || !flushed;
        onCallersThread = onCallersThread || std::this_thread::get_id() == caller;
    }
};

std::vector<quint64> oneTo(int count)
{
    std::vector<quint64> numbers;
    for (int i = 1; i <= count; ++i)
        numbers.push_back(quint64(i));
    return numbers;
}

} // namespace

class VerifyBatchesTest : public QObject {
    Q_OBJECT

private slots:
    void batches_data();
    void batches();
};

void VerifyBatchesTest::batches_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("size");
    // The run's stop is asked for once the batches that went by themselves are finished.
    QTest::addColumn<bool>("stop");
    // The copies finished before the walk hands over the rest.
    QTest::addColumn<int>("finishedAlone");

    const int full = int(EngineTuning::VerifyBatchFiles);
    const qint64 half = EngineTuning::VerifyBatchBytes / 2;
    QTest::newRow("a partial batch waits for its hand-over") << 10 << qint64(1) << false << 0;
    QTest::newRow("a full batch goes by itself") << full + 1 << qint64(1) << false << full;
    QTest::newRow("two full batches") << 2 * full + 3 << qint64(1) << false << 2 * full;
    QTest::newRow("bytes fill a batch too") << 3 << half << false << 2;
    QTest::newRow("a stop drops the batch being filled") << 10 << qint64(1) << true << 0;
    QTest::newRow("a stop keeps what was finished") << full + 5 << qint64(1) << true << full;
}

void VerifyBatchesTest::batches()
{
    QFETCH(int, count);
    QFETCH(qint64, size);
    QFETCH(bool, stop);
    QFETCH(int, finishedAlone);

    QTemporaryDir dir;
    const QByteArray source = QFile::encodeName(dir.path()) + "/src";
    const QByteArray target = QFile::encodeName(dir.path()) + "/dst";
    TestFiles::makeFolder(source);
    TestFiles::makeFolder(target);
    const OpenFolder sourceFolder = OpenFolder::byPath(source);
    const OpenFolder targetFolder = OpenFolder::byPath(target);

    Outcomes outcomes;
    std::stop_source runStop;
    {
        VerifyBatches batches(
            [&](VerifyBatches::Item& item, bool flushed) {
                outcomes.note(outcomes.finished, item, flushed);
                ++outcomes.finishedCount;
            },
            [&](VerifyBatches::Item& item) { outcomes.note(outcomes.dropped, item); }, runStop.get_token());
        for (int i = 1; i <= count; ++i) {
            const QByteArray name = "/f" + QByteArray::number(i);
            TestFiles::writeFile(source + name, "");
            // Holes: the size counts, not what is written.
            QCOMPARE(::truncate((source + name).constData(), size), 0);
            VerifyBatches::Item item;
            item.job.source = source + name;
            item.job.target = target + name;
            item.job.device = 1;
            item.job.inode = quint64(i);
            item.place = OrderedLog::Place(i);
            auto copy = SingleFileCopy::copyToTemporary({sourceFolder, item.job.source},
                                                        {targetFolder, item.job.target}, false, false, {});
            QVERIFY(copy.ok());
            item.copy = copy.take();
            batches.add(std::move(item));
        }
        // Each batch is flushed and read back on its own thread: a loaded disk may take longer than QTRY's 5 s.
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.finishedCount.load(), finishedAlone, 60000);
        // The rest waits in the batch being filled.
        for (int i = finishedAlone + 1; i <= count; ++i)
            QVERIFY(batches.holds(1, quint64(i)));
        if (finishedAlone > 0)
            QTRY_VERIFY_WITH_TIMEOUT(!batches.holds(1, 1), 60000);
        QCOMPARE(outcomes.finishedCount.load(), finishedAlone);
        if (stop)
            runStop.request_stop();
        else
            batches.handOver();
        // Going, the batches finish or drop every copy added.
    }
    const std::vector<quint64> all = oneTo(count);
    const auto split = all.begin() + (stop ? finishedAlone : count);
    std::sort(outcomes.finished.begin(), outcomes.finished.end());
    std::sort(outcomes.dropped.begin(), outcomes.dropped.end());
    QCOMPARE(outcomes.finished, std::vector<quint64>(all.begin(), split));
    QCOMPARE(outcomes.dropped, std::vector<quint64>(split, all.end()));
    QVERIFY(!outcomes.unflushed);
    QVERIFY(!outcomes.onCallersThread);
    // A copy that was not put in place leaves no temporary file behind.
    QCOMPARE(TestFiles::entries(target).size(), 0);
}

QTEST_GUILESS_MAIN(VerifyBatchesTest)
#include "tst_VerifyBatches.moc"
