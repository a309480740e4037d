// The folder walk where it meets what a tree rarely holds: a bind mount of a
// parent inside the source, and more subfolders than a 16-bit count holds.
// Not a unit test: it starts mount and umount, and makes 32,800 folders.
#include "EngineFixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <sys/stat.h>

class FolderWalkLimitsTest : public QObject {
    Q_OBJECT

private slots:
    void bindMountOfParentNotEnteredAgain();
    void manySubfolders();
};

void FolderWalkLimitsTest::bindMountOfParentNotEnteredAgain()
{
    if (!TestFiles::ignoresPermissions())
        QSKIP("needs root to make a bind mount");
    EngineFixture f;
    TestFiles::writeFile(f.src("f"));
    TestFiles::makeFolder(f.src("loop"));
    if (::system(QByteArray("mount --bind '" + f.source + "' '" + f.src("loop") + "'").constData()) != 0)
        QSKIP("bind mounts are not allowed here");
    CopyOptions options;
    options.SubDir = true;
    f.run(options);
    QCOMPARE(::system(QByteArray("umount '" + f.src("loop") + "'").constData()), 0);
    QCOMPARE(f.host.fileLines().size(), 1);
}

void FolderWalkLimitsTest::manySubfolders()
{
    // More subfolders than a 16-bit count holds: the folder is walked like any other.
    EngineFixture f;
    constexpr int Count = 32800;
    QByteArray path = f.source + '/';
    const qsizetype base = path.size();
    for (int i = 0; i < Count; ++i) {
        path.truncate(base);
        path += QByteArray::number(i);
        QCOMPARE(::mkdir(path.constData(), 0755), 0);
    }
    TestFiles::writeFile(f.src("own-file"));
    TestFiles::writeFile(f.src("32799/last-file"));

    QElapsedTimer timer;
    timer.start();
    CopyOptions options;
    options.SubDir = true;
    f.run(options);
    qInfo("walked %d subfolders in %lld ms", Count, timer.elapsed());

    QVERIFY(TestFiles::exists(f.dst("own-file")));
    QVERIFY(TestFiles::exists(f.dst("32799/last-file")));
    QCOMPARE(TestFiles::entries(f.target).size(), Count + 1);
}

QTEST_GUILESS_MAIN(FolderWalkLimitsTest)
#include "tst_FolderWalkLimits.moc"
