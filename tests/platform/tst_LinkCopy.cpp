// A link copied as a link: its text and time, what it replaces at the
// target, and what a failed copy leaves.
#include "platform/LinkCopy.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "link TEXT", "file CONTENT", "folder" or "none": what is at path, a link not followed.
QByteArray whatIsAt(const QByteArray& path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return "none";
    if (S_ISLNK(st.st_mode)) {
        char text[256];
        const ssize_t size = ::readlink(path.constData(), text, sizeof text);
        return "link " + QByteArray(text, int(qMax<ssize_t>(size, 0)));
    }
    if (S_ISDIR(st.st_mode))
        return "folder";
    return "file " + TestFiles::readFile(path);
}

} // namespace

class LinkCopyTest : public QObject {
    Q_OBJECT

private slots:
    void copiesTheLink_data();
    void copiesTheLink();
};

void LinkCopyTest::copiesTheLink_data()
{
    QTest::addColumn<QByteArray>("target"); // what is at the target before
    QTest::addColumn<bool>("newOnly");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<bool>("exists"); // targetExists before the copy

    QTest::newRow("no target") << QByteArray("none") << false << true << false;
    QTest::newRow("no target, new only") << QByteArray("none") << true << true << false;
    QTest::newRow("a file") << QByteArray("file OLD") << false << true << true;
    // Replaced, not written through: the file it leads to stays.
    QTest::newRow("a link") << QByteArray("link elsewhere") << false << true << true;
    QTest::newRow("a dangling link") << QByteArray("link nowhere") << false << true << true;
    // Something that appeared where the run found nothing is kept.
    QTest::newRow("a file, new only") << QByteArray("file OLD") << true << false << true;
    QTest::newRow("a folder") << QByteArray("folder") << false << false << false;
}

void LinkCopyTest::copiesTheLink()
{
    QFETCH(QByteArray, target);
    QFETCH(bool, newOnly);
    QFETCH(bool, copied);
    QFETCH(bool, exists);

    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    TestFiles::writeFile(root + "/elsewhere", "must stay");
    const QByteArray source = root + "/source";
    QCOMPARE(::symlink("../some/where", source.constData()), 0);
    const struct timespec times[2] = {{1000000000, 5}, {1200000000, 123456789}};
    QCOMPARE(::utimensat(AT_FDCWD, source.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    const QByteArray path = root + "/target";
    if (target.startsWith("file "))
        TestFiles::writeFile(path, target.mid(5));
    else if (target.startsWith("link "))
        QCOMPARE(::symlink(target.mid(5).constData(), path.constData()), 0);
    else if (target == "folder")
        TestFiles::makeFolder(path);

    const OpenFolder folder = OpenFolder::byPath(root);
    QCOMPARE(LinkCopy::targetExists(FileAt{folder, path}), exists);
    const auto result = LinkCopy::copy(FileAt{folder, source}, FileAt{folder, path}, newOnly, /*verify*/ true);
    QCOMPARE(result.ok(), copied);
    QCOMPARE(whatIsAt(path), copied ? QByteArray("link ../some/where") : target);
    QCOMPARE(TestFiles::readFile(root + "/elsewhere"), QByteArray("must stay"));
    // Nothing is left under a temporary name.
    QCOMPARE(TestFiles::entries(root).size(), qsizetype(3));
    if (copied) {
        QCOMPARE(result.value().size, qint64(13));
        struct stat st {};
        QCOMPARE(::lstat(path.constData(), &st), 0);
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(1200000000));
        QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(123456789));
        QVERIFY(LinkCopy::targetExists(FileAt{folder, path}));
        QCOMPARE(LinkCopy::targetAttributes(FileAt{folder, path}).value(), 32); // archive
    }
}

QTEST_GUILESS_MAIN(LinkCopyTest)
#include "tst_LinkCopy.moc"
