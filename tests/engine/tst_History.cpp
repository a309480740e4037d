// /J: the targets a run replaces, moved into the target's history folder.
#include "EngineFixture.h"
#include "SwitchOptions.h"
#include "engine/EngineTuning.h"
#include "engine/History.h"
#include "log/LogLine.h"
#include "log/LogPathText.h"
#include "support/CopiedHook.h"
#include "support/TestFiles.h"

#include <QTest>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using TestFiles::plant;
using TestFiles::Tree;
using TestFiles::treeOf;

class HistoryTest : public QObject {
    Q_OBJECT

private slots:
    void runs_data();
    void runs();
    void failedCopyLeavesTheOld_data();
    void failedCopyLeavesTheOld();
    void keptAsASecondName();
    void folderName();
    void pruning_data();
    void pruning();
    void pruningAsAUser();
};

void HistoryTest::runs_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<Tree>("target");
    // The whole target afterwards, the run's history folder as "H/".
    QTest::addColumn<Tree>("after");
    // The "Kept in history:" lines, by the kept file's path in the history folder, in order.
    QTest::addColumn<QByteArrayList>("kept");
    QTest::addColumn<int>("failures");

    // The target lacks sub/c.txt, so a run from the source replaces two files and adds one. Only
    // the two can end up in the history.
    const Tree old{{"a.txt", "old a"}, {"sub/", {}}, {"sub/b.txt", "old b"}};
    const Tree fresh{{"a.txt", "new a"}, {"sub/", {}}, {"sub/b.txt", "new b"}, {"sub/c.txt", "new c"}};
    // The rows are built before a fixture exists, so they ask a clock of their own. It must show
    // the same time as the fixture's clock, or the expected folder name would differ from the one
    // the run makes.
    const QByteArray h = History::FolderName + '/' + History::runFolderName(FakeClock().now()) + '/';
    Tree kept = fresh;
    kept.insert({{History::FolderName + '/', {}},
                 {h, {}},
                 {h + "a.txt", "old a"},
                 {h + "sub/", {}},
                 {h + "sub/b.txt", "old b"}});

    QTest::newRow("/Y without history replaces") << "S Y" << old << fresh << QByteArrayList{} << 0;
    QTest::newRow("/Y with history keeps the old under its path")
        << "S Y J" << old << kept << QByteArrayList{"a.txt", "sub/b.txt"} << 0;
    // The history folder is made on demand: with nothing replaced, the target must not hold even
    // an empty one.
    QTest::newRow("new files make no history folder") << "S Y J" << Tree{} << fresh << QByteArrayList{} << 0;

    // An earlier run's history is neither copied into nor copied, with /H and /M too.
    Tree earlier{{History::FolderName + '/', {}},
                 {History::FolderName + "/x/", {}},
                 {History::FolderName + "/x/a.txt", "older a"}};
    Tree withEarlier = old;
    withEarlier.insert(earlier);
    Tree keptWithEarlier = kept;
    keptWithEarlier.insert(earlier);
    QTest::newRow("an earlier history is left alone")
        << "S E H M Y J" << withEarlier << keptWithEarlier << QByteArrayList{"a.txt", "sub/b.txt"} << 0;

    // The history folder cannot be made: nothing is replaced, each is a failure.
    Tree blocked = old;
    // A plain file takes the name that the history folder needs. The run then fails for a.txt and
    // sub/b.txt, whose old content stays, while sub/c.txt replaces nothing and is still copied.
    blocked.insert(History::FolderName, "a file");
    Tree blockedAfter = blocked;
    blockedAfter.insert("sub/c.txt", "new c");
    QTest::newRow("no history folder, no replacing") << "S Y J" << blocked << blockedAfter << QByteArrayList{} << 2;

    // A folder where the file would be fails as without /J and is not moved.
    Tree folderInWay{{"a.txt/", {}}};
    Tree folderAfter = fresh;
    // With its slash the folder has a different key from the file, so the file's entry has to be
    // taken out before the folder's is added.
    folderAfter.remove("a.txt");
    folderAfter.insert("a.txt/", {});
    QTest::newRow("a folder in the way stays") << "S E Y J" << folderInWay << folderAfter << QByteArrayList{} << 1;
}

void HistoryTest::runs()
{
    QFETCH(QString, switches);
    QFETCH(Tree, target);
    QFETCH(Tree, after);
    QFETCH(QByteArrayList, kept);
    QFETCH(int, failures);
    EngineFixture f;
    TestFiles::removeTree(f.source);
    plant(f.source, {{"a.txt", "new a"}, {"sub/", {}}, {"sub/b.txt", "new b"}, {"sub/c.txt", "new c"}});
    // A source's own history folder is not copied either.
    TestFiles::makeFolder(f.src(History::FolderName));
    TestFiles::writeFile(f.src(History::FolderName + "/x"), "not copied");
    plant(f.target, target);
    // The source now holds a history folder of its own, so an exact match of the target tree below
    // also shows that it was not brought over.
    f.run(optionsFrom(switches, {}));

    const QByteArray h = History::FolderName + '/' + History::runFolderName(f.clock.now()) + '/';
    QCOMPARE(treeOf(f.target), after);
    QCOMPARE(f.failures(), failures);
    // Each kept file told once, before its copy's line.
    QStringList expected;
    // Builds the lines in pairs, first the keeping and then the copy that replaces the file, so
    // the comparison checks the order as well as the text.
    for (const QByteArray& path : kept) {
        expected.append(QStringLiteral("Kept in history: ") + LogLine::pathText(f.dst(h + path)));
        expected.append(LogLine::pathText(f.src(path)) + QStringLiteral("  -->  ") + LogLine::pathText(f.dst(path)));
    }
    // Picks from the log the keeping lines and the successful copies of kept files. Copies of new
    // files such as sub/c.txt have no keeping line and are left out, and a row that keeps nothing
    // expects an empty list.
    QStringList told;
    for (const QString& line : f.host.log) {
        if (line.startsWith(QStringLiteral("Kept in history: ")) ||
            (line.contains(QStringLiteral("  -->  ")) && !LogLine::isFailure(line) &&
             std::any_of(kept.cbegin(), kept.cend(), [&](const QByteArray& path) {
                 return line.startsWith(LogLine::pathText(f.src(path)) + QStringLiteral("  -->  "));
             })))
            told.append(line);
    }
    QCOMPARE(told, expected);
    for (const QString& line : f.host.log) {
        // Two failures occur only in the row with the blocked history folder. The row with a
        // folder in the way has one failure for another reason, so its text is not held to this
        // wording.
        if (LogLine::isFailure(line) && failures == 2)
            QVERIFY2(line.contains(QStringLiteral("cannot be kept in history")), qPrintable(line));
    }
}

void HistoryTest::failedCopyLeavesTheOld_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("fault");
    for (const char* switches : {"Y J", "S Y J", "S E Y J V"}) {
        for (const char* fault : {"source edited", "cancelled", "copy rotted"}) {
            if (QByteArray(fault) == "copy rotted" && !QByteArray(switches).contains('V'))
                continue;
            QTest::addRow("%s, %s", switches, fault) << switches << fault;
        }
    }
}

void HistoryTest::failedCopyLeavesTheOld()
{
    // The old target leaves its place only once the new copy is whole: a copy
    // that fails or is stopped leaves it there, and nothing in the history.
    QFETCH(QString, switches);
    QFETCH(QString, fault);
    EngineFixture f;
    const bool cancelled = fault == QLatin1String("cancelled");
    // A cancel takes between two chunks of a copy: more than one of them.
    TestFiles::writeFile(f.src("doc.txt"), QByteArray(cancelled ? EngineTuning::CopyChunkBytes + 1 : 1000, 'n'));
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.dst("doc.txt"), "old and good");
    SingleFileCopy::Hooks hooks;
    if (fault == QLatin1String("source edited"))
        hooks.copied = [](const QByteArray& source) { TestFiles::writeFile(source, "edited meanwhile"); };
    else if (cancelled)
        hooks.chunk = [&f](const QByteArray&) { f.cancel(); };
    else
        hooks.written = [](const QByteArray&, int copyFd) { QCOMPARE(::pwrite(copyFd, "X", 1, 10), ssize_t(1)); };
    {
        const SingleFileCopy::ScopedHooks scoped(std::move(hooks));
        f.run(optionsFrom(switches, {}));
    }
    QCOMPARE(TestFiles::readFile(f.dst("doc.txt")), QByteArray("old and good"));
    // With /S alone the failure also ends the folder, which is told as one more.
    const bool serial = switches.contains(QLatin1Char('S')) && !switches.contains(QLatin1Char('E'));
    QCOMPARE(f.failures(), cancelled ? 0 : serial ? 2 : 1);
    QVERIFY(f.host.log.filter(QStringLiteral("Kept in history")).isEmpty());
    const QByteArray runFolder = f.dst(History::FolderName + '/' + History::runFolderName(f.clock.now()));
    QVERIFY(!TestFiles::exists(runFolder + "/doc.txt"));
    QCOMPARE(TestFiles::entries(f.target),
             QList<QByteArray>{"doc.txt"} +
                 (TestFiles::exists(runFolder) ? QList<QByteArray>{History::FolderName} : QList<QByteArray>{}));
}

void HistoryTest::keptAsASecondName()
{
    // Where the disk takes hard links, a file about to be replaced keeps its
    // place until its copy replaces it: a run killed between the two loses no name.
    EngineFixture f;
    plant(f.target, {{"sub/", {}}, {"sub/a.txt", "old"}});
    const OpenFolder folder = OpenFolder::byPath(f.dst("sub/"));
    const QByteArray path = f.dst("sub/a.txt");
    History history(f.target + '/', f.clock.now());
    const Result<QByteArray> kept = history.keepIfThere(FileAt{folder, path});
    QVERIFY(kept.ok());
    QCOMPARE(kept.value(), history.runFolder() + "sub/a.txt");
    struct stat there {};
    struct stat inHistory {};
    QCOMPARE(::stat(path.constData(), &there), 0);
    QCOMPARE(::stat(kept.value().constData(), &inHistory), 0);
    QCOMPARE(there.st_ino, inHistory.st_ino);
    // A copy that then fails to take the place leaves no second name behind.
    history.putBack(kept.value(), FileAt{folder, path});
    QVERIFY(!TestFiles::exists(kept.value()));
    QCOMPARE(TestFiles::readFile(path), QByteArray("old"));
    // Nothing there, nothing kept.
    QCOMPARE(history.keepIfThere(FileAt{folder, f.dst("sub/b.txt")}).value(), QByteArray());
}

void HistoryTest::folderName()
{
    // Two runs of the same second share a folder; a second file of a path there gets a number.
    EngineFixture f;
    TestFiles::writeFile(f.src("a.txt"), "new a");
    TestFiles::makeFolder(f.target);
    const CopyOptions options = optionsFrom(QStringLiteral("Y J"), {});
    for (const char* content : {"first", "second"}) {
        TestFiles::writeFile(f.dst("a.txt"), content);
        f.run(options);
        QCOMPARE(f.failures(), 0);
    }
    const QByteArray h = f.dst(History::FolderName + '/' + History::runFolderName(f.clock.now()) + '/');
    const QDateTime start(QDate(2026, 1, 2), QTime(3, 4, 5));
    QVERIFY(History::runFolderName(start).startsWith("2026-01-02 03.04.05 "));
    QCOMPARE(History::runStartOf(History::runFolderName(start)), start);
    QCOMPARE(History::runStartOf("2026-01-02 03.04.05 -1130"),
             QDateTime(QDate(2026, 1, 2), QTime(14, 34, 5), QTimeZone::utc()));
    QCOMPARE(TestFiles::readFile(h + "a.txt"), "first");
    QCOMPARE(TestFiles::readFile(h + "a.txt.2"), "second");
    QCOMPARE(TestFiles::readFile(f.dst("a.txt")), "new a");
}

void HistoryTest::pruning_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<int>("days");
    // The history's entries left, and those pruned in the order told.
    QTest::addColumn<QByteArrayList>("left");
    QTest::addColumn<QByteArrayList>("pruned");
    // The fake clock says 2005-12-14 13.10.05.
    const QByteArrayList planted{"2005-10-01 00.00.00", "2005-11-01 10.00.00", "2005-11-20 08.00.00", "notes"};
    // Ages in UTC: made a second before the run in a zone far west of
    // the user's, and a day and an hour before it far east.
    const QDateTime now = FakeClock().now().toUTC();
    const auto named = [](const QDateTime& when, int offsetHours) {
        const int offset = offsetHours * 3600;
        return when.toOffsetFromUtc(offset).toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")).toLatin1() +
               (offset < 0 ? " -" : " +") + QByteArray::number(std::abs(offsetHours)).rightJustified(2, '0') + "00";
    };
    const QByteArray justMade = named(now.addSecs(-1), -12);
    const QByteArray dayOld = named(now.addSecs(-25 * 3600), 14);
    QTest::newRow("a day, in UTC whatever the zones")
        << "Y J" << 1 << QByteArrayList{justMade} << QByteArrayList{dayOld};
    QTest::newRow("30 days, oldest first") << "Y J" << 30 << QByteArrayList{"2005-11-20 08.00.00", "notes"}
                                           << QByteArrayList{"2005-10-01 00.00.00", "2005-11-01 10.00.00"};
    QTest::newRow("20 days") << "Y J" << 20 << QByteArrayList{"notes"} << planted.mid(0, 3);
    QTest::newRow("0 keeps all") << "Y J" << 0 << planted << QByteArrayList{};
    QTest::newRow("no pruning without history") << "Y" << 30 << planted << QByteArrayList{};
}

void HistoryTest::pruning()
{
    QFETCH(QString, switches);
    QFETCH(int, days);
    QFETCH(QByteArrayList, left);
    QFETCH(QByteArrayList, pruned);
    EngineFixture f;
    TestFiles::writeFile(f.src("a.txt"), "new a");
    const QByteArray history = f.dst(History::FolderName);
    plant(f.target, {{History::FolderName + '/', {}}});
    QByteArrayList planted = left + pruned;
    std::sort(planted.begin(), planted.end());
    for (const QByteArray& name : planted) {
        // Whole trees, with a folder that had no write permission in the source.
        plant(history + '/' + name, {{"sub/", {}}, {"sub/old.txt", "old"}});
        QCOMPARE(::chmod((history + '/' + name + "/sub").constData(), 0500), 0);
    }
    CopyOptions options = optionsFrom(switches, {});
    options.HistoryDays = days;
    f.run(options);
    QCOMPARE(f.failures(), 0);

    QByteArrayList entries = TestFiles::entries(history);
    std::sort(entries.begin(), entries.end());
    QCOMPARE(entries, left);
    QStringList expected;
    for (const QByteArray& name : pruned)
        expected.append(QStringLiteral("History pruned: ") + LogLine::pathText(history + '/' + name));
    QCOMPARE(f.host.log.filter(QStringLiteral("History pruned: ")), expected);
}

// Root may delete regardless of these bits, so the plain pruning test shows little when run as
// root. This one switches to a user whom they bind.
void HistoryTest::pruningAsAUser()
{
    // Permission bits bind the user: a kept folder without write permission is emptied all the same.
    EngineFixture f;
    // Lets the other user make its own tree below root. As the owner of that tree it may change
    // the bits again, which emptying it requires.
    QCOMPARE(::chmod(f.root.constData(), 0777), 0);
    const QByteArray target = f.root + "/t/";
    const QByteArray old = target + History::FolderName + "/2005-10-01 00.00.00";
    const auto report = TestFiles::runUnprivileged([&]() -> QByteArray {
        bool made = true;
        // Goes from the outermost folder inwards, since mkdir makes one level at a time; after a
        // failure the rest is skipped.
        for (const QByteArray& folder : {target, target + History::FolderName, old, old + "/sub"})
            made = made && ::mkdir(folder.constData(), 0700) == 0;
        // The file is made first, because nothing can be added to sub once its bits are 0500. A
        // failed open gives -1, on which close fails too, so one comparison catches both.
        made = made && ::close(::open((old + "/sub/f").constData(), O_WRONLY | O_CREAT, 0444)) == 0 &&
               ::chmod((old + "/sub").constData(), 0500) == 0 && ::chmod(old.constData(), 0500) == 0;
        if (!made)
            return "setting up failed";
        const std::vector<History::Pruned> pruned = History(target, f.clock.now()).prune(f.clock.now(), 30);
        if (pruned.size() != 1)
            return "pruned " + QByteArray::number(pruned.size());
        // The result comes back as text: the pruned path on success, otherwise the error's
        // message, which then appears in the failed comparison below.
        return pruned.front().error ? pruned.front().error->message.toUtf8() : pruned.front().path;
    });
    if (!report)
        QSKIP("cannot switch to the unprivileged user 65534");
    QCOMPARE(*report, old);
    // Looks at the disk as well, since the report alone would only show what prune says it did.
    QVERIFY(!TestFiles::exists(old));
}

QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_History.moc"
