/*
 * Compares the title, notice and links that AboutTexts builds with the expected ones, as plain
 * values and without a window. Most tests run once for each row of their data slot and share no
 * state. The last one reads the program's own VersionInfo::current() instead, so its result
 * depends on the build settings.
 */
#include "gui/dialogs/AboutTexts.h"
#include "platform/VersionInfo.h"

#include <QTest>
#include <QUrlQuery>

class tst_AboutTexts : public QObject {
    Q_OBJECT

private slots:
    void title_data();
    void title();
    void copyright_data();
    void copyright();
    void mailLinkKeepsTheWholeSubject_data();
    void mailLinkKeepsTheWholeSubject();
    void homePageLink_data();
    void homePageLink();
    void buildsVersionInformation();
};

void tst_AboutTexts::title_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("title");
    QTest::newRow("minor left out") << "Tavlo" << 5 << 0 << 203 << "Tavlo v5.203";
    QTest::newRow("minor never shown") << "Tavlo" << 5 << 7 << 203 << "Tavlo v5.203";
    // The revision 7 is not filled up to the three digits of the other rows: 10 and 7 give
    // "v10.7".
    QTest::newRow("no leading zeros") << "X" << 10 << 0 << 7 << "X v10.7";
}

void tst_AboutTexts::title()
{
    QFETCH(QString, product);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, title);
    VersionInfo version;
    version.productName = product;
    version.major = major;
    version.minor = minor;
    version.revision = revision;
    QCOMPARE(AboutTexts::title(version), title);
}

void tst_AboutTexts::copyright_data()
{
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("shown");
    // The notice holds two characters here, a backslash and an "n"; the expected text holds one
    // line break in their place.
    QTest::newRow("backslash n breaks the line") << "Copyright\\nAll rights reserved."
                                                 << "Copyright\nAll rights reserved.";
    QTest::newRow("every one") << "a\\nb\\nc"
                               << "a\nb\nc";
    QTest::newRow("(c)") << "Copyright (c) 2026"
                         << "Copyright \u00A9 2026";
    // The match is by case: only the small "(c)" becomes the sign.
    QTest::newRow("(C) stays") << "Copyright (C) 2026"
                               << "Copyright (C) 2026";
    QTest::newRow("both") << "(c) 2026 Grenholt\\nAll rights reserved. (c)(C)"
                          << "\u00A9 2026 Grenholt\nAll rights reserved. \u00A9(C)";
    // A backslash counts only together with a small "n" after it, so the one before "P" is kept.
    QTest::newRow("a lone backslash stays") << "C:\\Program Files"
                                            << "C:\\Program Files";
    QTest::newRow("backslash N stays") << "a\\Nb"
                                       << "a\\Nb";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_AboutTexts::copyright()
{
    QFETCH(QString, notice);
    QFETCH(QString, shown);
    QCOMPARE(AboutTexts::copyright(notice), shown);
}

void tst_AboutTexts::mailLinkKeepsTheWholeSubject_data()
{
    QTest::addColumn<QString>("subject");
    QTest::newRow("title") << "Tavlo v5.203";
    // Left unescaped, "&" would start a second query item, "#" would start the fragment, and "%"
    // would be read as the start of an escape.
    QTest::newRow("query characters") << "A & B = C? #1 + 100%";
    QTest::newRow("non-ASCII") << "Tavlo på norsk \u00A9";
    QTest::newRow("empty") << "";
}

void tst_AboutTexts::mailLinkKeepsTheWholeSubject()
{
    QFETCH(QString, subject);
    const QUrl url = AboutTexts::mailLink(QStringLiteral("tavlo@grenholt.example"), subject);
    QVERIFY2(url.isValid(), qPrintable(url.errorString()));
    // The checks look at the encoded form, as this is what a mail program is handed.
    const QByteArray encoded = url.toEncoded();
    QVERIFY2(!encoded.contains(' '), encoded.constData());
    QVERIFY(encoded.startsWith("mailto:tavlo@grenholt.example?subject="));
    // 8 is the length of "subject=". All that follows has to decode to the subject, so nothing may
    // come after it.
    QCOMPARE(QUrl::fromPercentEncoding(encoded.mid(encoded.indexOf("subject=") + 8)), subject);
    // An unescaped "&" would pass the comparison above, but split the query into two items here.
    // The empty subject still counts as one item.
    QCOMPARE(QUrlQuery(url).queryItems(QUrl::FullyDecoded).size(), 1);
    // Reading the link and encoding it again must change nothing, so it survives being passed on
    // as text.
    QCOMPARE(url.toEncoded(), QUrl::fromEncoded(encoded).toEncoded());
}

void tst_AboutTexts::homePageLink_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");
    QTest::newRow("full address") << "https://grenholt.example/tavlo"
                                  << "https://grenholt.example/tavlo";
    QTest::newRow("no scheme") << "grenholt.example/tavlo"
                               << "http://grenholt.example/tavlo";
    QTest::newRow("blanks around") << " https://grenholt.example/ "
                                   << "https://grenholt.example/";
}

void tst_AboutTexts::homePageLink()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    QCOMPARE(AboutTexts::homePageLink(address), QUrl(opened));
}

void tst_AboutTexts::buildsVersionInformation()
{
    const VersionInfo version = VersionInfo::current();
    // The expected title is fixed, so a new major version or revision in the build has to be
    // entered here too.
    QCOMPARE(AboutTexts::title(version), QStringLiteral("Tavlo v5.203"));
    QCOMPARE(version.minor, 0);
    // The notice reaches the program as written in the build settings, backslash included.
    QCOMPARE(version.copyright, QStringLiteral(TAVLO_COPYRIGHT));
    QVERIFY(!version.mailAddress.isEmpty());
    QVERIFY(QUrl(version.homePage).isValid());
}

QTEST_GUILESS_MAIN(tst_AboutTexts)
#include "tst_AboutTexts.moc"
