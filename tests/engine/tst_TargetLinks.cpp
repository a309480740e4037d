// A link planted in the target tree is never followed: nothing outside the
// target changes, and the log says which folder was left out.
#include "EngineFixture.h"
#include "platform/SingleFileCopy.h"

#include <QTest>

#include <atomic>
#include <unistd.h>

namespace {

// The reason the run logs in brackets after a skipped folder's path. plantedLinkNotFollowed
// compares the whole line, so this text must match the engine's word for word.
const QString NotFollowed = QStringLiteral("a symbolic link in the target is not followed");

// Every file below folder with its content, by relative path.
QMap<QByteArray, QByteArray> contentsBelow(const QByteArray& folder)
{
    // Keys are relative to the folder of the current call: the call for "deep" returns "d.txt",
    // which its caller stores as "deep/d.txt". An empty folder leaves no entry, so comparing two
    // maps does not show it.
    QMap<QByteArray, QByteArray> contents;
    for (const QByteArray& name : TestFiles::entries(folder)) {
        const QByteArray path = folder + '/' + name;
        // isDir() looks through symbolic links, so a linked folder is walked like a real one; a
        // link back to a parent folder would recurse without end.
        if (QFileInfo(QFile::decodeName(path)).isDir()) {
            const auto below = contentsBelow(path);
            for (auto it = below.begin(); it != below.end(); ++it)
                contents.insert(name + '/' + it.key(), it.value());
        } else {
            contents.insert(name, TestFiles::readFile(path));
        }
    }
    return contents;
}

} // namespace

class TargetLinksTest : public QObject {
    Q_OBJECT

private slots:
    void plantedLinkNotFollowed_data();
    void plantedLinkNotFollowed();
    void linkSwappedInDuringTheRun();
    void targetNamedByTheUserMayBeALink();
};

void TargetLinksTest::plantedLinkNotFollowed_data()
{
    // "link" and "skipped" are relative to the target, "points" to f.root. "copied" must list
    // every source file outside the skipped folder, since its size is also the expected number of
    // file lines: of five files, a link at "sub" leaves three, one at "a/sub" leaves four.
    QTest::addColumn<QByteArray>("link");   // in the target
    QTest::addColumn<QByteArray>("points"); // from the test's folder
    QTest::addColumn<QByteArray>("skipped");
    QTest::addColumn<QList<QByteArray>>("copied");

    QTest::newRow("first level, to a folder outside") << QByteArray("sub") << QByteArray("victim") << QByteArray("sub")
                                                      << QList<QByteArray>{"a/f.txt", "a/sub/c.txt", "top.txt"};
    QTest::newRow("deeper, to a folder outside")
        << QByteArray("a/sub") << QByteArray("victim") << QByteArray("a/sub")
        << QList<QByteArray>{"a/f.txt", "sub/b.txt", "sub/deep/d.txt", "top.txt"};
    QTest::newRow("dangling") << QByteArray("sub") << QByteArray("nowhere/dir") << QByteArray("sub")
                              << QList<QByteArray>{"a/f.txt", "a/sub/c.txt", "top.txt"};
    // Even a link that stays inside the target is refused; followed, it would put sub/b.txt into
    // the target's folder "a".
    QTest::newRow("to a folder of the target") << QByteArray("sub") << QByteArray("dst/a") << QByteArray("sub")
                                               << QList<QByteArray>{"a/f.txt", "a/sub/c.txt", "top.txt"};
}

void TargetLinksTest::plantedLinkNotFollowed()
{
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, points);
    QFETCH(QByteArray, skipped);
    QFETCH(QList<QByteArray>, copied);

    EngineFixture f;
    for (const char* folder : {"a", "a/sub", "sub", "sub/deep"})
        TestFiles::makeFolder(f.src(folder));
    for (const char* file : {"top.txt", "a/f.txt", "a/sub/c.txt", "sub/b.txt", "sub/deep/d.txt"})
        TestFiles::writeFile(f.src(file), "NEW");
    const QByteArray victim = f.root + "/victim";
    // Parents come before their children. "a" must be there to hold the link of the "a/sub" row,
    // while "sub" must not, or symlink() would fail on the taken name.
    for (const QByteArray& folder : {victim, victim + "/deep", f.target, f.dst("a")})
        TestFiles::makeFolder(folder);
    // These names match what the source has below "sub" and "a/sub", so a copy through the link
    // would turn an "OLD" into "NEW".
    for (const char* file : {"b.txt", "c.txt", "deep/d.txt"})
        TestFiles::writeFile(victim + '/' + file, "OLD");
    QCOMPARE(::symlink((f.root + '/' + points).constData(), f.dst(link).constData()), 0);

    CopyOptions options;
    options.SubDir = true;
    options.Recourse = true;
    options.OverCopy = true;
    f.run(options);

    QCOMPARE(contentsBelow(victim),
             (QMap<QByteArray, QByteArray>{{"b.txt", "OLD"}, {"c.txt", "OLD"}, {"deep/d.txt", "OLD"}}));
    // For the dangling row: creating the link's missing destination would also be a write outside
    // the target.
    QVERIFY(!TestFiles::exists(f.root + "/nowhere"));
    QVERIFY(QFileInfo(QFile::decodeName(f.dst(link))).isSymLink());
    for (const QByteArray& file : copied)
        QCOMPARE(TestFiles::readFile(f.dst(file)), QByteArray("NEW"));
    QCOMPARE(f.host.fileLines().size(), copied.size());
    const QString line = QStringLiteral("Folder skipped: %1/ (%2)").arg(QFile::decodeName(f.dst(skipped)), NotFollowed);
    QVERIFY2(f.host.log.contains(line), qPrintable(f.host.log.join(u'\n')));
    // The skipped folder counts once, however many files and subfolders are below it.
    QCOMPARE(f.failures(), 1);
}

void TargetLinksTest::linkSwappedInDuringTheRun()
{
    // Between the listing and the copy another user moves the target folder
    // away and puts a link to their own folder in its place: the copies go
    // on in the folder the walk opened, never into the link's.
    EngineFixture f;
    const QByteArray victim = f.root + "/victim";
    for (const QByteArray& folder : {f.src("sub"), f.src("sub/deep"), victim, victim + "/deep", f.target, f.dst("sub")})
        TestFiles::makeFolder(folder);
    for (const char* file : {"sub/a.txt", "sub/b.txt", "sub/deep/d.txt"})
        TestFiles::writeFile(f.src(file), "NEW");
    for (const char* file : {"a.txt", "b.txt", "deep/d.txt"})
        TestFiles::writeFile(victim + '/' + file, "OLD");

    // The exchange lets the swap happen once, even if the hook is called again or from another
    // thread.
    std::atomic<bool> swapped = false;
    CopyOptions options;
    options.Recourse = true;
    options.OverCopy = true;
    {
        // The hook captures locals by reference, so its block ends right after the run, while they
        // are still alive.
        const SingleFileCopy::ScopedHooks hooks({.copied = [&](const QByteArray& source) {
            if (source.endsWith("/sub/a.txt") && !swapped.exchange(true)) {
                ::rename(f.dst("sub").constData(), f.dst("moved").constData());
                ::symlink(victim.constData(), f.dst("sub").constData());
            }
        }});
        f.run(options);
    }

    QVERIFY(swapped);
    QCOMPARE(contentsBelow(victim),
             (QMap<QByteArray, QByteArray>{{"a.txt", "OLD"}, {"b.txt", "OLD"}, {"deep/d.txt", "OLD"}}));
    // A renamed folder is still the same directory, so files copied after the swap turn up under
    // "moved".
    QCOMPARE(contentsBelow(f.dst("moved")),
             (QMap<QByteArray, QByteArray>{{"a.txt", "NEW"}, {"b.txt", "NEW"}, {"deep/d.txt", "NEW"}}));
    QCOMPARE(f.failures(), 0);
}

void TargetLinksTest::targetNamedByTheUserMayBeALink()
{
    // A ~/Backup that points to a mounted disk is followed, as the user meant.
    EngineFixture f;
    TestFiles::makeFolder(f.src("sub"));
    TestFiles::writeFile(f.src("sub/b.txt"), "NEW");
    TestFiles::makeFolder(f.root + "/disk");
    // "disk" is resolved from the folder that holds the link. The target must not exist yet, or
    // symlink() would fail.
    QCOMPARE(::symlink("disk", f.target.constData()), 0);

    CopyOptions options;
    options.Recourse = true;
    f.run(options);

    // Read by the real folder's path, which shows that the copy went through the link and did not
    // replace it.
    QCOMPARE(TestFiles::readFile(f.root + "/disk/sub/b.txt"), QByteArray("NEW"));
    QCOMPARE(f.failures(), 0);
}

QTEST_GUILESS_MAIN(TargetLinksTest)
#include "tst_TargetLinks.moc"
