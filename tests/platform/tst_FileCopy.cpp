// Copying one file: content, mode, times, stored bits, and nothing half-written.
#include "DosAttributes.h"
#include "FileAttributes.h"
#include "FileCopy.h"
#include "ScratchFolder.h"
#include "TestFiles.h"

#include <QTest>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// Copies files with FileCopy::copy and judges the result from disk: content, mode, time,
// attributes and the folder listing, which would show a forgotten temporary file. The failure rows
// and the targetExists rows share the entries laid out by makeEveryKind, and their names refer to
// those. init renews the root before each row; the exact listings depend on starting from an empty
// folder.
class FileCopyTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_root = m_scratch.renew(); }

    void copiesContentModeAndTimes();
    void replacesExistingTargetAndLink();
    void carriesStoredBitsWithArchive();
    void failures_data();
    void failures();
    void targetExists_data();
    void targetExists();

private:
    // A file, a read-only file, a folder, a FIFO, a link to the file and a broken link.
    void makeEveryKind();

    ScratchFolder m_scratch;
    QByteArray m_root;
};

void FileCopyTest::copiesContentModeAndTimes()
{
    const QByteArray source = m_root + "/source";
    // 17 bytes over 3 MiB, so that copying in blocks of any usual size ends with a partial one.
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes, which fits no power-of-two block, so a block lost,
    // doubled or misplaced changes the content.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 % 251);
    TestFiles::writeFile(source, content);
    // Without owner write on the source, the mode check below can tell whether the copy gained it:
    // 0440 becomes 0640.
    QCOMPARE(::chmod(source.constData(), 0440), 0);
    TestFiles::setModified(source, QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7, 890)));
    TestFiles::writeFile(m_root + "/empty", "");

    QVERIFY(FileCopy::copy(source, m_root + "/copy").ok());
    QVERIFY(FileCopy::copy(m_root + "/empty", m_root + "/empty-copy").ok());

    QCOMPARE(TestFiles::readFile(m_root + "/copy"), content);
    QCOMPARE(TestFiles::readFile(m_root + "/empty-copy"), QByteArray());
    struct stat st {};
    QCOMPARE(::stat((m_root + "/copy").constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640)); // the source's bits plus owner write
    // Compared in milliseconds: 890000000 ns / 1000000 gives the 890 set above, so a copy that
    // kept whole seconds only would fail.
    QCOMPARE(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
             QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7, 890)).toMSecsSinceEpoch());
    // No temporary file stays behind.
    QCOMPARE(TestFiles::entries(m_root), QList<QByteArray>({"copy", "empty", "empty-copy", "source"}));
    ::unlink((m_root + "/copy").constData());
    ::unlink((m_root + "/empty-copy").constData());
    ::unlink((m_root + "/empty").constData());
    ::unlink(source.constData());
}

void FileCopyTest::replacesExistingTargetAndLink()
{
    const QByteArray t = m_root + "/t";
    TestFiles::makeFolder(t);
    TestFiles::writeFile(t + "/source", "new");
    TestFiles::writeFile(t + "/readonly", "old");
    // The target's own read-only mode must not stop the copy.
    QCOMPARE(::chmod((t + "/readonly").constData(), 0444), 0);
    TestFiles::writeFile(t + "/elsewhere", "must stay");
    // The link text is relative, so it leads to the file "elsewhere" beside it.
    QCOMPARE(::symlink("elsewhere", (t + "/link").constData()), 0);

    QVERIFY(FileCopy::copy(t + "/source", t + "/readonly").ok());
    QVERIFY(FileCopy::copy(t + "/source", t + "/link").ok());

    QCOMPARE(TestFiles::readFile(t + "/readonly"), QByteArray("new"));
    // Writing through the link would have changed this file; the link itself has to be replaced.
    QCOMPARE(TestFiles::readFile(t + "/elsewhere"), QByteArray("must stay"));
    struct stat st {};
    // lstat is needed here: stat would follow a surviving link and report a regular file as well.
    QCOMPARE(::lstat((t + "/link").constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    // A copy through a link to a file reads the file it leads to.
    QVERIFY(FileCopy::copy(t + "/readonly", t + "/via-link").ok());
    QCOMPARE(TestFiles::readFile(t + "/via-link"), QByteArray("new"));
}

void FileCopyTest::carriesStoredBitsWithArchive()
{
    const QByteArray t = m_root + "/t";
    TestFiles::makeFolder(t);
    TestFiles::writeFile(t + "/hidden-system");
    // The archive bit is left out, so this stores the two bits and also a stamp of the file's
    // time.
    QVERIFY(FileAttributes::set(t + "/hidden-system", HiddenAttribute | SystemAttribute).ok());
    TestFiles::writeFile(t + "/plain");

    QVERIFY(FileCopy::copy(t + "/hidden-system", t + "/copy1").ok());
    QVERIFY(FileCopy::copy(t + "/plain", t + "/copy2").ok());

    // The copy takes over the stored bits and gains archive, as a new file does.
    QCOMPARE(FileAttributes::read(t + "/copy1").value(), HiddenAttribute | SystemAttribute | ArchiveAttribute);
    // The source's stamp belongs to a cleared archive bit and must not come along with the copy.
    QCOMPARE(::getxattr((t + "/copy1").constData(), FileAttributes::ArchivedStampName, nullptr, 0), ssize_t(-1));
    // Nothing stored on the source: nothing stored on the copy, which counts as archived.
    QCOMPARE(::getxattr((t + "/copy2").constData(), DosAttribName, nullptr, 0), ssize_t(-1));
    QCOMPARE(FileAttributes::read(t + "/copy2").value(), int(ArchiveAttribute));
}

void FileCopyTest::failures_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("number");

    QTest::newRow("missing source") << QByteArray("missing") << QByteArray("x") << FileErrorNumber::FileNotFound;
    // The folder part is missing here, not just the last name, which gives a different number from
    // the row above.
    QTest::newRow("source folder missing") << QByteArray("nodir/f") << QByteArray("x") << FileErrorNumber::PathNotFound;
    QTest::newRow("target folder missing") << QByteArray("f") << QByteArray("nodir/x") << FileErrorNumber::PathNotFound;
    QTest::newRow("folder at target") << QByteArray("f") << QByteArray("dir") << FileErrorNumber::PathFileAccess;
    QTest::newRow("source is a folder") << QByteArray("dir") << QByteArray("x") << FileErrorNumber::PathFileAccess;
    // Opening a FIFO to read normally waits for a writer, so this row would hang if the source
    // were opened that way.
    QTest::newRow("source is a FIFO") << QByteArray("fifo") << QByteArray("x") << FileErrorNumber::PathFileAccess;
    // 300 bytes exceed the 255 that common Linux file systems allow for one name.
    QTest::newRow("target name too long") << QByteArray("f") << QByteArray(300, 'n') << FileErrorNumber::BadFileName;
}

void FileCopyTest::failures()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, target);
    QFETCH(int, number);

    makeEveryKind();
    const auto status = FileCopy::copy(m_root + '/' + source, m_root + '/' + target);
    QVERIFY(!status.ok());
    QCOMPARE(status.error().number, number);
    QVERIFY(!status.error().message.isEmpty());
    // Nothing new anywhere, not even a temporary file.
    QCOMPARE(TestFiles::entries(m_root), QList<QByteArray>({"broken", "dir", "f", "fifo", "link", "ro"}));
    // With a folder as target, the file must not be put inside it either.
    QCOMPARE(TestFiles::entries(m_root + "/dir"), QList<QByteArray>());
}

void FileCopyTest::targetExists_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("exists");

    QTest::newRow("file") << QByteArray("f") << true;
    QTest::newRow("read-only file") << QByteArray("ro") << true;
    // Links are followed: this one counts because it leads to a file, and the broken one below
    // does not.
    QTest::newRow("link to file") << QByteArray("link") << true;
    QTest::newRow("missing") << QByteArray("missing") << false;
    // Only regular files count as an existing target, so a folder gives false although the name is
    // taken.
    QTest::newRow("folder") << QByteArray("dir") << false;
    QTest::newRow("FIFO, without blocking") << QByteArray("fifo") << false;
    QTest::newRow("broken link") << QByteArray("broken") << false;
}

void FileCopyTest::targetExists()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, exists);

    makeEveryKind();
    QCOMPARE(FileCopy::targetExists(m_root + '/' + name), exists);
}

// A failing QCOMPARE in here returns to the caller, which then carries on with an incomplete set.
void FileCopyTest::makeEveryKind()
{
    TestFiles::writeFile(m_root + "/f");
    TestFiles::writeFile(m_root + "/ro");
    QCOMPARE(::chmod((m_root + "/ro").constData(), 0444), 0);
    TestFiles::makeFolder(m_root + "/dir");
    QCOMPARE(::mkfifo((m_root + "/fifo").constData(), 0644), 0);
    QCOMPARE(::symlink("f", (m_root + "/link").constData()), 0);
    // Nothing creates "missing", which keeps this link broken; the rows for a missing file use the
    // same name.
    QCOMPARE(::symlink("missing", (m_root + "/broken").constData()), 0);
}

QTEST_GUILESS_MAIN(FileCopyTest)
#include "tst_FileCopy.moc"
