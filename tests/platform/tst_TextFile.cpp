// Text files: UTF-8, CR LF written, CR LF or LF read, old file kept until the new one is whole.
#include "ScratchFolder.h"
#include "TestFiles.h"
#include "TextFile.h"

#include <QTest>

#include <sys/stat.h>

class TextFileTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_root = m_scratch.renew(); }

    void writesCrLfUtf8();
    void readsEitherLineEnd();
    void missingFileOrFolder();
    void uncommittedWriteLeavesOldFile();

private:
    ScratchFolder m_scratch;
    QByteArray m_root;
};

void TextFileTest::writesCrLfUtf8()
{
    TextFileWriter writer;
    QVERIFY(writer.open(m_root + "/out.txt").ok());
    for (const QString& line : {QStringLiteral("Blåbær"), QString(), QStringLiteral("  ")})
        QVERIFY(writer.writeLine(line).ok());
    QVERIFY(writer.commit().ok());
    QCOMPARE(TestFiles::readFile(m_root + "/out.txt"), QByteArray("Bl\xc3\xa5\x62\xc3\xa6r\r\n\r\n  \r\n"));
    QCOMPARE(TestFiles::entries(m_root), QList<QByteArray>({"out.txt"}));
    struct stat st {};
    QCOMPARE(::stat((m_root + "/out.txt").constData(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    QCOMPARE(st.st_mode & 0777, 0666 & ~mask);

    // Rewriting keeps the file's permissions.
    QCOMPARE(::chmod((m_root + "/out.txt").constData(), 0640), 0);
    TextFileWriter again;
    QVERIFY(again.open(m_root + "/out.txt").ok());
    QVERIFY(again.commit().ok());
    QCOMPARE(::stat((m_root + "/out.txt").constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0640));
}

void TextFileTest::readsEitherLineEnd()
{
    TestFiles::writeFile(m_root + "/in.txt", "crlf\r\nlf\n\r\nlast without end");
    TextFileReader reader;
    QVERIFY(reader.open(m_root + "/in.txt").ok());
    QStringList lines;
    while (!reader.atEnd()) {
        QString line;
        QVERIFY(reader.readLine(line).ok());
        lines.append(line);
    }
    QCOMPARE(lines, QStringList({"crlf", "lf", "", "last without end"}));
    QCOMPARE(TextFileReader::readAll(m_root + "/in.txt").value(), QStringLiteral("crlf\r\nlf\n\r\nlast without end"));
}

void TextFileTest::missingFileOrFolder()
{
    TextFileReader reader;
    QCOMPARE(reader.open(m_root + "/missing.txt").error().number, FileErrorNumber::FileNotFound);
    QCOMPARE(reader.open(m_root + "/missing/x.txt").error().number, FileErrorNumber::PathNotFound);
    TextFileWriter writer;
    QCOMPARE(writer.open(m_root + "/missing/x.txt").error().number, FileErrorNumber::PathNotFound);
}

void TextFileTest::uncommittedWriteLeavesOldFile()
{
    TestFiles::writeFile(m_root + "/keep.txt", "old\r\n");
    {
        TextFileWriter writer;
        QVERIFY(writer.open(m_root + "/keep.txt").ok());
        QVERIFY(writer.writeLine(QString(100000, u'x')).ok());
    }
    QCOMPARE(TestFiles::readFile(m_root + "/keep.txt"), QByteArray("old\r\n"));
    QCOMPARE(TestFiles::entries(m_root), QList<QByteArray>({"keep.txt"}));
}

QTEST_GUILESS_MAIN(TextFileTest)
#include "tst_TextFile.moc"
