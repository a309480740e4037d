// Text files: UTF-8, CR LF written, CR LF or LF read, old file kept until the new one is whole,
// older encodings read without loss, symbolic links kept.
#include "platform/TextFile.h"
#include "support/ScratchFolder.h"
#include "support/TestFiles.h"

#include <QStringEncoder>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Every line of a file as the reader gives it; a failure shows as a line of its own.
QStringList readLines(const QByteArray& path)
{
    // The reader lives only in this call, so a test may rewrite the same path afterwards.
    TextFileReader reader;
    if (!reader.open(path).ok())
        return {QStringLiteral("<open failed>")};
    QStringList lines;
    while (!reader.atEnd()) {
        QString line;
        // The lines read so far are kept in front of the marker, so a failed comparison shows how
        // far the reader came.
        if (!reader.readLine(line).ok())
            return lines << QStringLiteral("<read failed>");
        lines.append(line);
    }
    return lines;
}

// Encodes with a byte order mark in front, which the encoder leaves out unless the flag asks for
// it.
QByteArray utf16(QStringConverter::Encoding encoding, const QString& text)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

} // namespace

// The tests share only the scratch folder. Files are prepared and checked with TestFiles and plain
// system calls, so the reader and writer are not judged by their own output alone.
class TextFileTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and also before each data row, so rows can reuse names
    // such as in.txt or create the same link again. The checks that list the whole folder rely on
    // it starting empty.
    void init() { m_root = m_scratch.renew(); }

    void writesCrLfUtf8();
    void readsEitherLineEnd();
    void missingFileOrFolder();
    void uncommittedWriteLeavesOldFile();
    void readsOlderEncodings_data();
    void readsOlderEncodings();
    void writesThroughSymbolicLinks_data();
    void writesThroughSymbolicLinks();
    void linkLoopFails();
    void devicesAreNeitherReadNorReplaced();

private:
    ScratchFolder m_scratch;
    // Kept as bytes, so that paths built from it go to stat, symlink and mknod without conversion.
    QByteArray m_root;
};

void TextFileTest::writesCrLfUtf8()
{
    TextFileWriter writer;
    QVERIFY(writer.open(m_root + "/out.txt").ok());
    for (const QString& line : {QStringLiteral("Blåbær"), QString(), QStringLiteral("  ")})
        QVERIFY(writer.writeLine(line).ok());
    QVERIFY(writer.commit().ok());
    // The empty line and the line of two spaces must both survive. The letter b is written as \x62
    // because a plain b is a hex digit and would be read as part of the escape before it.
    QCOMPARE(TestFiles::readFile(m_root + "/out.txt"), QByteArray("Bl\xc3\xa5\x62\xc3\xa6r\r\n\r\n  \r\n"));
    // No temporary file may be left beside the result after the commit.
    QCOMPARE(TestFiles::entries(m_root), QList<QByteArray>({"out.txt"}));
    struct stat st {};
    QCOMPARE(::stat((m_root + "/out.txt").constData(), &st), 0);
    // The mask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A new file gets the usual permissions: with a mask of 022 that is 0644.
    QCOMPARE(st.st_mode & 0777, 0666 & ~mask);

    // Rewriting keeps the file's permissions.
    QCOMPARE(::chmod((m_root + "/out.txt").constData(), 0640), 0);
    // Commits without writing a line, as only the permissions matter here. With a mask of 022 a
    // new file would get 0644, so 0640 must come from the file being replaced.
    TextFileWriter again;
    QVERIFY(again.open(m_root + "/out.txt").ok());
    QVERIFY(again.commit().ok());
    QCOMPARE(::stat((m_root + "/out.txt").constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0640));
}

void TextFileTest::readsEitherLineEnd()
{
    // The third line is empty and ends in CR LF right after a bare LF; the last has no line end
    // and must still be returned.
    TestFiles::writeFile(m_root + "/in.txt", "crlf\r\nlf\n\r\nlast without end");
    QCOMPARE(readLines(m_root + "/in.txt"), QStringList({"crlf", "lf", "", "last without end"}));
    // Reading the whole file at once leaves the line ends as they are, unlike readLine.
    QCOMPARE(TextFileReader::readAll(m_root + "/in.txt").value(), QStringLiteral("crlf\r\nlf\n\r\nlast without end"));
}

// The system gives the same error, ENOENT, for a missing file and a missing folder, yet the two
// must come out as different numbers. The writer is tried only with a missing folder, since a
// missing file is one it creates.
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
        // A line this long is likely to outgrow a write buffer, so part of it may reach the disk
        // before the writer is destroyed at the end of the block, uncommitted.
        QVERIFY(writer.writeLine(QString(100000, u'x')).ok());
    }
    QCOMPARE(TestFiles::readFile(m_root + "/keep.txt"), QByteArray("old\r\n"));
    // Whatever the writer made beside the old file must be gone as well.
    QCOMPARE(TestFiles::entries(m_root), QList<QByteArray>({"keep.txt"}));
}

// Each row pairs the raw bytes with the lines expected from them. One invalid byte makes its whole
// line count as Windows-1252: in the third line of "mixed", the pair c3 a5 comes out as two
// characters because of the lone e5 after it.
void TextFileTest::readsOlderEncodings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");

    const QString text = QStringLiteral("R\u00e6ksm\u00f8rg\u00e5s\r\n;comment\r\n\r\n\u20ac \u201cquoted\u201d");
    const QStringList lines{QStringLiteral("R\u00e6ksm\u00f8rg\u00e5s"), QStringLiteral(";comment"), QString(),
                            QStringLiteral("\u20ac \u201cquoted\u201d")};
    QTest::newRow("UTF-8") << text.toUtf8() << lines;
    // The euro sign and curly quotes lie at 80, 93 and 94, where Latin-1 has control codes, so
    // reading this as Latin-1 would fail.
    QTest::newRow("Windows-1252") << QByteArray("R\xe6ksm\xf8rg\xe5s\r\n;comment\r\n\r\n\x80 \x93quoted\x94") << lines;
    QTest::newRow("UTF-16 LE with BOM") << utf16(QStringConverter::Utf16LE, text) << lines;
    QTest::newRow("UTF-16 BE with BOM") << utf16(QStringConverter::Utf16BE, text) << lines;
    // The mark must not turn up as an extra character at the start of the first line.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf") + text.toUtf8() << lines;
    // Each line is read on its own: a UTF-8 line and an old one side by side.
    QTest::newRow("mixed") << QByteArray("bl\xc3\xa5\r\nbl\xe5\nbl\xc3\xa5 \xe5\r\n")
                           << QStringList{QStringLiteral("bl\u00e5"), QStringLiteral("bl\u00e5"),
                                          QStringLiteral("bl\u00c3\u00a5 \u00e5")};
    // Windows-1252 gives these five bytes no character. Each becomes the code point of the same
    // number, so nothing is dropped or replaced.
    QTest::newRow("unused Windows-1252 codes")
        << QByteArray("\x81\x8d\x8f\x90\x9d") << QStringList{QStringLiteral("\u0081\u008d\u008f\u0090\u009d")};
    QTest::newRow("UTF-16 BOM alone") << QByteArray("\xff\xfe") << QStringList();
}

void TextFileTest::readsOlderEncodings()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    TestFiles::writeFile(m_root + "/in.txt", content);
    QCOMPARE(readLines(m_root + "/in.txt"), lines);
    // Brings readAll to the form readLines gives. Text that ends in a line end splits into one
    // empty piece too many, and empty text into a single empty piece, so a last empty piece is
    // dropped.
    QStringList whole = QString(TextFileReader::readAll(m_root + "/in.txt").value()).remove(u'\r').split(u'\n');
    if (whole.constLast().isEmpty())
        whole.removeLast();
    QCOMPARE(whole, lines);

    // Written back, the text is UTF-8 with CR LF: nothing of it is lost.
    TextFileWriter writer;
    QVERIFY(writer.open(m_root + "/in.txt").ok());
    for (const QString& line : lines)
        QVERIFY(writer.writeLine(line).ok());
    QVERIFY(writer.commit().ok());
    const QByteArray written = TestFiles::readFile(m_root + "/in.txt");
    // The last line gains a line end even if the source had none, while no lines at all give an
    // empty file.
    QCOMPARE(written,
             lines.isEmpty() ? QByteArray() : (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

// An "@" stands for the scratch folder, whose path is not settled yet: the rows are made before
// init() runs for them. The "chain" row passes through a second link, and "dangling" points to a
// file that does not exist until the write creates it.
void TextFileTest::writesThroughSymbolicLinks_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("targetExists");

    QTest::newRow("absolute") << QByteArray("@/elsewhere/Log.dat") << QByteArray("elsewhere/Log.dat") << true;
    QTest::newRow("relative") << QByteArray("../elsewhere/Log.dat") << QByteArray("elsewhere/Log.dat") << true;
    QTest::newRow("chain") << QByteArray("@/elsewhere/second") << QByteArray("elsewhere/Log.dat") << true;
    QTest::newRow("dangling") << QByteArray("@/elsewhere/new.dat") << QByteArray("elsewhere/new.dat") << false;
}

void TextFileTest::writesThroughSymbolicLinks()
{
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, target);
    QFETCH(bool, targetExists);
    // The program's folder holds a link to a file in a folder beside it.
    TestFiles::makeFolder(m_root + "/program");
    TestFiles::makeFolder(m_root + "/elsewhere");
    TestFiles::writeFile(m_root + "/elsewhere/Log.dat", "old\r\n");
    // A relative link is resolved from the folder that holds it, so this one means
    // elsewhere/Log.dat.
    QCOMPARE(::symlink("Log.dat", (m_root + "/elsewhere/second").constData()), 0);
    link.replace('@', m_root);
    const QByteArray path = m_root + "/program/Log.dat";
    QCOMPARE(::symlink(link.constData(), path.constData()), 0);

    TextFileWriter writer;
    QVERIFY(writer.open(path).ok());
    QVERIFY(writer.writeLine(QStringLiteral("new")).ok());
    QVERIFY(writer.commit().ok());

    struct stat st {};
    // lstat looks at the link itself, where stat would follow it and hide that the link had been
    // replaced by a file.
    QCOMPARE(::lstat(path.constData(), &st), 0);
    QVERIFY(S_ISLNK(st.st_mode));
    QCOMPARE(TestFiles::readFile(m_root + '/' + target), QByteArray("new\r\n"));
    QCOMPARE(TestFiles::entries(m_root + "/program"), QList<QByteArray>{"Log.dat"});
    // In the "dangling" row the write goes to new.dat, so this file must keep its old content.
    QCOMPARE(TestFiles::readFile(m_root + "/elsewhere/Log.dat"), QByteArray(targetExists ? "new\r\n" : "old\r\n"));
}

void TextFileTest::linkLoopFails()
{
    const QByteArray path = m_root + "/Log.dat";
    // The link names itself, so following it never reaches a file.
    QCOMPARE(::symlink("Log.dat", path.constData()), 0);
    TextFileWriter writer;
    QVERIFY(!writer.open(path).ok());

    // A dangling link into a folder that is missing fails too, and leaves the link.
    const QByteArray other = m_root + "/List.txt";
    // Unlike the "dangling" row above, the folder is missing too, so there is nowhere to create
    // the file.
    QCOMPARE(::symlink("gone/List.txt", other.constData()), 0);
    QVERIFY(!writer.open(other).ok());
    QCOMPARE(TestFiles::entries(m_root), (QList<QByteArray>{"List.txt", "Log.dat"}));
}

void TextFileTest::devicesAreNeitherReadNorReplaced()
{
    // "List.txt" or "Log.dat" linked to /dev/zero, or to /dev/null to switch
    // a log off: the device is not read for ever, and never replaced.
    for (const int minor : {3, 5}) {
        // Minors 3 and 5 of major 1 are null and zero on Linux. The nodes are made in the scratch
        // folder, so a writer that did replace one would not touch those in /dev.
        const QByteArray device = m_root + "/device" + QByteArray::number(minor);
        // QSKIP leaves the whole test, so without the right to make nodes neither device is tried.
        if (::mknod(device.constData(), S_IFCHR | 0666, makedev(1, minor)) != 0)
            QSKIP("making a device node needs root");
        const QByteArray link = m_root + "/List" + QByteArray::number(minor) + ".txt";
        QCOMPARE(::symlink(device.constData(), link.constData()), 0);

        TextFileReader reader;
        // The refusal must come from open() itself, before a read that would not end on the zero
        // device.
        const Status read = reader.open(link);
        QVERIFY(!read.ok());
        QCOMPARE(read.error().message, QStringLiteral("not a regular file"));
        QVERIFY(!TextFileReader::readAll(link).ok());
        TextFileWriter writer;
        QVERIFY(!writer.open(link).ok());
        struct stat st {};
        QCOMPARE(::lstat(device.constData(), &st), 0);
        QVERIFY(S_ISCHR(st.st_mode));
    }
}

QTEST_GUILESS_MAIN(TextFileTest)
#include "tst_TextFile.moc"
