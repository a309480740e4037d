// What copies running side by side must not change: the log in walk order,
// cancel, failures, /M and /K, and the overwrite question.
#include "EngineFixture.h"
#include "engine/EngineTuning.h"
#include "log/LogLine.h"
#include "platform/FileAttributes.h"
#include "platform/TemporaryFile.h"
#include "support/CopiedHook.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

QString fileLine(const QByteArray& source, const QByteArray& target)
{
    return QFile::decodeName(source) + QStringLiteral("  -->  ") + QFile::decodeName(target);
}

// A file of size bytes whose content tells it from every other.
void writeLarge(const QByteArray& path, qsizetype size)
{
    QByteArray content(size, '\0');
    for (qsizetype i = 0; i < size; i += 4096)
        content[i] = char(qHash(path) + i / 4096);
    TestFiles::writeFile(path, content);
}

bool holdsTemporaryFile(const QByteArray& folder)
{
    const QList<QByteArray> names = TestFiles::entries(folder);
    return std::any_of(names.begin(), names.end(),
                       [](const QByteArray& name) { return TemporaryFile::isTemporaryName(name); });
}

// With /V the copies go through the verified batches and their own thread.
void addVerifyRows()
{
    QTest::addColumn<bool>("verify");
    QTest::newRow("copied") << false;
    QTest::newRow("verified, in batches") << true;
}

} // namespace

class OverlappedCopiesTest : public QObject {
    Q_OBJECT

private slots:
    // The log shows the system's error texts in the user's language; these checks read them in English.
    void initTestCase() { std::setlocale(LC_MESSAGES, "C"); }
    void logInWalkOrder_data();
    void logInWalkOrder();
    void cancelLetsCopiesInFlightFinish();
    void cancelLogsWhatWasDoneBeforeIt_data();
    void cancelLogsWhatWasDoneBeforeIt();
    void cancelStopsALargeCopy();
    void manyLinksBesideAVerifiedFile_data();
    void manyLinksBesideAVerifiedFile();
    void failureInTheMiddle_data();
    void failureInTheMiddle();
    void archiveAndReadOnlyOnlyAfterSuccess();
    void questionsInWalkOrder();
    void sameFileTwice_data();
    void sameFileTwice();
    void sameFileInALaterFolder_data();
    void sameFileInALaterFolder();
};

void OverlappedCopiesTest::logInWalkOrder_data()
{
    addVerifyRows();
}

void OverlappedCopiesTest::logInWalkOrder()
{
    // Large files early in each folder finish after the small ones after them,
    // whose lines must still wait for theirs.
    QFETCH(bool, verify);
    EngineFixture f;
    QStringList expected;
    for (const char* folder : {"", "sub/", "sub/deep/"}) {
        if (*folder)
            TestFiles::makeFolder(f.src(folder));
        for (int i = 0; i < 60; ++i) {
            const QByteArray name = folder + QByteArray("f") + QByteArray::number(i).rightJustified(3, '0');
            if (i % 25 == 1)
                writeLarge(f.src(name), 8 << 20);
            else
                TestFiles::writeFile(f.src(name), name);
            expected.append(fileLine(f.src(name), f.dst(name)));
        }
    }
    CopyOptions options;
    options.Recourse = true;
    options.Verify = verify;
    f.run(options);

    QCOMPARE(f.failures(), 0);
    QVERIFY(f.host.log.first().startsWith(QStringLiteral("Copying started: ")));
    QCOMPARE(f.host.log.size(), expected.size() + 1);
    QCOMPARE(f.host.fileLines(), expected);
    for (const QString& line : expected) {
        const QByteArray source = QFile::encodeName(line.section(QStringLiteral("  -->  "), 0, 0));
        const QByteArray target = QFile::encodeName(line.section(QStringLiteral("  -->  "), 1));
        QVERIFY2(TestFiles::readFile(source) == TestFiles::readFile(target), target.constData());
    }
}

void OverlappedCopiesTest::cancelLetsCopiesInFlightFinish()
{
    EngineFixture f;
    for (int i = 0; i < 8; ++i)
        writeLarge(f.src("big" + QByteArray::number(i)), 4 << 20);
    // Each copy waits, between its content and its end, until the cancel is
    // given, and the cancel waits until every copy begun has come there: so
    // those are surely in flight when it comes.
    std::mutex mutex;
    QList<QByteArray> held;
    qsizetype heldAtCancel = 0;
    std::atomic<bool> cancelled = false;
    CopiedHook hold([&](const QByteArray& source) {
        {
            const std::lock_guard lock(mutex);
            held.append(source);
        }
        while (!cancelled)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    f.host.onYield = [&](int) {
        if (cancelled || !f.host.stageHistory.contains(CopyHost::Stage::Copying))
            return;
        // Every copy given has a place in the log that waits for its line.
        for (;; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
            const size_t given = f.log->waiting();
            const std::lock_guard lock(mutex);
            if (held.size() > 0 && size_t(held.size()) == given)
                break;
        }
        heldAtCancel = held.size();
        f.cancel();
        cancelled = true;
    };
    CopyOptions options;
    options.Recourse = true;
    f.run(options);

    // The copies in flight finished whole and were logged; none began after the cancel.
    QCOMPARE(held.size(), heldAtCancel);
    std::sort(held.begin(), held.end());
    QStringList lines;
    QList<QByteArray> names;
    for (const QByteArray& source : held) {
        const QByteArray name = source.mid(source.lastIndexOf('/') + 1);
        lines.append(fileLine(f.src(name), f.dst(name)));
        names.append(name);
        QVERIFY(TestFiles::readFile(f.src(name)) == TestFiles::readFile(f.dst(name)));
    }
    QCOMPARE(f.host.fileLines(), lines);
    QCOMPARE(TestFiles::entries(f.target), names);
    QVERIFY(!holdsTemporaryFile(f.target));
}

void OverlappedCopiesTest::cancelLogsWhatWasDoneBeforeIt_data()
{
    QTest::addColumn<bool>("recourse");
    QTest::addColumn<int>("workers");
    QTest::newRow("/S alone: the walk copies") << false << 1;
    QTest::newRow("/E: the walk and a worker copy") << true << 1;
    QTest::newRow("/E: the walk and three workers copy") << true << 3;
}

void OverlappedCopiesTest::cancelLogsWhatWasDoneBeforeIt()
{
    // One large copy is held in flight. With /E the walk copies small files
    // after it meanwhile, whose lines wait for its line, and the cancel comes
    // between two entries; with /S alone it comes during the held copy.
    QFETCH(bool, recourse);
    QFETCH(int, workers);
    EngineFixture f{size_t(workers)};
    for (int i = 0; i < 5; ++i)
        TestFiles::writeFile(f.src("a" + QByteArray::number(i)), "top");
    TestFiles::makeFolder(f.src("sub"));
    writeLarge(f.src("sub/b-held"), 2 << 20);
    QList<QByteArray> smallFiles;
    for (int i = 0; i < 60; ++i) {
        const QByteArray name = "sub/c" + QByteArray::number(i).rightJustified(2, '0');
        TestFiles::writeFile(f.src(name), name);
        smallFiles.append(name);
    }
    writeLarge(f.src("sub/d-large"), 2 << 20);

    const std::thread::id walkThread = std::this_thread::get_id();
    std::atomic<int> done = 0;
    std::atomic<bool> holding = false;
    std::atomic<bool> cancelled = false;
    CopiedHook hold([&](const QByteArray& source) {
        if (!source.endsWith("/b-held")) {
            ++done;
            return;
        }
        holding = true;
        if (std::this_thread::get_id() == walkThread) {
            f.cancel();
            cancelled = true;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!cancelled && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    f.host.onYield = [&](int) {
        if (cancelled || done < 20)
            return;
        // The cancel comes while the held copy is in flight.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!holding && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        f.cancel();
        cancelled = true;
    };
    CopyOptions options;
    options.SubDir = true;
    options.Recourse = recourse;
    f.run(options);
    QVERIFY(cancelled);

    const qsizetype cancelAt = std::find_if(f.host.log.begin(), f.host.log.end(),
                                            [](const QString& line) { return LogLine::isRunEnd(line); }) -
                               f.host.log.begin();
    QVERIFY(cancelAt < f.host.log.size());
    // With more workers, copies done out of the walk's order may log after the cancel.
    if (recourse && workers == 1)
        QVERIFY2(cancelAt >= 1 + 20, qPrintable(f.host.log.join(u'\n')));
    // The log is a true account: the files with a line are a prefix of the
    // walk's order, each with one line, and a file is in the target, whole,
    // exactly when its line says it was copied.
    QList<QByteArray> walkOrder;
    for (int i = 0; i < 5; ++i)
        walkOrder.append("a" + QByteArray::number(i));
    walkOrder.append("sub/b-held");
    walkOrder.append(smallFiles);
    walkOrder.append("sub/d-large");
    bool prefixEnded = false;
    for (const QByteArray& name : std::as_const(walkOrder)) {
        const qsizetype copiedLines = f.host.log.count(fileLine(f.src(name), f.dst(name)));
        const qsizetype notCopiedLines = f.host.log.count(LogLine::notCopied(f.src(name)));
        QVERIFY2(copiedLines + notCopiedLines <= 1, name.constData());
        QCOMPARE(TestFiles::exists(f.dst(name)), copiedLines == 1);
        if (copiedLines == 1 && name != "sub/d-large")
            QVERIFY(TestFiles::readFile(f.dst(name)) == TestFiles::readFile(f.src(name)));
        if (copiedLines + notCopiedLines == 0)
            prefixEnded = true;
        else
            QVERIFY2(!prefixEnded, name.constData());
    }
    // The held copy was in flight: it finished after the cancel line.
    QVERIFY(f.host.log.indexOf(fileLine(f.src("sub/b-held"), f.dst("sub/b-held"))) > cancelAt);
    QVERIFY(!TestFiles::exists(f.dst("sub/d-large")));
    QVERIFY(!holdsTemporaryFile(f.dst("sub")));
}

void OverlappedCopiesTest::cancelStopsALargeCopy()
{
    // The cancel comes after the first chunk of a copy three chunks long.
    EngineFixture f;
    writeLarge(f.src("big"), EngineTuning::CopyChunkBytes * 2 + 4096);
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.dst("big"), "old");
    quint64 countedAtCancel = 0;
    ChunkHook chunk([&](const QByteArray&) {
        if (countedAtCancel == 0) {
            countedAtCancel = f.counts.snapshot().bytesCopied;
            f.cancel();
        }
    });
    CopyOptions options;
    options.Recourse = options.OverCopy = true;
    f.run(options);

    // The bytes were counted as they were copied, and taken back when the copy stopped.
    QVERIFY(countedAtCancel > 0 && countedAtCancel <= quint64(EngineTuning::CopyChunkBytes));
    QCOMPARE(f.counts.snapshot().bytesCopied, quint64(0));
    QCOMPARE(TestFiles::readFile(f.dst("big")), QByteArray("old"));
    QVERIFY(!holdsTemporaryFile(f.target));
    QVERIFY(f.host.fileLines().isEmpty());
    QCOMPARE(f.failures(), 0);
    // The header (a copy was in flight), the cancel line, and the stopped copy named.
    QCOMPARE(f.host.log.size(), 3);
    QVERIFY(LogLine::isRunEnd(f.host.log.at(1)));
    QCOMPARE(f.host.log.last(), LogLine::notCopied(f.src("big")));
}

void OverlappedCopiesTest::manyLinksBesideAVerifiedFile_data()
{
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("stopAfter");
    // With /V the file waits in the batch being filled, its line ahead of the
    // links' lines; more links than the lines that may wait must not make the
    // walk wait for the batch it alone can hand over.
    const int many = int(EngineTuning::MaxPendingCopies) + 1;
    QTest::newRow("fewer links than the lines that may wait") << many - 2 << 0;
    QTest::newRow("more links than the lines that may wait") << many << 0;
    QTest::newRow("more links, and a stop among them") << many << many - 100;
}

void OverlappedCopiesTest::manyLinksBesideAVerifiedFile()
{
    QFETCH(int, links);
    QFETCH(int, stopAfter);
    EngineFixture f;
    TestFiles::writeFile(f.src("a-file"), "content");
    TestFiles::makeFolder(f.src("links"));
    for (int i = 0; i < links; ++i) {
        const QByteArray name = f.src("links/l" + QByteArray::number(i).rightJustified(4, '0'));
        QVERIFY(::symlink("../a-file", name.constData()) == 0);
    }
    f.host.onYield = [&](int yields) {
        if (stopAfter > 0 && yields == stopAfter)
            f.cancel();
    };
    CopyOptions options;
    options.Recourse = options.OverCopy = options.CopyLinks = options.Verify = true;
    f.run(options);

    QCOMPARE(f.failures(), 0);
    const bool fileCopied = f.host.log.contains(fileLine(f.src("a-file"), f.dst("a-file")));
    QCOMPARE(TestFiles::exists(f.dst("a-file")), fileCopied);
    const qsizetype linkLines = f.host.fileLines().size() - (fileCopied ? 1 : 0);
    if (stopAfter == 0) {
        QVERIFY(fileCopied);
        QCOMPARE(linkLines, qsizetype(links));
        return;
    }
    // The stop left the verified file named, and the links with a line are
    // those before it (the copies in flight log after the cancel line, as each ends).
    QVERIFY(fileCopied || f.host.log.contains(LogLine::notCopied(f.src("a-file"))));
    QVERIFY2(linkLines > 0 && linkLines < links, qPrintable(QString::number(linkLines)));
    QStringList lines = f.host.fileLines();
    lines.removeAll(fileLine(f.src("a-file"), f.dst("a-file")));
    lines.sort();
    for (qsizetype i = 0; i < linkLines; ++i) {
        const QByteArray name = "links/l" + QByteArray::number(i).rightJustified(4, '0');
        QCOMPARE(lines.at(i), fileLine(f.src(name), f.dst(name)));
    }
}

void OverlappedCopiesTest::failureInTheMiddle_data()
{
    QTest::addColumn<bool>("subDir");
    QTest::addColumn<bool>("recourse");
    QTest::addColumn<QStringList>("log");

    // f05 fails (a folder holds its target's place); its line stands where it
    // was reached, among the lines of the copies around it.
    QStringList all;
    for (int i = 0; i < 10; ++i)
        all.append(i == 5 ? QStringLiteral("!f05") : QStringLiteral("f0%1").arg(i));
    QStringList withSub = all;
    withSub.append(QStringLiteral("sub/g"));
    QTest::newRow("top folder only passes over") << false << false << all;
    // /S alone ends the folder's call at the failure: its subfolder is not
    // handled, and a line (a failure of its own) says so.
    QTest::newRow("/S ends the call") << true << false << all.mid(0, 6) + QStringList{QStringLiteral("#")};
    QTest::newRow("/E passes over") << false << true << withSub;
    QTest::newRow("/S /E passes over") << true << true << withSub;
}

void OverlappedCopiesTest::failureInTheMiddle()
{
    QFETCH(bool, subDir);
    QFETCH(bool, recourse);
    QFETCH(QStringList, log);

    EngineFixture f;
    for (int i = 0; i < 10; ++i)
        writeLarge(f.src("f0" + QByteArray::number(i)), i % 3 == 0 ? 2 << 20 : 100);
    TestFiles::makeFolder(f.src("sub"));
    TestFiles::writeFile(f.src("sub/g"));
    TestFiles::makeFolder(f.target);
    TestFiles::makeFolder(f.dst("f05"));

    CopyOptions options;
    options.SubDir = subDir;
    options.Recourse = recourse;
    f.run(options);

    QStringList expected;
    for (const QString& name : log) {
        if (name == u'#') {
            expected.append(QStringLiteral("Folder not finished: %1/ (a copy failed, so the rest of it and its "
                                           "subfolders were not copied)")
                                .arg(QFile::decodeName(f.source)));
            continue;
        }
        const bool failed = name.startsWith(u'!');
        const QByteArray relative = QFile::encodeName(failed ? name.mid(1) : name);
        const QString line = fileLine(f.src(relative), f.dst(relative));
        expected.append(failed ? QStringLiteral("Copy failed: ") + line + QStringLiteral(" (Is a directory)") : line);
    }
    QCOMPARE(f.host.log.mid(1), expected);
    QCOMPARE(f.failures(), log.contains(QStringLiteral("#")) ? 2 : 1);
}

void OverlappedCopiesTest::archiveAndReadOnlyOnlyAfterSuccess()
{
    // b and rb fail (a folder holds their target's place), c fails as it
    // changes while it is copied; each keeps its archive bit, and rb's target
    // place is not made read-only.
    EngineFixture f;
    for (const char* name : {"a", "b", "c", "d", "ra", "rb"})
        writeLarge(f.src(name), 1 << 20);
    for (const char* name : {"ra", "rb"})
        QVERIFY(::chmod(f.src(name).constData(), 0444) == 0);
    TestFiles::makeFolder(f.target);
    for (const char* name : {"b", "rb"})
        TestFiles::makeFolder(f.dst(name));
    CopiedHook edit([&](const QByteArray& source) {
        if (source == f.src("c"))
            TestFiles::setModified(source, QDateTime::currentDateTime().addDays(-3));
    });

    CopyOptions options;
    options.AttributeTurnOff = true;
    options.SlashK = true;
    options.OverCopy = true;
    f.run(options);

    QCOMPARE(f.failures(), 3);
    for (const char* name : {"a", "d"}) {
        QVERIFY2(!(FileAttributes::read(f.src(name)).value() & ArchiveAttribute), name);
        QVERIFY2(!(FileAttributes::read(f.dst(name)).value() & ReadOnlyAttribute), name);
    }
    for (const char* name : {"b", "c", "rb"})
        QVERIFY2(FileAttributes::read(f.src(name)).value() & ArchiveAttribute, name);
    QVERIFY(FileAttributes::read(f.dst("ra")).value() & ReadOnlyAttribute);
    QVERIFY(!(FileAttributes::read(f.dst("rb")).value() & ReadOnlyAttribute));
    QVERIFY(!TestFiles::exists(f.dst("c")));
}

void OverlappedCopiesTest::questionsInWalkOrder()
{
    EngineFixture f;
    TestFiles::makeFolder(f.target);
    QStringList expectedQuestions;
    QStringList expectedLines;
    for (int i = 0; i < 40; ++i) {
        const QByteArray name = "f" + QByteArray::number(i).rightJustified(2, '0');
        writeLarge(f.src(name), i % 7 == 0 ? 2 << 20 : 64);
        const bool existing = i % 3 == 0;
        const bool yes = i % 2 == 0;
        if (existing) {
            TestFiles::writeFile(f.dst(name), "old");
            f.host.answers.append(yes ? OverwriteAnswer::Yes : OverwriteAnswer::No);
            expectedQuestions.append(QStringLiteral("The file %1 already exists. Do you wish to overwrite it?")
                                         .arg(QFile::decodeName(f.dst(name))));
        }
        if (!existing || yes)
            expectedLines.append(fileLine(f.src(name), f.dst(name)));
    }
    f.run({});

    QCOMPARE(f.host.questions, expectedQuestions);
    QCOMPARE(f.host.fileLines(), expectedLines);
    for (int i = 0; i < 40; i += 3) {
        const QByteArray name = "f" + QByteArray::number(i).rightJustified(2, '0');
        QCOMPARE(TestFiles::readFile(f.dst(name)) == "old", i % 2 != 0);
    }
}

void OverlappedCopiesTest::sameFileTwice_data()
{
    addVerifyRows();
}

void OverlappedCopiesTest::sameFileTwice()
{
    // A hard link is the same file: with /M the second copy must not see the
    // first one's clearing of the archive bit as a change of its source.
    QFETCH(bool, verify);
    EngineFixture f;
    writeLarge(f.src("a"), 4 << 20);
    for (const char* name : {"b", "c", "d", "e"})
        QVERIFY(::link(f.src("a").constData(), f.src(name).constData()) == 0);
    CopyOptions options;
    options.AttributeTurnOff = true;
    options.Verify = verify;
    f.run(options);
    QCOMPARE(f.host.log.filter(QStringLiteral("Copy failed: ")), QStringList());
    QCOMPARE(f.host.fileLines().size(), 5);
}

void OverlappedCopiesTest::sameFileInALaterFolder_data()
{
    QTest::addColumn<bool>("symbolic");
    QTest::newRow("hard link") << false;
    QTest::newRow("symbolic link") << true;
}

void OverlappedCopiesTest::sameFileInALaterFolder()
{
    // With /M the subfolder is read after the first copy cleared the bit: the
    // file is copied under its name there all the same, as the run found it archived.
    QFETCH(bool, symbolic);
    EngineFixture f;
    writeLarge(f.src("a"), 1 << 20);
    TestFiles::makeFolder(f.src("sub"));
    QVERIFY((symbolic ? ::symlink("../a", f.src("sub/b").constData())
                      : ::link(f.src("a").constData(), f.src("sub/b").constData())) == 0);
    // The copy of a is still in flight when the walk reaches the subfolder.
    CopiedHook slow([](const QByteArray&) { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    CopyOptions options;
    options.Recourse = true;
    options.AttributeTurnOff = true;
    f.run(options);
    QCOMPARE(f.host.fileLines(),
             QStringList({fileLine(f.src("a"), f.dst("a")), fileLine(f.src("sub/b"), f.dst("sub/b"))}));
    QCOMPARE(TestFiles::readFile(f.dst("sub/b")), TestFiles::readFile(f.src("a")));
    // The next run finds every name cleared.
    f.host.log.clear();
    f.run(options);
    QCOMPARE(f.host.fileLines(), QStringList());
}

QTEST_GUILESS_MAIN(OverlappedCopiesTest)
#include "tst_OverlappedCopies.moc"
