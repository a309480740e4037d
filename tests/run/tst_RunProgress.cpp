// The progress dialog's texts: sizes, elapsed time and the rate of the last seconds.
#include "run/RunProgress.h"
#include "support/FakeClock.h"

#include <QLocale>
#include <QTest>

class RunProgressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void sizeText_data();
    void sizeText();
    void elapsedText_data();
    void elapsedText();
    void countsText_data();
    void countsText();
    void summaryLeavesOutTheRate();
    void readBackMovesAndIsTold();
    void wholeAndTimeLeft();
    void questionWaitIsNoRunTime();
    void statusAndLargeFile();
};

void RunProgressTest::sizeText_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << quint64(0) << "0 B";
    // Plain bytes carry no decimal and no group separator, unlike the 1,023.9 KiB further down.
    QTest::newRow("under a kilobyte") << quint64(1023) << "1023 B";
    QTest::newRow("one kilobyte") << quint64(1024) << "1.0 KiB";
    QTest::newRow("one decimal") << quint64(1536) << "1.5 KiB";
    // 1048575 / 1024 is 1023.999, which one decimal would round to 1,024.0 KiB. The unit has to be
    // chosen after rounding to get 1.0 MiB.
    QTest::newRow("rounds up into the next unit") << quint64(1024 * 1024 - 1) << "1.0 MiB";
    // 1023 + 900 / 1024 is 1023.879, which rounds to 1023.9 and so stays in KiB.
    QTest::newRow("just below a megabyte") << quint64(1024 * 1023 + 900) << "1,023.9 KiB";
    QTest::newRow("megabytes") << quint64(13 * 1024 * 1024 + 300 * 1024) << "13.3 MiB";
    // The quint64 casts come first in each product because 5 * 1024 * 1024 * 1024 does not fit an
    // int.
    QTest::newRow("gigabytes") << quint64(5) * 1024 * 1024 * 1024 + quint64(512) * 1024 * 1024 << "5.5 GiB";
    // Sizes past 1024 TiB stay in TiB, so the number itself grows a group separator.
    QTest::newRow("group separator") << quint64(1500) * 1024 * 1024 * 1024 * 1024 << "1,500.0 TiB";
}

void RunProgressTest::sizeText()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(RunProgress::sizeText(bytes), text);
}

void RunProgressTest::elapsedText_data()
{
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << "0:00";
    QTest::newRow("part of a second") << qint64(999) << "0:00";
    // Parts of a second are cut off, not rounded: 5.4 s gives 0:05, and 999 ms above still gives
    // 0:00.
    QTest::newRow("seconds") << qint64(5400) << "0:05";
    QTest::newRow("minutes") << qint64((12 * 60 + 34) * 1000) << "12:34";
    QTest::newRow("an hour") << qint64(3600 * 1000) << "1:00:00";
    // Hours run on past 24 instead of turning into days.
    QTest::newRow("hours") << qint64(((25 * 60 + 2) * 60 + 3) * 1000) << "25:02:03";
    // A negative span reads as zero.
    QTest::newRow("clock set back") << qint64(-4000) << "0:00";
}

void RunProgressTest::elapsedText()
{
    QFETCH(qint64, msecs);
    QFETCH(QString, text);
    QCOMPARE(RunProgress::elapsedText(msecs), text);
}

constexpr quint64 MB = 1024 * 1024;

// What the engine had counted when the clock read atMs after the start.
struct Reading {
    // Counted from the start and not from the previous reading; a negative value puts the clock
    // before the start.
    qint64 atMs;
    quint64 files;
    quint64 bytes;
    // /N's files left as they were.
    quint64 unchanged = 0;
};
// Declares Reading to QMetaType, through which QtTest keeps the values of a column.
Q_DECLARE_METATYPE(Reading)

void RunProgressTest::countsText_data()
{
    QTest::addColumn<QList<Reading>>("readings");
    QTest::addColumn<QString>("text");
    QTest::newRow("at the start") << QList<Reading>{{0, 0, 0}} << "0 files copied, 0 B, 0 B/s, 0:00 elapsed";
    QTest::newRow("one file") << QList<Reading>{{500, 1, 2048}} << "1 file copied, 2.0 KiB, 4.0 KiB/s, 0:00 elapsed";
    QTest::newRow("files left unchanged")
        << QList<Reading>{{1000, 1, 2048, 1234}} << "1 file copied, 1,234 unchanged, 2.0 KiB, 2.0 KiB/s, 0:01 elapsed";
    QTest::newRow("steady") << QList<Reading>{{1000, 10, 1 * MB}, {2000, 20, 2 * MB}}
                            << "20 files copied, 2.0 MiB, 1.0 MiB/s, 0:02 elapsed";
    // The burst of the first second is more than three seconds old.
    QTest::newRow("only the last seconds count")
        << QList<Reading>{{1000, 1, 10 * MB}, {4000, 1, 10 * MB}, {5000, 4, 13 * MB}}
        << "4 files copied, 13.0 MiB, 768.0 KiB/s, 0:05 elapsed";
    QTest::newRow("stalled after a burst") << QList<Reading>{{1000, 5, 5 * MB}, {3000, 5, 5 * MB}, {5000, 5, 5 * MB}}
                                           << "5 files copied, 5.0 MiB, 0 B/s, 0:05 elapsed";
    QTest::newRow("many readings") << [] {
        QList<Reading> readings;
        for (qint64 at = 100; at <= 10000; at += 100)
            readings.append({at, quint64(at / 100), quint64(at) * 1024});
        return readings;
    }() << "100 files copied, 9.8 MiB, 1,000.0 KiB/s, 0:10 elapsed";
    QTest::newRow("clock set back") << QList<Reading>{{2000, 1, 2 * MB}, {-60000, 2, 3 * MB}}
                                    << "2 files copied, 3.0 MiB, 1.5 MiB/s, 0:02 elapsed";
    QTest::newRow("thousands") << QList<Reading>{{61000, 12345, 61 * MB}}
                               << "12,345 files copied, 61.0 MiB, 1.0 MiB/s, 1:01 elapsed";
}

void RunProgressTest::countsText()
{
    QFETCH(QList<Reading>, readings);
    QFETCH(QString, text);
    FakeClock clock;
    const QDateTime start = clock.now();
    RunProgress progress;
    progress.start(start);
    for (const Reading& reading : readings) {
        clock.set(start.addMSecs(reading.atMs));
        RunCounts::Snapshot counts;
        counts.filesCopied = reading.files;
        counts.bytesCopied = reading.bytes;
        counts.filesUnchanged = reading.unchanged;
        progress.update(clock.now(), counts);
    }
    QCOMPARE(progress.countsText() + QStringLiteral(", ") + progress.timeText(), text);
}

void RunProgressTest::summaryLeavesOutTheRate()
{
    FakeClock clock;
    RunProgress progress;
    progress.start(clock.now());
    RunCounts::Snapshot counts;
    counts.filesCopied = 3;
    counts.bytesCopied = 3 * MB;
    counts.folder = QByteArrayLiteral("/home/ann/Pictures/2005/");
    progress.update(clock.now().addSecs(42), counts);
    QCOMPARE(progress.summaryText(), QStringLiteral("3 files copied, 3.0 MiB in 0:42"));
    QCOMPARE(progress.folderText(), QStringLiteral("/home/ann/Pictures/2005/"));
    QCOMPARE(progress.elapsedMs(), 42000);

    // A new run starts from nothing.
    progress.start(clock.now().addSecs(100));
    QCOMPARE(progress.countsText(), QStringLiteral("0 files copied, 0 B, 0 B/s"));
}

// With /V the read-back of a large copy counts and moves the rate, and the
// dialog's folder line says what goes on while no copy is written.
void RunProgressTest::readBackMovesAndIsTold()
{
    FakeClock clock;
    const QDateTime start = clock.now();
    RunProgress progress;
    progress.start(start);
    RunCounts::Snapshot counts;
    counts.folder = "/src/";
    const auto at = [&](qint64 ms, quint64 copied, quint64 verified) {
        clock.set(start.addMSecs(ms));
        counts.bytesCopied = copied;
        counts.bytesVerified = verified;
        progress.update(clock.now(), counts);
    };
    at(1000, 10 * MB, 0);
    QCOMPARE(progress.countsText(), QStringLiteral("0 files copied, 10.0 MiB, 10.0 MiB/s"));
    QCOMPARE(progress.folderText(), QStringLiteral("/src/"));
    at(1500, 10 * MB, 2 * MB);
    at(2000, 10 * MB, 5 * MB);
    QCOMPARE(progress.countsText(), QStringLiteral("0 files copied, 10.0 MiB, 7.5 MiB/s"));
    QCOMPARE(progress.folderText(), QStringLiteral("Verifying the copies: 5.0 MiB read back"));
    // A copy written again: the walk's folder.
    at(2500, 11 * MB, 6 * MB);
    QCOMPARE(progress.folderText(), QStringLiteral("/src/"));
    at(3000, 11 * MB, 7 * MB);
    QCOMPARE(progress.folderText(), QStringLiteral("Verifying the copies: 7.0 MiB read back"));
    // Nothing read back for a while: no longer said.
    at(4000, 11 * MB, 7 * MB);
    QCOMPARE(progress.folderText(), QStringLiteral("/src/"));
}

// The whole is told as "at least" while the first look goes on, then with a
// share and, once a span of rate is known, the time left; files the target
// held count as done, and empty files are told by their count.
void RunProgressTest::wholeAndTimeLeft()
{
    FakeClock clock;
    const QDateTime start = clock.now();
    RunProgress progress;
    progress.start(start);
    RunCounts::Snapshot counts;
    const auto at = [&](qint64 ms) {
        clock.set(start.addMSecs(ms));
        progress.update(clock.now(), counts);
    };
    at(0);
    QCOMPARE(progress.wholeText(), QStringLiteral("Counting the files to go through..."));
    QVERIFY(!progress.percent());

    counts.wholeFiles = 1000;
    counts.wholeBytes = 100 * MB;
    counts.filesCopied = 10;
    counts.bytesCopied = 10 * MB;
    at(1000);
    QCOMPARE(progress.wholeText(), QStringLiteral("10 of at least 1,000 files, 100.0 MiB"));

    // Known, but too early for a rate.
    counts.wholeKnown = true;
    at(2000);
    QCOMPARE(progress.percent(), 10);
    QCOMPARE(progress.wholeText(), QStringLiteral("10% of 1,000 files, 100.0 MiB"));
    QCOMPARE(progress.timeText(), QStringLiteral("0:02 elapsed"));

    // 20 MiB done in the last 3 s, 10 of them passed over (/N): 70 MiB to go take 10.5 s.
    counts.filesPassed = 100;
    counts.bytesPassed = 10 * MB;
    counts.bytesCopied = 20 * MB;
    at(4000);
    QCOMPARE(progress.wholeText(), QStringLiteral("30% of 1,000 files, 100.0 MiB"));
    QCOMPARE(progress.timeText(), QStringLiteral("0:04 elapsed, 0:10 left"));
    QCOMPARE(progress.leftMs(), 10500);

    // More done than the first look found (a file came since): all of it, nothing left.
    counts.bytesCopied = 120 * MB;
    at(5000);
    QCOMPARE(progress.percent(), 100);
    QCOMPARE(progress.leftMs(), 0);

    // With /V a copy is half done once written: 60 of 100 MiB written, 20 read back.
    counts.readBack = true;
    counts.bytesPassed = 0;
    counts.bytesCopied = 60 * MB;
    counts.bytesVerified = 20 * MB;
    at(6000);
    QCOMPARE(progress.percent(), 40);

    RunCounts::Snapshot empty;
    empty.wholeKnown = true;
    empty.wholeFiles = 4;
    empty.filesCopied = 1;
    progress.start(start);
    progress.update(start, empty);
    QCOMPARE(progress.wholeText(), QStringLiteral("25% of 4 files, 0 B"));
    empty.wholeFiles = 0;
    progress.update(start, empty);
    QCOMPARE(progress.wholeText(), QStringLiteral("100% of 0 files, 0 B"));
}

// The time an overwrite question waits for its answer is no time the run
// took, nor does it slow the rate; the time since the start keeps it.
void RunProgressTest::questionWaitIsNoRunTime()
{
    FakeClock clock;
    const QDateTime start = clock.now();
    RunProgress progress;
    progress.start(start);
    RunCounts::Snapshot counts;
    counts.filesCopied = 1;
    counts.bytesCopied = 2 * MB;
    progress.update(start.addSecs(2), counts);
    progress.pause(start.addSecs(2));
    progress.update(start.addSecs(30), counts);
    QCOMPARE(progress.elapsedMs(), 2000);
    // A second pause within the first changes nothing.
    progress.pause(start.addSecs(40));
    progress.resume(start.addSecs(62));
    progress.resume(start.addSecs(70));
    counts.bytesCopied = 4 * MB;
    progress.update(start.addSecs(63), counts);
    QCOMPARE(progress.elapsedMs(), 3000);
    QCOMPARE(progress.wallMs(), 63000);
    QCOMPARE(progress.countsText(), QStringLiteral("1 file copied, 4.0 MiB, 1.3 MiB/s"));
}

// The status line says what the run does now: copying while a copy is in
// flight, verifying while copies are read back, else checking; a large
// file's bytes stand where the folder would.
void RunProgressTest::statusAndLargeFile()
{
    FakeClock clock;
    const QDateTime start = clock.now();
    RunProgress progress;
    progress.start(start);
    RunCounts::Snapshot counts;
    counts.folder = "/src/films/";
    progress.update(start, counts);
    QCOMPARE(progress.statusText(), QStringLiteral("Status: File Attribute bit Checking..."));

    counts.copiesStarted = 3;
    counts.copiesEnded = 2;
    counts.largeFile = "/src/films/holiday.mkv";
    counts.largeFileSize = 350 * MB;
    counts.largeFileDone = 120 * MB;
    progress.update(start.addMSecs(100), counts);
    QCOMPARE(progress.statusText(), QStringLiteral("Status: COPYING Files..."));
    QCOMPARE(progress.folderText(), QStringLiteral("/src/films/holiday.mkv: 120.0 MiB of 350.0 MiB"));

    counts.bytesVerified = MB;
    progress.update(start.addMSecs(200), counts);
    QCOMPARE(progress.statusText(), QStringLiteral("Status: VERIFYING Copies..."));

    counts.copiesEnded = 3;
    counts.largeFile.clear();
    progress.update(start.addMSecs(2000), counts);
    QCOMPARE(progress.statusText(), QStringLiteral("Status: File Attribute bit Checking..."));
    QCOMPARE(progress.folderText(), QStringLiteral("/src/films/"));
}

QTEST_GUILESS_MAIN(RunProgressTest)
#include "tst_RunProgress.moc"
