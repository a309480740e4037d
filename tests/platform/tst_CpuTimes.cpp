// The processors' times as /proc/stat gives them.
#include "platform/CpuTimes.h"

#include <QTest>

// Feeds fixed /proc/stat texts to CpuTimes::parse and compares the sums it returns, then reads the
// running machine once through CpuTimes::now. Each row of parse_data runs parse once. A row marked
// as not read ends as soon as the optional is found empty, so its zeros only fill the columns.
class CpuTimesTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void readsThisMachine();
};

void CpuTimesTest::parse_data()
{
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<bool>("read");
    QTest::addColumn<quint64>("busy"); // user + nice + system + irq + softirq
    QTest::addColumn<quint64>("idle"); // idle + iowait
    QTest::addColumn<quint64>("stolen");
    QTest::addColumn<int>("processors");

    const QByteArray tail = "intr 1 2 3\nctxt 99\n";
    // The total line gives busy 10+1+20+2+3 = 36, idle 300+5 = 305 and stolen 7; the two cpuN
    // lines add up to the same and make the count 2.
    QTest::newRow("two processors") << "cpu  10 1 20 300 5 2 3 7 0 0\ncpu0 5 0 10 150 2 1 1 3 0 0\n"
                                       "cpu1 5 1 10 150 3 1 2 4 0 0\n" +
                                           tail
                                    << true << quint64(36) << quint64(305) << quint64(7) << 2;
    QTest::newRow("an old kernel's eight columns")
        << "cpu 1 2 3 4 5 6 7 8\ncpu0 1 2 3 4 5 6 7 8\n" + tail << true << quint64(19) << quint64(9) << quint64(8) << 1;
    QTest::newRow("too few columns") << "cpu  1 2 3 4\ncpu0 1 2 3 4\n" + tail << false << quint64(0) << quint64(0)
                                     << quint64(0) << 0;
    // A good total line is not enough: without any cpuN line there is no count, so nothing is
    // returned.
    QTest::newRow("no processor lines") << "cpu  1 2 3 4 5 6 7 8 0 0\n" + tail << false << quint64(0) << quint64(0)
                                        << quint64(0) << 0;
    // One bad column in the total line fails the whole text, though the cpu0 line is well formed.
    QTest::newRow("not a number") << QByteArray("cpu  1 2 x 4 5 6 7 8 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\n") << false
                                  << quint64(0) << quint64(0) << quint64(0) << 0;
    QTest::newRow("empty") << QByteArray() << false << quint64(0) << quint64(0) << quint64(0) << 0;
}

void CpuTimesTest::parse()
{
    QFETCH(QByteArray, stat);
    QFETCH(bool, read);

    const std::optional<CpuTimes> times = CpuTimes::parse(stat);
    QCOMPARE(bool(times), read);
    if (!times)
        return;
    QTEST(times->busy, "busy");
    QTEST(times->idle, "idle");
    QTEST(times->stolen, "stolen");
    QTEST(times->processors, "processors");
}

void CpuTimesTest::readsThisMachine()
{
    const std::optional<CpuTimes> times = CpuTimes::now();
    QVERIFY(times);
    // Real counters differ by machine and moment, so only lower bounds can be checked.
    QVERIFY(times->processors >= 1);
    QVERIFY(times->busy + times->idle > 0);
}

QTEST_GUILESS_MAIN(CpuTimesTest)
#include "tst_CpuTimes.moc"
