// The overwrite question's informative text: the two files' sizes and times.
#include "platform/DateTimeText.h"
#include "run/OverwriteDetails.h"

#include <QDateTime>
#include <QTest>

// Compares the whole text that OverwriteDetails::text builds with an expected string, so wording,
// line break and order of the parts are all held fixed. QtTest fills a table through text_data and
// then runs text once for each row, while fileThereUnknown covers the case with no details of the
// existing file. Expected times go through when, which formats them in the machine's own zone, so
// no clock text is written out here.
class OverwriteDetailsTest : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void fileThereUnknown();
};

namespace {

// As the box writes a time, in the zone the test runs in.
QString when(qint64 seconds)
{
    // fromSecsSinceEpoch yields local time, so the expected date and hour move with the machine's
    // zone.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(seconds);
    return DateTimeText::date(time.date()) + u' ' + DateTimeText::time(time.time());
}

} // namespace

void OverwriteDetailsTest::text_data()
{
    QTest::addColumn<qint64>("thereSize");
    QTest::addColumn<qint64>("thereTime");
    QTest::addColumn<qint64>("replacementSize");
    QTest::addColumn<qint64>("replacementTime");
    QTest::addColumn<QString>("thereSizeText");
    QTest::addColumn<QString>("replacementSizeText");
    QTest::addColumn<QString>("age");

    const qint64 day = 86400;
    const qint64 t = 1765700000;
    // 1536 * 1024 bytes are 1.5 MiB and 2 << 20 bytes are 2.0 MiB. The last column tells how the
    // replacement's age relates to the existing file.
    QTest::newRow("newer and larger") << qint64(1536 * 1024) << t << qint64(2 << 20) << t + day << "1.5 MiB"
                                      << "2.0 MiB"
                                      << "newer";
    // One second is enough to count as older.
    QTest::newRow("older and smaller") << qint64(4096) << t << qint64(100) << t - 1 << "4.0 KiB"
                                       << "100 B"
                                       << "older";
    QTest::newRow("same time and size") << qint64(7) << t << qint64(7) << t << "7 B"
                                        << "7 B"
                                        << "the same time";
    // One decimal would hide the difference: both are told in bytes.
    QTest::newRow("sizes that read the same") << qint64(1048576) << t << qint64(1048577) << t + 60 << "1,048,576 bytes"
                                              << "1,048,577 bytes"
                                              << "newer";
}

void OverwriteDetailsTest::text()
{
    QFETCH(qint64, thereSize);
    QFETCH(qint64, thereTime);
    QFETCH(qint64, replacementSize);
    QFETCH(qint64, replacementTime);
    QFETCH(QString, thereSizeText);
    QFETCH(QString, replacementSizeText);
    QFETCH(QString, age);

    OverwriteFiles files;
    files.there = OverwriteFiles::File{thereSize, thereTime};
    files.replacement = {replacementSize, replacementTime};
    // The fixed locale keeps the decimal point and the comma groups the same on every machine.
    QCOMPARE(OverwriteDetails::text(files, QLocale(QLocale::English, QLocale::UnitedStates)),
             QStringLiteral("Existing: %1, modified %2\nReplacement: %3, modified %4 (%5)")
                 .arg(thereSizeText, when(thereTime), replacementSizeText, when(replacementTime), age));
}

void OverwriteDetailsTest::fileThereUnknown()
{
    // With there left unset, the Existing line goes away and so does the age in brackets, as there
    // is nothing to compare with.
    OverwriteFiles files;
    files.replacement = {10, 1765700000};
    QCOMPARE(OverwriteDetails::text(files, QLocale::c()),
             QStringLiteral("Replacement: 10 B, modified ") + when(1765700000));
}

QTEST_GUILESS_MAIN(OverwriteDetailsTest)
#include "tst_OverwriteDetails.moc"
