// How many copy workers the machine bears, from its processors' times.
#include "engine/EngineTuning.h"
#include "engine/SpareCores.h"

#include <QTest>

#include <vector>

namespace {

// One look: when (ms after the first), the ticks since the look before, and the workers after it.
struct Look {
    int atMs = 0;
    quint64 busy = 0;
    quint64 idle = 0;
    quint64 stolen = 0;
    // The answer expected from this look, and also the count passed in at the next one.
    size_t workers = 1;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Look>)

class SpareCoresTest : public QObject {
    Q_OBJECT

private slots:
    void workers_data();
    void workers();
    void nothingToRead();
    void always();
};

void SpareCoresTest::workers_data()
{
    // Four processors, the most three workers; a look every 50 ms is 200 ticks' worth at 1 ms a tick.
    QTest::addColumn<std::vector<Look>>("looks");
    QTest::addColumn<size_t>("maxWorkers");
    QTest::addColumn<int>("reads");

    // 140 of 200 ticks idle are 2.8 of the four processors, so a worker is added; 110 are 2.2, so
    // a third joins. The first look only gives the base for later differences.
    QTest::newRow("idle processors: one more at each look, up to the most")
        << std::vector<Look>{{0, 0, 0, 0, 1}, {50, 60, 140, 0, 2}, {100, 90, 110, 0, 3}, {150, 120, 80, 0, 3}}
        << size_t(3) << 4;
    QTest::newRow("a look sooner than the interval reads nothing")
        << std::vector<Look>{{0, 0, 0, 0, 1}, {20, 0, 0, 0, 1}, {50, 60, 140, 0, 2}} << size_t(3) << 2;
    // 50 of 200 ticks idle are exactly one free processor, and even that adds no worker.
    QTest::newRow("busy processors: no more")
        << std::vector<Look>{{0, 0, 0, 0, 1}, {50, 160, 40, 0, 1}, {100, 150, 50, 0, 1}} << size_t(3) << 3;
    // 60 of 200 ticks stolen are 30 percent, which drops two workers to one. Only three of the
    // five looks read: after the drop the times are left alone, however idle the processors are.
    QTest::newRow("the host takes their time: back to one for the rest of the run")
        << std::vector<Look>{{0, 0, 0, 0, 1},
                             {50, 60, 140, 0, 2},
                             {100, 60, 80, 60, 1},
                             {150, 60, 140, 0, 1},
                             {250, 60, 140, 0, 1}}
        << size_t(3) << 3;
    // 10 of 200 ticks stolen are 5 percent: enough to hold back a third worker although 100 ticks
    // were idle, too little to give one up.
    QTest::newRow("a little stolen: none more, none fewer")
        << std::vector<Look>{{0, 0, 0, 0, 1}, {50, 60, 140, 0, 2}, {100, 90, 100, 10, 2}} << size_t(3) << 3;
    QTest::newRow("one worker at most: nothing to read")
        << std::vector<Look>{{0, 0, 0, 0, 1}, {50, 60, 140, 0, 1}} << size_t(1) << 0;
}

void SpareCoresTest::workers()
{
    QFETCH(std::vector<Look>, looks);
    QFETCH(size_t, maxWorkers);
    QFETCH(int, reads);

    // Running totals, so SpareCores has to work with the difference between two reads.
    CpuTimes times{1000, 1000, 0, 4};
    const Look* current = nullptr;
    int read = 0;
    SpareCores spare(
        [&]() -> std::optional<CpuTimes> {
            // Ticks join the totals only when a read takes place; a look that reads nothing leaves
            // its own out.
            ++read;
            times.busy += current->busy;
            times.idle += current->idle;
            times.stolen += current->stolen;
            return times;
        },
        maxWorkers);
    const SpareCores::Clock::time_point start{std::chrono::seconds(100)};
    size_t workers = 1;
    for (const Look& look : looks) {
        // Set before the call, because the reader lambda follows this pointer from inside
        // workersFor().
        current = &look;
        workers = spare.workersFor(workers, start + std::chrono::milliseconds(look.atMs));
        QCOMPARE(workers, look.workers);
    }
    QCOMPARE(read, reads);
}

void SpareCoresTest::nothingToRead()
{
    // Where /proc/stat cannot be read, the workers stay as they are.
    SpareCores spare([] { return std::optional<CpuTimes>(); }, 3);
    const SpareCores::Clock::time_point start{std::chrono::seconds(100)};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(spare.workersFor(2, start + i * EngineTuning::WorkerLookInterval), size_t(2));
}

void SpareCoresTest::always()
{
    const SpareCores spare = SpareCores::always(3);
    QCOMPARE(spare.firstWorkers(), size_t(3));
    QCOMPARE(spare.mostWorkers(), size_t(3));
    // Without a reader the start is still one worker; always() is what begins at the most.
    QCOMPARE(SpareCores(nullptr, 3).firstWorkers(), size_t(1));
}

QTEST_GUILESS_MAIN(SpareCoresTest)
#include "tst_SpareCores.moc"
