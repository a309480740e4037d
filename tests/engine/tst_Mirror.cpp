// /P: what the target holds and the source no longer has, removed or kept in history, and the guards that stop it.
#include "EngineFixture.h"
#include "SwitchOptions.h"
#include "engine/EngineTuning.h"
#include "engine/History.h"
#include "engine/Preview.h"
#include "engine/VerifiedSums.h"
#include "log/LogLine.h"
#include "log/LogPathText.h"
#include "support/TestFiles.h"

#include <QTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using TestFiles::plant;
using TestFiles::Tree;
using TestFiles::treeOf;

namespace {
// Keeps the log's order, so comparing the result with an expected list checks the sequence of the
// lines as well as their text.
QStringList linesStarting(const QStringList& log, const QString& start)
{
    QStringList lines;
    for (const QString& line : log) {
        if (line.startsWith(start))
            lines.append(line);
    }
    return lines;
}
} // namespace

class MirrorTest : public QObject {
    Q_OBJECT

private slots:
    void runs_data();
    void runs();
    void unreadableSource();
    void killedMidway_data();
    void killedMidway();
    void removalsOnRecordFirst_data();
    void removalsOnRecordFirst();
};

void MirrorTest::runs_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<QString>("pattern");
    // 0 sets no limit: rows with 0 here still remove three or four entries.
    QTest::addColumn<qint64>("removeAtMost");
    QTest::addColumn<Tree>("source");
    QTest::addColumn<Tree>("target");
    // What the run removes, in its order: nothing when a guard stops it with its words.
    QTest::addColumn<QByteArrayList>("gone");
    QTest::addColumn<QString>("refusal");

    // A name ending in a slash is a folder; the others are files with their content.
    const Tree source{{"a.txt", "new a"}, {"k1.txt", "k"}, {"k2.txt", "k"},
                      {"k3.txt", "k"},    {"sub/", {}},    {"sub/b.txt", "b"}};
    // Starting from the source's own tree leaves only the entries inserted below as candidates for
    // removal, and a.txt as a file with other content.
    Tree target = source;
    target.insert({{"a.txt", "old a"},
                   {"gone.txt", "g"},
                   {"oldsub/", {}},
                   {"oldsub/x.txt", "x"},
                   {"sub/gone.bin", "g"},
                   {".hidden", "h"},
                   {".hiddenfolder/", {}},
                   {".hiddenfolder/x", "x"},
                   {"tavlo.xxh128", "sums"},
                   {"tavlo.xxh128.times", "times"},
                   {".tavlo-history/", {}},
                   {".tavlo-history/2005-12-13 00.00.00/", {}},
                   {".tavlo-history/2005-12-13 00.00.00/old.txt", "o"}});
    // A folder that is gone stands once, with its slash, and its content is not listed:
    // oldsub/x.txt goes with oldsub/. sub/ is still in the source, so only the one file in it is
    // named.
    const QByteArrayList gone{"gone.txt", "oldsub/", "sub/gone.bin"};
    QTest::newRow("removed") << "S E Y P"
                             << "*.*" << qint64(0) << source << target << gone << "";
    QTest::newRow("kept in history") << "S E Y J P"
                                     << "*.*" << qint64(0) << source << target << gone << "";
    // Without H the hidden entries stay in place in every other row. With it .hidden goes, yet
    // .hiddenfolder/ is still expected to stay.
    QTest::newRow("hidden ones with /H") << "S E H Y P"
                                         << "*.*" << qint64(0) << source << target << QByteArrayList{".hidden"} + gone
                                         << "";
    // sub/gone.bin does not match *.txt and stays, while oldsub/, whose one file matches, goes as
    // a whole.
    QTest::newRow("only names of the pattern")
        << "S E Y P"
        << "*.txt" << qint64(0) << source << target << QByteArrayList{"gone.txt", "oldsub/"} << "";
    // A name the source now spells in another letter case stays: on exFAT it is the file just copied.
    Tree renamed = target;
    // The target now has A.TXT where the source has a.txt. A.TXT is not in the gone list, so
    // runs() expects it to keep its old content, while a.txt must arrive with the new one.
    renamed.insert("A.TXT", "old a");
    renamed.remove("a.txt");
    QTest::newRow("another letter case is no file gone") << "S E Y P"
                                                         << "*.*" << qint64(0) << source << renamed << gone << "";
    QTest::newRow("/S alone compares too") << "S Y P"
                                           << "*.*" << qint64(0) << source << target << gone << "";

    QTest::newRow("empty source") << "S E Y P"
                                  << "*.*" << qint64(0) << Tree{} << target << QByteArrayList{}
                                  << "Nothing removed: the source folder is missing or empty";
    // Files are counted here, not top entries: k1.txt, k2.txt, k3.txt, gone.txt, oldsub/x.txt,
    // sub/b.txt and sub/gone.bin make the 7.
    QTest::newRow("more than half")
        << "S E Y P"
        << "*.*" << qint64(0) << Tree{{"a.txt", "new a"}} << target << QByteArrayList{}
        << "Nothing removed: 7 of the target's 9 files are gone from the source, more than half";
    QTest::newRow("more than RemoveAtMost")
        << "S E Y P"
        << "*.*" << qint64(2) << source << target << QByteArrayList{}
        << "Nothing removed: 3 files are gone from the source, more than the 2 to remove at most";
    // The limit is inclusive: three files gone with a limit of 3 are removed, while the row above
    // refuses the same three with a limit of 2.
    QTest::newRow("RemoveAtMost reached") << "S E Y P"
                                          << "*.*" << qint64(3) << source << target << gone << "";
    QTest::newRow("without /S or /E") << "Y P"
                                      << "*.*" << qint64(0) << source << target << QByteArrayList{}
                                      << "Nothing removed: /P compares whole folder trees, with /S or /E";
}

void MirrorTest::runs()
{
    QFETCH(QString, switches);
    QFETCH(QString, pattern);
    QFETCH(qint64, removeAtMost);
    QFETCH(Tree, source);
    QFETCH(Tree, target);
    QFETCH(QByteArrayList, gone);
    QFETCH(QString, refusal);
    EngineFixture f;
    plant(f.source, source);
    plant(f.target, target);
    CopyOptions options = optionsFrom(switches, {});
    options.FilePattern = pattern;
    options.RemoveAtMost = int(removeAtMost);
    options.FromPath = QFile::decodeName(f.source);
    options.ToPath = QFile::decodeName(f.target);
    const Preview::Result preview = Preview::of(options.FromPath, options.ToPath, options);
    f.run(options);

    // What was gone is in the run's history folder under its path, or removed.
    const Tree after = treeOf(f.target);
    const bool history = options.KeepHistory;
    const QByteArray h = History::FolderName + '/' + History::runFolderName(f.clock.now()) + '/';
    for (const QByteArray& path : gone) {
        QVERIFY2(!after.contains(path), path.constData());
        if (history)
            QCOMPARE(after.value(h + path), target.value(path));
    }
    // Everything else is in its place, the top folder's sums and history among it.
    for (auto it = target.cbegin(); it != target.cend(); ++it) {
        const bool isGone = std::any_of(gone.cbegin(), gone.cend(), [&](const QByteArray& path) {
            return it.key() == path || (path.endsWith('/') && it.key().startsWith(path));
        });
        if (!isGone && !source.contains(it.key()))
            QCOMPARE(after.value(it.key(), "missing"), it.value());
    }
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        if (it.key().endsWith(".txt") || pattern == "*.*")
            QCOMPARE(after.value(it.key()), it.value());
    }

    // One line each, in the run's order, and the preview's list the same.
    QStringList removed;
    for (const QByteArray& path : gone) {
        QString line = QStringLiteral("Removed: ") + LogLine::pathText(f.dst(path));
        if (history)
            line += QStringLiteral(" (kept in history: %1)")
                        .arg(LogLine::pathText(f.dst(h + path).chopped(path.endsWith('/'))));
        removed.append(line);
    }
    QCOMPARE(linesStarting(f.host.log, QStringLiteral("Removed: ")), removed);
    QByteArrayList previewGone;
    qint64 previewBytes = 0;
    for (const Preview::Result::Gone& item : preview.gone) {
        previewGone.append(item.path.mid(f.target.size() + 1));
        previewBytes += item.bytes;
    }
    // With the bytes of each file gone, and of each file in a folder gone.
    qint64 goneBytes = 0;
    for (auto it = target.cbegin(); it != target.cend(); ++it) {
        if (!it.key().endsWith('/') && std::any_of(gone.cbegin(), gone.cend(), [&](const QByteArray& path) {
                return it.key() == path || (path.endsWith('/') && it.key().startsWith(path));
            }))
            goneBytes += it.value().size();
    }
    if (refusal.isEmpty())
        QCOMPARE(previewBytes, goneBytes);
    // The run's counts have what went, for its summary and last result.
    qint64 goneFiles = 0;
    for (auto it = target.cbegin(); it != target.cend(); ++it) {
        if (!it.key().endsWith('/') && std::any_of(gone.cbegin(), gone.cend(), [&](const QByteArray& path) {
                return it.key() == path || (path.endsWith('/') && it.key().startsWith(path));
            }))
            ++goneFiles;
    }
    QCOMPARE(f.counts.snapshot().filesRemoved, quint64(refusal.isEmpty() ? goneFiles : 0));
    QCOMPARE(f.counts.snapshot().bytesRemoved, quint64(refusal.isEmpty() ? goneBytes : 0));
    // With a guard the preview still lists what is gone, and says the run would not remove it.
    if (refusal.isEmpty())
        QCOMPARE(previewGone, gone);
    QCOMPARE(preview.removalRefused, refusal);
    QCOMPARE(linesStarting(f.host.log, QStringLiteral("Nothing removed: ")),
             refusal.isEmpty() ? QStringList() : QStringList{refusal});
    QCOMPARE(f.failures(), refusal.isEmpty() ? 0 : 1);
    // The preview's files kept aside are those the run kept.
    QStringList keptAside;
    for (const Preview::File& file : preview.files) {
        if (file.keptAside)
            keptAside.append(QStringLiteral("Kept in history: ") +
                             LogLine::pathText(f.target + '/' + h + file.target.mid(f.target.size() + 1)));
    }
    QCOMPARE(linesStarting(f.host.log, QStringLiteral("Kept in history: ")), keptAside);
    // /Y replaces the five files the source still has.
    QCOMPARE(keptAside.size(), history ? 5 : 0);
}

void MirrorTest::unreadableSource()
{
    // A source that cannot be read at all (its name is too long for any disk) removes nothing.
    EngineFixture f;
    plant(f.target, {{"a.txt", "a"}});
    CopyOptions options = optionsFrom(QStringLiteral("S E Y P"), {});
    options.FromPath = QFile::decodeName(f.source + '/' + QByteArray(300, 'n'));
    options.ToPath = QFile::decodeName(f.target);
    const Preview::Result preview = Preview::of(options.FromPath, options.ToPath, options);
    f.run(options);
    QCOMPARE(TestFiles::readFile(f.dst("a.txt")), QByteArray("a"));
    const QStringList refused = linesStarting(f.host.log, QStringLiteral("Nothing removed: "));
    QCOMPARE(refused.size(), 1);
    QVERIFY2(refused.first().contains(QStringLiteral("cannot be read")), qPrintable(refused.first()));
    QCOMPARE(preview.removalRefused, refused.first());
    // The refusal is a failure of its own; whether the unreadable folder adds others is left open.
    QVERIFY(f.failures() >= 1);
}

void MirrorTest::killedMidway_data()
{
    QTest::addColumn<QString>("switches");
    QTest::newRow("removing") << "S E Y P";
    QTest::newRow("into history") << "S E Y J P";
}

// The engine runs in a forked child because SIGKILL ends the whole process, and the test has to
// outlive it to look at the disk.
void MirrorTest::killedMidway()
{
    // A run killed (-9) in the middle of its removals, after each number of them: every
    // file is in its place, in the history folder, or named by a "Removed:" line written.
    QFETCH(QString, switches);
    if (!TestFiles::childMayStartThreads())
        QSKIP("the engine runs in a child, which ThreadSanitizer cannot follow");
    // Three top entries are gone (g1, g2/ and g3), so the kill comes after the first, the second
    // and the last removal. Each round plants fresh trees.
    for (int killAfter = 1; killAfter <= 3; ++killAfter) {
        EngineFixture f;
        Tree source;
        Tree target;
        // These eight files keep the guard quiet: 3 of 11 files are gone, well under half. With a
        // refusal there would be no "Removed:" line and so no kill.
        for (int i = 0; i < 8; ++i) {
            source.insert("k" + QByteArray::number(i), "k");
            target.insert("k" + QByteArray::number(i), "old");
        }
        target.insert({{"g1", "1"}, {"g2/", {}}, {"g2/x", "x"}, {"g3", "3"}});
        plant(f.source, source);
        plant(f.target, target);
        // The child's log lives in its own copy of the memory and dies with it, so its lines reach
        // the parent through this file.
        const QByteArray logFile = f.root + "/lines";
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child leaves only by the signal or by _exit, so it never goes on into the parent's
        // checks or destroys the fixture they share on disk.
        if (child == 0) {
            const int fd = ::open(logFile.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            int removed = 0;
            f.host.onLogLine = [&](const QString& line) {
                // write() hands the line to the kernel at once, so it survives the kill; a
                // buffered stream could lose it. It comes before the raise, so the line that
                // triggers the kill is in the file too.
                const QByteArray text = line.toUtf8() + '\n';
                (void)!::write(fd, text.constData(), size_t(text.size()));
                if (line.startsWith(QStringLiteral("Removed: ")) && ++removed == killAfter)
                    ::raise(SIGKILL);
            };
            f.run(optionsFrom(switches, {}));
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // A child that logged fewer removals than killAfter would exit normally and fail here.
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        const QStringList lines = QString::fromUtf8(TestFiles::readFile(logFile)).split(u'\n');
        const Tree after = treeOf(f.target);
        const QByteArray h = History::FolderName + '/' + History::runFolderName(f.clock.now()) + '/';
        for (auto it = target.cbegin(); it != target.cend(); ++it) {
            const QByteArray& path = it.key();
            // A removed folder is logged once, so a file in it is looked up by its top folder:
            // "g2/x" gives "g2/", while "g3" has no slash and stands for itself.
            const QByteArray top = path.left(path.indexOf('/') + 1).isEmpty() ? path : path.left(path.indexOf('/') + 1);
            const bool inPlace = after.contains(path);
            const bool inHistory =
                after.value(h + path, "none") == it.value() || (path.endsWith('/') && after.contains(h + path));
            const bool told = lines.contains(QStringLiteral("Removed: ") + LogLine::pathText(f.dst(top)));
            // With /J a log line is not enough: the entry must still be in place or already be in
            // the history folder.
            QVERIFY2(inPlace || inHistory || (told && !switches.contains(u'J')),
                     qPrintable(QStringLiteral("%1 after %2: %3")
                                    .arg(QString::fromUtf8(path))
                                    .arg(killAfter)
                                    .arg(lines.join(u'\n'))));
        }
    }
}

void MirrorTest::removalsOnRecordFirst_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("removing") << "S E Y P" << true;
    QTest::newRow("into history") << "S E Y J P" << true;
    QTest::newRow("the log cannot be written") << "S E Y P" << false;
}

void MirrorTest::removalsOnRecordFirst()
{
    // Every removal is in the log's file on the disk before it happens, in
    // batches: when the log cannot be kept so, nothing goes.
    QFETCH(QString, switches);
    QFETCH(bool, recorded);
    EngineFixture f;
    Tree source;
    Tree target;
    const int gone = int(EngineTuning::RemovalsOnRecord) + 10;
    for (int i = 0; i < 2 * gone; ++i)
        source.insert("k" + QByteArray::number(i), "k");
    target = source;
    for (int i = 0; i < gone; ++i)
        target.insert("g" + QByteArray::number(i), "gone");
    plant(f.source, source);
    plant(f.target, target);
    // At each call, what the lines so far name and the run has not removed yet is still there.
    QStringList goneBeforeRecord;
    qsizetype toldUpTo = 0;
    f.host.onRecord = [&] {
        for (; toldUpTo < f.host.log.size(); ++toldUpTo) {
            const QString& line = f.host.log.at(toldUpTo);
            if (!line.startsWith(QStringLiteral("Removed: ")))
                continue;
            const QString path = line.mid(9).section(QStringLiteral(" (kept in history"), 0, 0);
            if (!TestFiles::exists(QFile::encodeName(path)))
                goneBeforeRecord.append(path);
        }
        return recorded;
    };
    f.run(optionsFrom(switches, {}));
    const QStringList removedLines = linesStarting(f.host.log, QStringLiteral("Removed: "));
    QCOMPARE(goneBeforeRecord, QStringList());
    QCOMPARE(f.host.records, recorded ? 2 : 1);
    QCOMPARE(removedLines.size(), recorded ? gone : int(EngineTuning::RemovalsOnRecord));
    // The last call came after the last batch's lines: each removal was told before it.
    QVERIFY(f.host.recordedLines >= f.host.log.indexOf(removedLines.last()) + 1);
    const Tree after = treeOf(f.target);
    int left = 0;
    for (int i = 0; i < gone; ++i)
        left += after.contains("g" + QByteArray::number(i));
    QCOMPARE(left, recorded ? 0 : gone);
    QCOMPARE(f.failures(), recorded ? 0 : 1);
}

QTEST_GUILESS_MAIN(MirrorTest)
#include "tst_Mirror.moc"
