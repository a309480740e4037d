// Paths in log lines: one name is always one line, and odd bytes stay apart.
#include "log/LogPathText.h"

#include <QTest>

// The expected texts show the escape form: a backslash, a hash and the byte as three octal digits.
// Each _data slot fills the rows that the slot of the same name runs through.
class LogPathTextTest : public QObject {
    Q_OBJECT

private slots:
    void escapes_data();
    void escapes();
    void namesThatDifferOnlyInOddBytesStayApart();
    void terminalTextEscapesC1Too();
    void messageLines_data();
    void messageLines();
};

void LogPathTextTest::escapes_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain") << QByteArray("/home/ann/a b.txt") << "/home/ann/a b.txt";
    QTest::newRow("UTF-8 stands") << QByteArray("/r\xc3\xa6k/\xe2\x82\xac\xf0\x9f\x93\xb7")
                                  << QStringLiteral("/r\u00e6k/\u20ac\U0001F4F7");
    QTest::newRow("line feed") << QByteArray("/a\nb") << "/a\\#012b";
    QTest::newRow("carriage return") << QByteArray("/a\rb") << "/a\\#015b";
    QTest::newRow("tab") << QByteArray("/a\tb") << "/a\\#011b";
    QTest::newRow("first control") << QByteArray("/\x01") << "/\\#001";
    QTest::newRow("DEL") << QByteArray("/a\x7f") << "/a\\#177";
    // Byte 0xe9 is 3*64 + 5*8 + 1, so it is written as octal 351. On its own it is not valid
    // UTF-8.
    QTest::newRow("Latin-1 byte") << QByteArray("/caf\xe9.txt") << "/caf\\#351.txt";
    QTest::newRow("byte 0xff") << QByteArray("/\xff") << "/\\#377";
    QTest::newRow("lone continuation") << QByteArray("/\x80x") << "/\\#200x";
    QTest::newRow("cut sequence at the end") << QByteArray("/\xe2\x82") << "/\\#342\\#202";
    QTest::newRow("cut sequence before ASCII") << QByteArray("/\xe2\x82x") << "/\\#342\\#202x";
    // Octets c0 af would decode to a slash in a lax decoder, so both are escaped as bytes and not
    // decoded.
    QTest::newRow("overlong slash") << QByteArray("/\xc0\xaf") << "/\\#300\\#257";
    QTest::newRow("surrogate") << QByteArray("/\xed\xa0\x80") << "/\\#355\\#240\\#200";
    QTest::newRow("past U+10FFFF") << QByteArray("/\xf4\x90\x80\x80") << "/\\#364\\#220\\#200\\#200";
    // A name may hold the text of an escape. Its backslash becomes octal 134, so it cannot be
    // mistaken for the line feed of the row above that gives \#012.
    QTest::newRow("backslash before #") << QByteArray("/a\\#012") << "/a\\#134#012";
    QTest::newRow("backslash alone stands") << QByteArray("/a\\b\\") << "/a\\b\\";
    QTest::newRow("hash alone stands") << QByteArray("/#1") << "/#1";
    // The name's backslash is followed by a line feed, not a hash, so it stands. The second
    // backslash in the result opens the escape.
    QTest::newRow("backslash before an escaped byte") << QByteArray("/\\\n") << "/\\\\#012";
    QTest::newRow("C1 range as UTF-8 stands") << QByteArray("/\xc2\x85") << QStringLiteral("/\u0085");
}

void LogPathTextTest::escapes()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, text);
    QCOMPARE(LogLine::pathText(path), text);
}

void LogPathTextTest::namesThatDifferOnlyInOddBytesStayApart()
{
    // Decoding with replacement characters would merge the first three names, as the third holds a
    // real U+FFFD. The fourth spells out the escaped form of the first.
    const QByteArray names[] = {"/x\xe9", "/x\xff", "/x\xef\xbf\xbd", "/x\\#351"};
    QStringList texts;
    for (const QByteArray& name : names)
        texts.append(LogLine::pathText(name));
    texts.removeDuplicates();
    QCOMPARE(texts.size(), 4);
}

void LogPathTextTest::terminalTextEscapesC1Too()
{
    // A terminal may obey U+009B as ESC [, so it is escaped there, where the log lets it stand.
    QCOMPARE(LogLine::terminalText("/\xc2\x9b"
                                   "2J\x1b]0;t\x07"),
             QStringLiteral("/\\#302\\#2332J\\#033]0;t\\#007"));
    // U+00A0 is the first character past the C1 range, so it marks where the escaping ends.
    QCOMPARE(LogLine::terminalText("/\xc2\xa0\xc3\xa6"), QStringLiteral("/\u00a0\u00e6"));
}

void LogPathTextTest::messageLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QString>("text");
    // A message for standard error, with a name in its log form or raw.
    const QString logForm = QStringLiteral("Link skipped: ") +
                            LogLine::pathText("/a\xc2\x9b"
                                              "2J\\#\n") +
                            QStringLiteral(" (the link points nowhere)");
    QTest::newRow("log form, in a pipe") << logForm << false << logForm;
    QTest::newRow("log form, on a terminal")
        << logForm << true << QStringLiteral("Link skipped: /a\\#302\\#2332J\\#134#\\#012 (the link points nowhere)");
    // ESC and BEL are escaped in both cases, while the line feed stands because a message may span
    // lines. U+009B becomes its two UTF-8 bytes, 302 and 233, on a terminal.
    const QString raw = QStringLiteral("no layout named 'x\u001b]0;t\u0007\u009b' in\nList.txt");
    QTest::newRow("raw, in a pipe") << raw << false
                                    << QStringLiteral("no layout named 'x\\#033]0;t\\#007\u009b' in\nList.txt");
    QTest::newRow("raw, on a terminal") << raw << true
                                        << QStringLiteral(
                                               "no layout named 'x\\#033]0;t\\#007\\#302\\#233' in\nList.txt");
}

void LogPathTextTest::messageLines()
{
    QFETCH(QString, line);
    QFETCH(bool, terminal);
    QFETCH(QString, text);
    QCOMPARE(LogLine::lineText(line, terminal), text);
}

QTEST_GUILESS_MAIN(LogPathTextTest)
#include "tst_LogPathText.moc"
