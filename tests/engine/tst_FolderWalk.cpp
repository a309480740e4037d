// The folder walk: descent, mirrored folders, order, paths, and the nesting guard.
#include "EngineFixture.h"
#include "engine/FolderPaths.h"
#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"
#include "platform/SingleFileCopy.h"

#include <QTest>

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// Checks the folder walk by building a small tree below an EngineFixture, running a copy over it,
// then comparing what arrived in the target and which lines the host logged. The slots whose names
// end in _data supply rows to the slot of the same name, which reads them with QFETCH. The tree
// must be complete before f.run, because the checks look at the finished result. Two slots call
// the path functions directly instead of running a copy. The current folder is state of the whole
// process, so the slot that changes it also puts it back.
class FolderWalkTest : public QObject {
    Q_OBJECT

private slots:
    void descentFlags_data();
    void descentFlags();
    void hiddenAndSystemFoldersNotVisited();
    void trailingSlashMakesNoDifference_data();
    void trailingSlashMakesNoDifference();
    void sortedOrderAndPattern();
    void relativePathsResolvedOnceAtStart();
    void currentFolderNeverChanged_data();
    void currentFolderNeverChanged();
    void targetInsideSource_data();
    void targetInsideSource();
    void nestedRunCopiesNothing();
    void makePathAndFolderPresent();
    void targetFolderMadeBeforeListing();
    void nonUtf8NameCopied();
};

// The two flags are crossed in full, so a walk that heeds just one of them, or needs both
// together, fails in a row of its own.
void FolderWalkTest::descentFlags_data()
{
    QTest::addColumn<bool>("subDir");
    QTest::addColumn<bool>("recourse");

    QTest::newRow("neither") << false << false;
    QTest::newRow("/S") << true << false;
    QTest::newRow("/E") << false << true;
    QTest::newRow("both") << true << true;
}

void FolderWalkTest::descentFlags()
{
    QFETCH(bool, subDir);
    QFETCH(bool, recourse);

    EngineFixture f;
    TestFiles::writeFile(f.src("top"));
    TestFiles::makeFolder(f.src("a"));
    TestFiles::writeFile(f.src("a/one"));
    TestFiles::makeFolder(f.src("a/deep"));
    TestFiles::writeFile(f.src("a/deep/two"));
    // A folder without files is planted to show that folders are mirrored for themselves and not
    // merely as a by-product of copying a file into them.
    TestFiles::makeFolder(f.src("empty"));
    const QByteArray before = FileSystem::currentFolder().value();

    CopyOptions options;
    options.SubDir = subDir;
    options.Recourse = recourse;
    f.run(options);

    // Either flag is enough to descend, and they do not differ here: even with SubDir alone the
    // empty folder must arrive.
    const bool descends = subDir || recourse;
    QVERIFY(TestFiles::exists(f.dst("top")));
    QCOMPARE(TestFiles::exists(f.dst("a/one")), descends);
    QCOMPARE(TestFiles::exists(f.dst("a/deep/two")), descends);
    QCOMPARE(FileSystem::folderExists(f.dst("empty")), descends);
    // Descending copies top, a/one and a/deep/two, which gives 3 lines; without descent only top
    // is left. The empty folder is mirrored without a file line.
    QCOMPARE(f.host.fileLines().size(), descends ? 3 : 1);
    QCOMPARE(FileSystem::currentFolder().value(), before);
}

void FolderWalkTest::hiddenAndSystemFoldersNotVisited()
{
    EngineFixture f;
    TestFiles::makeFolder(f.src(".dot"));
    TestFiles::writeFile(f.src(".dot/x"));
    TestFiles::makeFolder(f.src("system"));
    TestFiles::writeFile(f.src("system/x"));
    // Checked before the run, because a folder without the system attribute would be walked like
    // any other and the test would then fail for a misleading reason.
    QVERIFY(FileAttributes::set(f.src("system"), SystemAttribute | ArchiveAttribute).ok());

    CopyOptions options;
    options.SubDir = true;
    // Hidden is switched on so that the test shows the stronger rule: even then the walk does not
    // enter a dot folder or a system folder.
    options.Hidden = true;
    f.run(options);

    QVERIFY(!TestFiles::exists(f.dst(".dot")));
    QVERIFY(!TestFiles::exists(f.dst("system")));
    // An empty list also rules out that one of the x files was copied to some other place than the
    // two looked at above.
    QVERIFY(f.host.fileLines().isEmpty());
}

void FolderWalkTest::trailingSlashMakesNoDifference_data()
{
    QTest::addColumn<QString>("fromSuffix");
    QTest::addColumn<QString>("toSuffix");
    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("both") << "/"
                          << "/";
    QTest::newRow("source only") << "/"
                                 << "";
    QTest::newRow("target only") << ""
                                 << "/";
}

// Compares the whole log line, not just the copied file, because a doubled slash such as
// src//sub/f opens the same file and would show up only in the text.
void FolderWalkTest::trailingSlashMakesNoDifference()
{
    QFETCH(QString, fromSuffix);
    QFETCH(QString, toSuffix);

    EngineFixture f;
    TestFiles::makeFolder(f.src("sub"));
    TestFiles::writeFile(f.src("sub/f"));
    CopyOptions options;
    options.SubDir = true;
    options.FromPath = QFile::decodeName(f.source) + fromSuffix;
    options.ToPath = QFile::decodeName(f.target) + toSuffix;
    f.run(options);

    QCOMPARE(f.host.fileLines(),
             QStringList{QFile::decodeName(f.src("sub/f")) + "  -->  " + QFile::decodeName(f.dst("sub/f"))});
}

void FolderWalkTest::sortedOrderAndPattern()
{
    EngineFixture f;
    // The names differing only in case need a file system that tells a.txt from A.TXT; c.log is
    // there to be left out by the pattern.
    for (const char* name : {"b.txt", "A.TXT", "c.log", "B.txt", "a.txt"})
        TestFiles::writeFile(f.src(name));
    TestFiles::makeFolder(f.src("Zsub"));
    TestFiles::makeFolder(f.src("asub"));
    TestFiles::writeFile(f.src("Zsub/z.txt"));
    TestFiles::writeFile(f.src("asub/a.txt"));

    CopyOptions options;
    options.SubDir = true;
    // Written in mixed case on purpose: it must match .TXT as well as .txt.
    options.FilePattern = QStringLiteral("*.TxT");
    f.run(options);

    QStringList order;
    // Takes the source path left of the arrow and cuts the source folder with its slash, so a line
    // for src/asub/a.txt becomes asub/a.txt.
    for (const QString& line : f.host.fileLines())
        order.append(line.section(QStringLiteral("  -->  "), 0, 0).mid(f.source.size() + 1));
    // Files of a folder first, then each subfolder; names compared without case, ties by bytes.
    QCOMPARE(order, QStringList({"A.TXT", "a.txt", "B.txt", "b.txt", "asub/a.txt", "Zsub/z.txt"}));
}

void FolderWalkTest::relativePathsResolvedOnceAtStart()
{
    EngineFixture f;
    TestFiles::makeFolder(f.src("s1"));
    TestFiles::makeFolder(f.src("s1/s2"));
    TestFiles::writeFile(f.src("s1/s2/f"));
    TestFiles::writeFile(f.src("s1/g"));
    const QByteArray before = FileSystem::currentFolder().value();
    // The fixture's folders src and dst lie directly below root, so from here the bare names "src"
    // and "dst" reach them.
    QVERIFY(FileSystem::setCurrentFolder(f.root).ok());

    // Relative paths are read against the current folder once, at the start.
    for (const bool recourse : {false, true}) {
        CopyOptions options;
        options.SubDir = !recourse;
        options.Recourse = recourse;
        // The second round meets the files that the first one copied, so replacing has to be
        // allowed.
        options.OverCopy = true;
        options.FromPath = QStringLiteral("src");
        options.ToPath = QStringLiteral("dst");
        f.run(options);
        QVERIFY(TestFiles::exists(f.dst("s1/s2/f")));
        QVERIFY(TestFiles::exists(f.dst("s1/g")));
        // If "dst" were read again while the walk is inside s1, a second target would appear there
        // and be copied along.
        QVERIFY(!TestFiles::exists(f.dst("s1/dst")));
        QCOMPARE(FileSystem::currentFolder().value(), f.root);
    }
    // Put back because later slots run in the same process and would inherit the folder.
    QVERIFY(FileSystem::setCurrentFolder(before).ok());
}

void FolderWalkTest::currentFolderNeverChanged_data()
{
    QTest::addColumn<bool>("recourse");
    QTest::newRow("/S") << false;
    QTest::newRow("/E") << true;
}

void FolderWalkTest::currentFolderNeverChanged()
{
    QFETCH(bool, recourse);

    // The current folder belongs to the whole process, whose window runs on
    // another thread: the walk reaches its folders without changing it.
    EngineFixture f;
    TestFiles::makeFolder(f.src("a"));
    TestFiles::makeFolder(f.src("a/b"));
    for (const char* name : {"top", "a/one", "a/b/two", "a/b/three"})
        TestFiles::writeFile(f.src(name));
    const QByteArray before = FileSystem::currentFolder().value();
    QByteArrayList seen;
    std::mutex seenMutex;
    // Records the current folder at the moment of the call. The lock lets callbacks on different
    // threads append to the one list.
    const auto look = [&] {
        std::lock_guard lock(seenMutex);
        seen.append(FileSystem::currentFolder().value());
    };
    f.host.onYield = [&](int) { look(); };
    f.host.onLogLine = [&](const QString&) { look(); };
    CopyOptions options;
    options.SubDir = !recourse;
    options.Recourse = recourse;
    {
        // The hooks live in a block of their own, so they end before the checks below read the
        // list without the lock.
        const SingleFileCopy::ScopedHooks hooks({.copied = [&](const QByteArray&) { look(); }});
        f.run(options);
    }

    QCOMPARE(f.host.fileLines().size(), 4);
    // Guards the comparison below, which an empty list would pass: the callbacks must really have
    // looked, and more than twice per copied file.
    QVERIFY(seen.size() > 8);
    // Compares with a list of the same length filled with the starting folder, so a single look
    // that saw another folder fails the test.
    QCOMPARE(seen, QByteArrayList(seen.size(), before));
}

// The paths are relative to the fixture's root. The rows cover the ways in which text and real
// place disagree: links, dot-dot, trailing slashes, and a target that does not exist yet and so
// cannot be resolved as a whole.
void FolderWalkTest::targetInsideSource_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Refused with /S or /E, and without both: then only the top folder's
    // files are copied, so a target inside the source cannot nest.
    QTest::addColumn<bool>("refusedWithSubfolders");
    QTest::addColumn<bool>("refusedWithout");

    QTest::newRow("same") << "src"
                          << "src" << true << true;
    QTest::newRow("same, trailing slash") << "src/"
                                          << "src" << true << true;
    QTest::newRow("same through a link") << "link-to-src"
                                         << "src" << true << true;
    QTest::newRow("child, not yet made") << "src"
                                         << "src/new/deeper" << true << false;
    QTest::newRow("through dot-dot") << "src"
                                     << "other/../src/x" << true << false;
    QTest::newRow("through a link") << "src"
                                    << "link-to-src/x" << true << false;
    QTest::newRow("source is the link") << "link-to-src"
                                        << "src/x" << true << false;
    QTest::newRow("empty source is the root") << ""
                                              << "anything" << true << false;
    // As text, src2 begins with src, so a plain prefix comparison would refuse it; the match has
    // to end at a slash.
    QTest::newRow("sibling with common prefix") << "src"
                                                << "src2" << false << false;
    // The reverse nesting is allowed: a walk of src/x never comes to the files it writes into src.
    QTest::newRow("parent of source") << "src/x"
                                      << "src" << false << false;
    QTest::newRow("elsewhere") << "src"
                               << "dst" << false << false;
}

void FolderWalkTest::targetInsideSource()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, refusedWithSubfolders);
    QFETCH(bool, refusedWithout);

    EngineFixture f;
    TestFiles::makeFolder(f.src("x"));
    // The dot-dot row passes through this folder, and the system resolves other/.. only if other
    // exists.
    TestFiles::makeFolder(f.root + "/other");
    QCOMPARE(::symlink(f.source.constData(), (f.root + "/link-to-src").constData()), 0);
    const QString root = QFile::decodeName(f.root) + u'/';
    // An empty source is handed on empty. Putting root before it would turn it into the fixture's
    // folder and lose the case that the row is about.
    const QString fromPath = from.isEmpty() ? QString() : root + from;
    // The leading colons pick the engine's function; without them the name would mean this slot,
    // which takes no arguments.
    QCOMPARE(::targetInsideSource(fromPath, root + to), refusedWithSubfolders);
    QCOMPARE(::targetInsideSource(fromPath, root + to, /*subfolders*/ false), refusedWithout);
}

void FolderWalkTest::nestedRunCopiesNothing()
{
    EngineFixture f;
    TestFiles::writeFile(f.src("f"));
    CopyOptions options;
    options.SubDir = true;
    options.ToPath = QFile::decodeName(f.src("inner"));
    f.run(options);
    QVERIFY(!TestFiles::exists(f.src("inner")));
    // Not even the line that opens a run is logged, so the refusal comes before the run does
    // anything visible.
    QVERIFY(f.host.log.isEmpty());

    // Without subfolders the top folder's files go into a folder of their own source.
    options.SubDir = false;
    f.run(options);
    // The folder holds f and nothing else, so inner was not copied into itself.
    QCOMPARE(TestFiles::entries(f.src("inner")), QList<QByteArray>{"f"});
    QCOMPARE(f.host.fileLines().size(), 1);
}

// MakePath takes the bits for the last folder, those for the folders made on the way, and a umask.
// It answers true only when it made the folder, so an existing one gives false, as does one that
// cannot be made.
void FolderWalkTest::makePathAndFolderPresent()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const mode_t umask = FileSystem::currentUmask();
    QVERIFY(MakePath(root + "/a/b/", {0750, 0700, umask}));
    QVERIFY(FolderPresent(root + "/a/b"));
    // The folder named gets its own bits, those above it the others; one that exists stays as it is.
    QVERIFY(!MakePath(root + "/a/b", {0777, 0777, umask}));
    // Here c alone is new. The 0777 meant for folders above it must not reach a and b, which the
    // loop below expects at 0700 and 0750.
    QVERIFY(MakePath(root + "/a/b/c", {0755, 0777, umask}));
    QVERIFY(FolderPresent(root + "/a/b/c/"));
    struct stat st {};
    for (const auto& [folder, mode] : {std::pair<const char*, mode_t>{"/a", 0700}, {"/a/b", 0750}, {"/a/b/c", 0755}}) {
        QCOMPARE(::stat((root + folder).constData(), &st), 0);
        // The mask drops the file type from st_mode and keeps the permission bits together with
        // the set-ID and sticky bits.
        QCOMPARE(st.st_mode & 07777, mode);
    }
    // Setting the bits again after a narrowing umask keeps the group of a shared (set-group-ID) parent.
    TestFiles::makeFolder(root + "/shared");
    QCOMPARE(::chmod((root + "/shared").constData(), 02775), 0);
    // A umask of 0777 would strip every bit of 0750. The folder must still end with 0750, plus the
    // 02000 inherited from its parent, which gives 02750.
    QVERIFY(MakePath(root + "/shared/mine", {0750, 0700, 0777}));
    QCOMPARE(::stat((root + "/shared/mine").constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(02750));
    // A part that is a file stops nothing, it just cannot be made; nothing is reported.
    TestFiles::writeFile(root + "/file");
    QVERIFY(!MakePath(root + "/file/x/y", {0777, 0777, umask}));
    QVERIFY(!FolderPresent(root + "/file/x"));
    // The root counts as not present although it exists, so false from FolderPresent does not
    // always mean that a folder is missing.
    QVERIFY(!FolderPresent("/"));
    QVERIFY(!FolderPresent("//"));
    QVERIFY(!MakePath("/", {0777, 0777, umask}));
}

void FolderWalkTest::targetFolderMadeBeforeListing()
{
    EngineFixture f;
    bool targetMadeFirst = false;
    f.host.onYield = [&](int yields) {
        // Only the first yield is looked at, since later the copying itself would have made the
        // folder. The flag starts false, so a run that never yields fails too.
        if (yields == 1)
            targetMadeFirst = FileSystem::folderExists(f.target);
    };
    TestFiles::writeFile(f.src("f"));
    f.run({});
    QVERIFY(targetMadeFirst);
}

void FolderWalkTest::nonUtf8NameCopied()
{
    EngineFixture f;
    // Neither byte forms valid UTF-8 here, so the name is kept as bytes throughout; a detour
    // through decoded text could lose it.
    const QByteArray name("caf\xe9-\xff.txt");
    TestFiles::writeFile(f.src(name), "latin-1 name");
    // A line feed in a name must not split its log line.
    TestFiles::writeFile(f.src("two\nlines"), "line feed");
    f.run({});
    QCOMPARE(TestFiles::readFile(f.dst(name)), QByteArray("latin-1 name"));
    QCOMPARE(TestFiles::readFile(f.dst("two\nlines")), QByteArray("line feed"));
    const QString source = QFile::decodeName(f.source);
    const QString target = QFile::decodeName(f.target);
    QStringList lines = f.host.fileLines();
    // The order is no concern of this test, so it is evened out before comparing.
    lines.sort();
    // Such bytes are logged as a backslash, a number sign and three octal digits: 0xE9 is 351,
    // 0xFF is 377 and the line feed is 012.
    QCOMPARE(lines, QStringList({source + "/caf\\#351-\\#377.txt  -->  " + target + "/caf\\#351-\\#377.txt",
                                 source + "/two\\#012lines  -->  " + target + "/two\\#012lines"}));
}

QTEST_GUILESS_MAIN(FolderWalkTest)
#include "tst_FolderWalk.moc"
