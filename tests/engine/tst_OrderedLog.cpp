// The order of a run's log lines: copies done out of order, the lines of the
// walk between them, the cancel, and the header and done lines around them.
#include "FakeCopyHost.h"
#include "engine/OrderedLog.h"
#include "engine/RunCounts.h"
#include "log/LogLine.h"
#include "log/LogLineKind.h"
#include "support/FakeClock.h"

#include <QMap>
#include <QTest>

// Plays a script of steps against an OrderedLog on one thread and compares what reached the host
// with the expected lines. A copy reserves its place when it starts and fills it later, so the
// scripts can end copies in any order and show which lines are held back. Header, cancel and done
// lines are turned into single letters before the comparison.
class OrderedLogTest : public QObject {
    Q_OBJECT

private slots:
    void order_data();
    void order();
};

void OrderedLogTest::order_data()
{
    // Steps: "line X" and "fail X" from the walk, "copy X" takes a place for
    // X's copy, "done X" fills it, "stopped X" fills it with no line,
    // "cancel", "finish", and "?" marks what has been written by then.
    // Written: H the header, C the cancel line, D the done line, "" the
    // separator, "|" the mark.
    QTest::addColumn<bool>("logHoldsLines");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<int>("failures");

    // The header comes with the first line, not when the log is made.
    QTest::newRow("walk lines") << false << QStringList{"line x", "fail y"} << QStringList{"H", "x", "y"} << 1;
    // The mark stands first: while a is open nothing is written, not even the header. Filling a
    // then releases a, b and x in the order of their places.
    QTest::newRow("copies wait for the one before")
        << false << QStringList{"copy a", "copy b", "done b", "line x", "?", "done a"}
        << QStringList{"|", "H", "a", "b", "x"} << 0;
    QTest::newRow("folder skipped before any copy")
        << false << QStringList{"fail F", "copy a", "done a"} << QStringList{"H", "F", "a"} << 1;
    // The empty separator is written only when the log already holds lines from before.
    QTest::newRow("separator and done line after earlier lines")
        << true << QStringList{"line x", "finish"} << QStringList{"", "H", "x", "D"} << 0;
    QTest::newRow("nothing logged, empty log") << false << QStringList{"finish"} << QStringList{} << 0;
    // With earlier lines a run that logged nothing still writes its done line, without separator
    // or header; with an empty log it writes nothing.
    QTest::newRow("nothing logged, earlier lines") << true << QStringList{"finish"} << QStringList{"D"} << 0;
    // The cancel stops the waiting for a: b and x go out although a's place is still open, and the
    // mark shows this has happened by the time request_stop() returns. c leaves no line, and a
    // follows when it ends.
    QTest::newRow("cancel: what is done before it, what was in flight after it")
        << false << QStringList{"copy a", "copy b", "done b", "copy c", "line x", "cancel", "?", "stopped c", "done a"}
        << QStringList{"H", "b", "x", "C", "|", "a"} << 0;
    // A copy in flight is enough to bring the header before the cancel line.
    QTest::newRow("cancel with a copy in flight and none done")
        << false << QStringList{"copy a", "cancel", "done a", "finish"} << QStringList{"H", "C", "a", "D"} << 0;
    QTest::newRow("cancel of a stopped large copy")
        << false << QStringList{"copy big", "cancel", "stopped big", "finish"} << QStringList{"H", "C", "D"} << 0;
    // Once the cancel line has gone out without a header, later lines do not bring one.
    QTest::newRow("cancel before anything: no header")
        << false << QStringList{"cancel", "fail F", "finish"} << QStringList{"C", "F", "D"} << 1;
    // a has a place, so its failure fills that place and comes before b, which was done earlier.
    QTest::newRow("a failed copy counts")
        << false << QStringList{"copy a", "copy b", "done b", "fail a"} << QStringList{"H", "a", "b"} << 1;
    QTest::newRow("no cancel line after the end")
        << false << QStringList{"line x", "finish", "cancel"} << QStringList{"H", "x", "D"} << 0;
}

namespace {

// A failure line of the step's name: its kind makes it one.
QString failed(const QString& name)
{
    return LogLine::line(LogLine::Kind::CopyFailed, name);
}

} // namespace

void OrderedLogTest::order()
{
    QFETCH(bool, logHoldsLines);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, written);
    QFETCH(int, failures);

    FakeCopyHost host;
    RunCounts counts;
    FakeClock clock;
    std::stop_source stop;
    OrderedLog log(host, counts, clock, logHoldsLines, stop.get_token());
    QMap<QString, OrderedLog::Place> places;
    for (const QString& step : std::as_const(steps)) {
        const QString what = step.section(u' ', 0, 0);
        const QString name = step.section(u' ', 1);
        if (what == QLatin1String("line"))
            log.append({name});
        else if (what == QLatin1String("fail") && places.contains(name))
            log.fill(places.take(name), OrderedLog::Line{failed(name)});
        else if (what == QLatin1String("fail"))
            log.append({failed(name)});
        else if (what == QLatin1String("copy"))
            places.insert(name, log.reserve());
        else if (what == QLatin1String("done"))
            log.fill(places.take(name), OrderedLog::Line{name});
        else if (what == QLatin1String("stopped"))
            log.fill(places.take(name), std::nullopt);
        else if (what == QLatin1String("cancel"))
            stop.request_stop();
        else if (what == QLatin1String("finish"))
            log.finish();
        else if (what == QLatin1String("?"))
            host.log.append(QStringLiteral("|"));
    }

    QStringList shown;
    for (const QString& line : std::as_const(host.log)) {
        if (line == LogLine::runHeader(clock))
            shown.append(QStringLiteral("H"));
        else if (line == LogLine::cancelLine(clock))
            shown.append(QStringLiteral("C"));
        else if (line == LogLine::doneLine(clock))
            shown.append(QStringLiteral("D"));
        else if (LogLine::isFailure(line))
            shown.append(line.mid(failed(QString()).size()));
        else
            shown.append(line);
    }
    QCOMPARE(shown, written);
    QCOMPARE(log.failures(), failures);
    QCOMPARE(int(counts.snapshot().failures), failures);
}

QTEST_GUILESS_MAIN(OrderedLogTest)
#include "tst_OrderedLog.moc"
