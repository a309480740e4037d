// Dates and times as text in the user's locale, and lenient reading of typed dates.
#include "platform/DateTimeText.h"

#include <QLocale>
#include <QTest>

// Reads typed dates with DateTimeText::parse under the row's locale, writes the result back with
// DateTimeText::text and compares the two texts. An empty optional becomes an empty string, so one
// column covers both dates and refusals. The default locale is shared by the whole process: each
// row sets it before parsing, and cleanupTestCase puts the C locale back.
class DateTimeTextTest : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }
    void parse_data();
    void parse();
};

void DateTimeTextTest::parse_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // empty: no date

    // clang-format off
    QTest::newRow("us short")             << "en_US" << "12/14/2005"            << "12/14/2005";
    QTest::newRow("us two-digit year")    << "en_US" << "12/14/05"              << "12/14/2005";
    // This row and the next fix where the century turns: 69 becomes 1969, 68 becomes 2068.
    QTest::newRow("us year 69 is 1969")   << "en_US" << "1/2/69"                << "1/2/1969";
    QTest::newRow("us year 68 is 2068")   << "en_US" << "1-2-68"                << "1/2/2068";
    QTest::newRow("us dots and spaces")   << "en_US" << "12.14 2005"            << "12/14/2005";
    QTest::newRow("us month name")        << "en_US" << "December 14, 2005"     << "12/14/2005";
    QTest::newRow("us short month first") << "en_US" << "14 Dec 2005"           << "12/14/2005";
    QTest::newRow("us weekday and month") << "en_US" << "Wednesday, December 14, 2005" << "12/14/2005";
    // The missing year comes from the reference date passed to parse, 15 December 2026.
    QTest::newRow("us no year")           << "en_US" << "12/14"                 << "12/14/2026";
    QTest::newRow("us with time")         << "en_US" << "12/14/2005 1:10:05 PM" << "12/14/2005 1:10:05 PM";
    // Missing seconds are read as zero, and the result follows the locale's 12-hour form whatever
    // form was typed.
    QTest::newRow("us with 24h time")     << "en_US" << "12/14/2005 13:10"      << "12/14/2005 1:10:00 PM";
    QTest::newRow("iso")                  << "en_US" << "2005-12-14"            << "12/14/2005";
    QTest::newRow("iso with time")        << "en_US" << "2005-12-14T13:10:05"   << "12/14/2005 1:10:05 PM";
    // A day outside its month is refused, not carried over into March.
    QTest::newRow("no such day")          << "en_US" << "2/30/2005"             << "";
    // 14 cannot be a month, and the order is not swapped to make the text fit.
    QTest::newRow("day-month order is not us") << "en_US" << "14/12/2005"       << "";
    QTest::newRow("words")                << "en_US" << "tomorrow"              << "";
    QTest::newRow("one number")           << "en_US" << "14"                    << "";
    // A bad time refuses the whole text, although the date before it is valid.
    QTest::newRow("bad time")             << "en_US" << "12/14/2005 25:00"      << "";
    QTest::newRow("no short")             << "nb_NO" << "14.12.2005"            << "14.12.2005";
    QTest::newRow("no slashes")           << "nb_NO" << "14/12/05"              << "14.12.2005";
    QTest::newRow("no month name")        << "nb_NO" << "14. desember 2005"     << "14.12.2005";
    // English month names are also read under a locale that has its own.
    QTest::newRow("no english month")     << "nb_NO" << "14 December 2005"      << "14.12.2005";
    QTest::newRow("no with time")         << "nb_NO" << "14.12.2005 13:10:05"   << "14.12.2005 13:10:05";
    // clang-format on
}

void DateTimeTextTest::parse()
{
    QFETCH(QString, locale);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale(locale));
    // A fixed reference date keeps the row without a year independent of the day the test runs.
    const auto parsed = DateTimeText::parse(input, QDate(2026, 12, 15));
    QCOMPARE(parsed ? DateTimeText::text(*parsed) : QString(), expected);
}

QTEST_GUILESS_MAIN(DateTimeTextTest)
#include "tst_DateTimeText.moc"
