#include "log/CopyLog.h"
#include "support/ThreadCpuTimer.h"

#include <QSignalSpy>
#include <QTest>

class CopyLogTest : public QObject {
    Q_OBJECT

private slots:
    void appendAndClearTellTheView();
    void holdsManyLinesQuickly();
};

void CopyLogTest::appendAndClearTellTheView()
{
    CopyLog log;
    QSignalSpy inserted(&log, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&log, &QAbstractItemModel::modelReset);

    log.appendLine(QStringLiteral("first"));
    log.appendLine(QString());
    log.appendLine(QStringLiteral("third"));
    QCOMPARE(log.count(), 3);
    QCOMPARE(log.rowCount(), 3);
    QCOMPARE(log.line(1), QString());
    QCOMPARE(log.data(log.index(2)).toString(), QStringLiteral("third"));
    QVERIFY(!log.data(log.index(3)).isValid());
    QCOMPARE(inserted.count(), 3);
    // rowsInserted carries parent, first and last row; the third append adds row 2 only, so both
    // are 2.
    QCOMPARE(inserted.at(2).at(1).toInt(), 2);
    QCOMPARE(inserted.at(2).at(2).toInt(), 2);

    log.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(log.count(), 0);
    QCOMPARE(log.rowCount(), 0);
}

void CopyLogTest::holdsManyLinesQuickly()
{
    constexpr int Lines = 100000;
    QStringList texts;
    for (int i = 0; i < Lines; ++i)
        texts.append(QStringLiteral("/home/ann/TestSource/file%1.txt  -->  /media/usb/file%1.txt").arg(i));

    CopyLog log;
    ThreadCpuTimer timer;
    timer.start();
    for (const QString& text : texts)
        log.appendLine(text);
    const qint64 ms = timer.elapsed();
    qInfo("%d appends took %lld ms of CPU time", Lines, ms);

    // Far past the old 16-bit limit of 32767 lines.
    QCOMPARE(log.count(), Lines);
    QCOMPARE(log.line(32767), texts.at(32767));
    QCOMPARE(log.line(Lines - 1), texts.last());
    QVERIFY2(ms < 200, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

QTEST_GUILESS_MAIN(CopyLogTest)
#include "tst_CopyLog.moc"
