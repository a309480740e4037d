#include "log/LogLine.h"
#include "log/LogLineKind.h"
#include "platform/Clock.h"

#include <QLocale>
#include <QTest>

#include <functional>
#include <iterator>

namespace {

// Gives the times it is handed, one per read, so a test sees which read went where.
class SequenceClock final : public Clock {
public:
    explicit SequenceClock(QList<QDateTime> times)
        : m_times(std::move(times))
    {}
    // The first read gives the first time, the second read the second, and reads past the end
    // repeat the last one. The list must hold at least one time, or the index would be -1. The
    // counter is mutable because now() is const.
    QDateTime now() const override { return m_times.at(qMin(m_reads++, m_times.size() - 1)); }

private:
    QList<QDateTime> m_times;
    mutable qsizetype m_reads = 0;
};

} // namespace

class LogLineTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void stampedLines_data();
    void stampedLines();
    void fileLine();
    void isFailure_data();
    void isFailure();
    void kindsTable();
};

void LogLineTest::stampedLines_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("dateRead");
    // Differs from dateRead only in the midnight row. Taking the date from one read and the time
    // from the next would give 14.12.2005 - 00:00:00 there, almost a day too early.
    QTest::addColumn<QDateTime>("timeRead");
    QTest::addColumn<QString>("stamp");

    const QDateTime afternoon(QDate(2005, 12, 14), QTime(13, 10, 5));
    QTest::newRow("US") << "en_US" << afternoon << afternoon << "12/14/2005 - 1:10:05 PM";
    QTest::newRow("Norwegian") << "nb_NO" << afternoon << afternoon << "14.12.2005 - 13:10:05";
    QTest::newRow("early year, morning") << "en_US" << QDateTime(QDate(2009, 1, 2), QTime(9, 5, 7))
                                         << QDateTime(QDate(2009, 1, 2), QTime(9, 5, 7)) << "1/2/2009 - 9:05:07 AM";
    // A clock that passes midnight between two reads: the line takes one reading whole.
    QTest::newRow("across midnight") << "nb_NO" << QDateTime(QDate(2005, 12, 14), QTime(23, 59, 59, 999))
                                     << QDateTime(QDate(2005, 12, 15), QTime(0, 0, 0)) << "14.12.2005 - 23:59:59";
}

void LogLineTest::stampedLines()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, dateRead);
    QFETCH(QDateTime, timeRead);
    QFETCH(QString, stamp);

    QLocale::setDefault(QLocale(locale));
    const std::pair<QString, std::function<QString(const Clock&)>> kinds[] = {
        {QStringLiteral("Copying started: "), LogLine::runHeader},
        {QStringLiteral("Copying Canceled: "), LogLine::cancelLine},
        {QStringLiteral("Copying DONE: "), LogLine::doneLine},
    };
    // A new clock for each kind starts again at dateRead.
    for (const auto& [caption, make] : kinds)
        QCOMPARE(make(SequenceClock({dateRead, timeRead})), caption + stamp);
}

void LogLineTest::fileLine()
{
    // Both folders end in a slash, so the name is appended as it is.
    QCOMPARE(LogLine::fileLine(QStringLiteral("/Src/"), QStringLiteral("a.txt"), QStringLiteral("/media/Dst/")),
             QStringLiteral("/Src/a.txt  -->  /media/Dst/a.txt"));
}

void LogLineTest::isFailure_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("failure");
    QTest::newRow("copy failed") << "Copy failed: /s/a.txt  -->  /d/a.txt (Is a directory)" << true;
    QTest::newRow("copy failed, disk full") << "Copy failed: /s/a.txt  -->  /d/a.txt (No space left on device)" << true;
    QTest::newRow("folder skipped") << "Folder skipped: /s/locked/ (Permission denied)" << true;
    QTest::newRow("check failed") << "Check failed: /d/a.txt (the content changed since it was copied, but its size "
                                     "and time did not)"
                                  << true;
    QTest::newRow("file line") << "/s/a.txt  -->  /d/a.txt" << false;
    QTest::newRow("file named like a failure") << "/s/Copy failed: x  -->  /d/Copy failed: x" << false;
    QTest::newRow("leftover removed") << "Leftover removed: /d/.tavlo~Ab3dE9" << false;
    QTest::newRow("link skipped, to a folder") << "Link skipped: /s/Music (a link to a folder)" << false;
    QTest::newRow("link skipped, dangling") << "Link skipped: /s/gone (the link points nowhere)" << false;
    QTest::newRow("header") << "Copying started: 12/14/2005 - 1:10:05 PM" << false;
    QTest::newRow("done") << "Copying DONE: 12/14/2005 - 1:10:05 PM" << false;
    QTest::newRow("nothing removed") << "Nothing removed: the source folder is missing or empty" << true;
    QTest::newRow("nothing removed under a mount point")
        << "Nothing removed under /s/photos/: no disk is mounted there" << true;
    QTest::newRow("not removed") << "Not removed: /d/old.txt (Permission denied)" << true;
    QTest::newRow("folder not finished") << "Folder not finished: /s/a/ (a copy failed)" << true;
    QTest::newRow("removed") << "Removed: /d/old.txt" << false;
    QTest::newRow("copied again") << "Copied again: /s/a.txt  -->  /d/a.txt" << false;
    QTest::newRow("letter case counts") << "copy failed: /s/a.txt" << false;
    QTest::newRow("empty") << "" << false;
}

void LogLineTest::isFailure()
{
    QFETCH(QString, line);
    QFETCH(bool, failure);
    QCOMPARE(LogLine::isFailure(line), failure);
}

// Each kind stands at its own place, and a line begins with one kind's
// prefix only, never with a path's "/".
void LogLineTest::kindsTable()
{
    for (int i = 0; i < int(std::size(LogLine::Kinds)); ++i) {
        const LogLine::KindRow& row = LogLine::Kinds[i];
        QCOMPARE(int(row.kind), i);
        QVERIFY(row.prefix[0] != '/');
        const QString line = LogLine::line(row.kind, QStringLiteral("/x"));
        QCOMPARE(LogLine::kindOf(line), row.kind);
        QCOMPARE(LogLine::isFailure(line), row.failure);
        for (const LogLine::KindRow& other : LogLine::Kinds)
            QVERIFY2(&other == &row || !line.startsWith(QLatin1String(other.prefix)), other.prefix);
    }
    QCOMPARE(LogLine::kindOf(LogLine::copiedLine("/s/a", "/d/a")), std::nullopt);
}

QTEST_GUILESS_MAIN(LogLineTest)
#include "tst_LogLine.moc"
