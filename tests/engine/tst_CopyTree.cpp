// Whole runs of the copy: where a cancel stops, the log's run header, the
// counts, and incremental runs by the archive bit.
#include "EngineFixture.h"
#include "engine/Preview.h"
#include "platform/AttributeCache.h"
#include "platform/FileAttributes.h"

#include <QLocale>
#include <QTest>

class CopyTreeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void cancelStopsAtNextEntry();
    void cancelStillMakesLaterFolders();
    void runHeader_data();
    void runHeader();
    void noHeaderWithoutCopiedFile();
    void countsMatchTheRun();
    void countsTellTheWhole_data();
    void countsTellTheWhole();
    void archiveClearingRuns();
    void archiveOnlyRunLeavesBits();
    void archiveRunsWithKeptAttributes();
};

void CopyTreeTest::cancelStopsAtNextEntry()
{
    EngineFixture f;
    for (const char* name : {"a", "b", "c"})
        TestFiles::writeFile(f.src(name));
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.dst("b"), "old");
    f.cancelOnceCopying();
    // With /S alone each copy is done before the walk goes on.
    CopyOptions options;
    options.SubDir = true;
    f.run(options);
    // b is neither probed nor asked about: the cancel is read before anything else.
    QCOMPARE(f.host.fileLines().size(), 1);
    QVERIFY(f.host.questions.isEmpty());
    QCOMPARE(TestFiles::readFile(f.dst("b")), QByteArray("old"));
    QVERIFY(!TestFiles::exists(f.dst("c")));
}

void CopyTreeTest::cancelStillMakesLaterFolders()
{
    EngineFixture f;
    for (const char* folder : {"a", "b", "b/bsub", "c", "c/csub", "c/csub/deep"})
        TestFiles::makeFolder(f.src(folder));
    for (const char* file : {"a/f1", "a/f2", "b/g", "c/csub/deep/h"})
        TestFiles::writeFile(f.src(file));
    f.cancelOnceCopying();
    CopyOptions options;
    options.SubDir = true;
    f.run(options);

    QCOMPARE(f.host.fileLines().size(), 1);
    QVERIFY(TestFiles::exists(f.dst("a/f1")));
    QVERIFY(!TestFiles::exists(f.dst("a/f2")));
    // Every later folder still gets its target folder; one whose file pass lists
    // a file returns there, so its subfolders are not visited...
    QVERIFY(TestFiles::exists(f.dst("b")));
    QVERIFY(!TestFiles::exists(f.dst("b/bsub")));
    // ...while one that lists no file goes on into its subfolders.
    QVERIFY(TestFiles::exists(f.dst("c/csub/deep")));
    QVERIFY(!TestFiles::exists(f.dst("c/csub/deep/h")));
}

void CopyTreeTest::runHeader_data()
{
    QTest::addColumn<QStringList>("logBefore");
    QTest::addColumn<QStringList>("expected");

    const QString header = QStringLiteral("Copying started: 12/14/2005 - 1:10:05 PM");
    QTest::newRow("empty log, no separator") << QStringList() << QStringList({header, "a", "s/b"});
    QTest::newRow("separator after earlier lines")
        << QStringList({"earlier"}) << QStringList({"earlier", "", header, "a", "s/b"});
}

void CopyTreeTest::runHeader()
{
    QFETCH(QStringList, logBefore);
    QFETCH(QStringList, expected);

    EngineFixture f;
    TestFiles::writeFile(f.src(".skipped-first"));
    TestFiles::writeFile(f.src("a"));
    TestFiles::makeFolder(f.src("s"));
    TestFiles::writeFile(f.src("s/b"));
    f.host.log = logBefore;
    CopyOptions options;
    options.SubDir = true;
    f.run(options);

    QStringList shortened;
    for (const QString& line : f.host.log)
        shortened.append(line.contains(QStringLiteral("  -->  "))
                             ? line.section(QStringLiteral("  -->  "), 0, 0).mid(f.source.size() + 1)
                             : line);
    QCOMPARE(shortened, expected);
}

void CopyTreeTest::noHeaderWithoutCopiedFile()
{
    EngineFixture f;
    TestFiles::writeFile(f.src(".hidden"));
    f.run({});
    QVERIFY(f.host.log.isEmpty());
}

void CopyTreeTest::countsMatchTheRun()
{
    EngineFixture f;
    TestFiles::writeFile(f.src("a"), "abc");
    TestFiles::writeFile(f.src("b"), "12345");
    TestFiles::writeFile(f.src(".hidden"), "h");
    TestFiles::makeFolder(f.src("sub"));
    TestFiles::writeFile(f.src("sub/c"), QByteArray(100000, 'c'));
    // A folder where b's copy should go makes its copy fail.
    TestFiles::makeFolder(f.target);
    TestFiles::makeFolder(f.dst("b"));
    f.counts.fileCopied(); // left from a run before
    f.counts.addBytes(7);

    CopyOptions options;
    options.SubDir = options.Recourse = true;
    f.run(options);

    const RunCounts::Snapshot counts = f.counts.snapshot();
    QCOMPARE(counts.filesCopied, quint64(2));
    QCOMPARE(counts.bytesCopied, quint64(100003));
    QCOMPARE(counts.failures, quint64(1));
    QCOMPARE(counts.entriesChecked, quint64(4)); // the skipped hidden file too
    QCOMPARE(counts.folder, f.src("sub/"));
}

void CopyTreeTest::countsTellTheWhole_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<bool>("bFails");
    QTest::newRow("copies on workers") << false << true;
    // A failure there would end its folder's call, leaving what the listing has after it.
    QTest::newRow("one after the other (SubDir alone)") << true << false;
}

// The first look finds the whole the source's tests let through; each file
// of it is then copied or passed (the target holds it, or its copy failed),
// and every copy handed over has ended.
void CopyTreeTest::countsTellTheWhole()
{
    QFETCH(bool, serial);
    QFETCH(bool, bFails);
    EngineFixture f;
    TestFiles::writeFile(f.src("a"), "abc");
    TestFiles::writeFile(f.src("b"), "12345");
    TestFiles::writeFile(f.src(".hidden"), "h");
    TestFiles::writeFile(f.src("same"), "same");
    TestFiles::makeFolder(f.src("sub"));
    TestFiles::writeFile(f.src("sub/c"), QByteArray(100000, 'c'));
    TestFiles::makeFolder(f.target);
    if (bFails)
        TestFiles::makeFolder(f.dst("b"));
    TestFiles::writeFile(f.dst("same"), "same");
    const QDateTime when = QDateTime::currentDateTimeUtc().addDays(-3);
    TestFiles::setModified(f.src("same"), when);
    TestFiles::setModified(f.dst("same"), when);

    CopyOptions options;
    options.SubDir = true;
    options.Recourse = !serial;
    options.OnlyChanged = true;
    f.run(options);

    const RunCounts::Snapshot counts = f.counts.snapshot();
    QVERIFY(counts.wholeKnown);
    QCOMPARE(counts.wholeFiles, quint64(4));
    QCOMPARE(counts.wholeBytes, quint64(3 + 5 + 4 + 100000));
    const quint64 failed = bFails ? 1 : 0;
    QCOMPARE(counts.filesCopied, 3 - failed);
    QCOMPARE(counts.filesPassed, 1 + failed);
    QCOMPARE(counts.bytesPassed, 4 + 5 * failed);
    QCOMPARE(counts.copiesStarted, quint64(3));
    QCOMPARE(counts.copiesEnded, quint64(3));
    QVERIFY(counts.largeFile.isEmpty());
}

void CopyTreeTest::archiveClearingRuns()
{
    EngineFixture f;
    TestFiles::writeFile(f.src("plain"));
    TestFiles::writeFile(f.src("stored"));
    QCOMPARE(::chmod(f.src("plain").constData(), 0444), 0);
    QVERIFY(FileAttributes::set(f.src("stored"), HiddenAttribute | SystemAttribute | ArchiveAttribute).ok());

    CopyOptions options;
    options.AttributeTurnOff = true;
    options.Hidden = true;
    options.OverCopy = true;
    options.ReadOnly = true;
    f.run(options);
    QCOMPARE(f.host.fileLines().size(), 2);
    // The bit is cleared, every other bit stays.
    QCOMPARE(FileAttributes::read(f.src("plain")).value(), int(ReadOnlyAttribute));
    QCOMPARE(FileAttributes::read(f.src("stored")).value(), HiddenAttribute | SystemAttribute);

    f.host.log.clear();
    f.run(options);
    QVERIFY(f.host.fileLines().isEmpty());

    // An edit on Linux sets the bit again by the changed modification time.
    TestFiles::writeFile(f.src("stored"), "edited");
    // Coarse file system clocks could give the edit the old time; make it plainly later.
    TestFiles::setModified(f.src("stored"), QDateTime::currentDateTime().addSecs(10));
    f.run(options);
    QCOMPARE(f.host.fileLines(),
             QStringList{QFile::decodeName(f.src("stored")) + "  -->  " + QFile::decodeName(f.dst("stored"))});
    QCOMPARE(TestFiles::readFile(f.dst("stored")), QByteArray("edited"));
}

void CopyTreeTest::archiveOnlyRunLeavesBits()
{
    EngineFixture f;
    TestFiles::writeFile(f.src("f"));
    CopyOptions options;
    options.AttributeDont = true;
    options.OverCopy = true;
    for (int run = 0; run < 2; ++run) {
        f.host.log.clear();
        f.run(options);
        QCOMPARE(f.host.fileLines().size(), 1);
        QCOMPARE(FileAttributes::read(f.src("f")).value(), int(ArchiveAttribute));
    }
}

// Runs that keep the attributes they read for the next one copy what runs
// that read them all would: every change since is seen, the preview's too.
void CopyTreeTest::archiveRunsWithKeptAttributes()
{
    EngineFixture f;
    TestFiles::makeFolder(f.src("sub"));
    for (const char* name : {"same", "edited", "marked", "shown", "sub/same", "sub/edited"})
        TestFiles::writeFile(f.src(name));
    QVERIFY(FileAttributes::set(f.src("shown"), HiddenAttribute | ArchiveAttribute).ok());
    CopyOptions options;
    options.FromPath = QFile::decodeName(f.source);
    options.ToPath = QFile::decodeName(f.target);
    options.AttributeTurnOff = true;
    options.OverCopy = true;
    options.SubDir = options.Recourse = true;
    options.attributeCacheFolder = QFile::decodeName(f.root + "/cache");
    f.run(options);
    QCOMPARE(f.host.fileLines().size(), 5); // not the hidden one
    // Only what changed a second or more before a run is kept for the next.
    QTest::qSleep(1100);
    f.host.log.clear();
    f.run(options);
    QVERIFY(f.host.fileLines().isEmpty());
    QCOMPARE(AttributeCache::load(options.attributeCacheFolder, f.source + '/', true)->keptFiles(),
             size_t(7)); // the files and sub

    TestFiles::writeFile(f.src("edited"), "edited");
    TestFiles::writeFile(f.src("sub/edited"), "edited");
    QVERIFY(FileAttributes::set(f.src("marked"), ArchiveAttribute).ok());
    QVERIFY(FileAttributes::set(f.src("shown"), ArchiveAttribute).ok());
    QStringList changed;
    QList<QByteArray> changedTargets;
    for (const char* name : {"edited", "marked", "shown", "sub/edited"}) {
        changed << QFile::decodeName(f.src(name)) + "  -->  " + QFile::decodeName(f.dst(name));
        changedTargets << f.dst(name);
    }
    QList<QByteArray> previewed;
    for (const Preview::File& file : Preview::of(options.FromPath, options.ToPath, options).files)
        previewed << file.target;
    QCOMPARE(previewed, changedTargets);
    f.host.log.clear();
    f.run(options);
    QCOMPARE(f.host.fileLines(), changed);
}

QTEST_GUILESS_MAIN(CopyTreeTest)
#include "tst_CopyTree.moc"
