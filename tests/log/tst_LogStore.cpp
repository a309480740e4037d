#include "log/LogStore.h"
#include "platform/NativePath.h"
#include "platform/TemporaryFile.h"
#include "support/FakeDesktop.h"
#include "support/TestFiles.h"
#include "support/ThreadCpuTimer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

class LogStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstLineKept_data();
    void firstLineKept();
    void trimLog_data();
    void trimLog();
    void loadLog_data();
    void loadLog();
    void loadMissingFileCreatesItEmpty();
    void loadMissingFolderShowsMessage();
    void loadFolderInPlaceOfFile();
    void saveWritesOneLinePerLogLine();
    void manyLinesSurviveSaveAndLoad();
    void runLinesAppendedAsTheyCome();
    void unwritableLogFailsTheRunLines_data();
    void unwritableLogFailsTheRunLines();
    void hugeLogReadInLinearTime_data();
    void hugeLogReadInLinearTime();
    void leftoverOfAKilledSaveRemovedAtStart();
    void emptyLogIsNeverSaved();
    void clearListDeletesFile();
    void linkedLogStaysLinked();
    void saveOverFolderLeavesNoTrace();
    void linkToDeviceIsNeitherReadNorReplaced_data();
    void linkToDeviceIsNeitherReadNorReplaced();
    void saveKeepsExtendedAttributes();
    void fullDiskKeepsOldFile();

private:
    // The folder is set by init, so this path differs from test to test and must not be kept
    // between them.
    QByteArray logPath() const { return toNativePath(m_folder + QStringLiteral("/Log.dat")); }

    // Held by pointer so that each test can get a new folder; destroying the old object deletes
    // its tree.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    FakeDesktop m_desktop;
    // Native path of a tmpfs mounted by the running test, empty if there is none. A test sets it
    // right after mounting, so that a check failing later still leaves cleanup able to unmount.
    QByteArray m_mountPoint;
};

void LogStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The program folder lies one level down, so tests can put a device or another folder beside
    // it without these showing up among its entries.
    m_folder = m_dir->path() + QStringLiteral("/Tavlo");
    TestFiles::makeFolder(toNativePath(m_folder));
    m_desktop = FakeDesktop();
}

void LogStoreTest::cleanup()
{
    // This must come before m_dir.reset(), since a folder with something mounted on it cannot be
    // removed. MNT_DETACH takes the mount out of the tree even if a file in it is still open.
    if (!m_mountPoint.isEmpty()) {
        ::umount2(m_mountPoint.constData(), MNT_DETACH);
        m_mountPoint.clear();
    }
    m_dir.reset();
}

void LogStoreTest::firstLineKept_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<int>("first");

    // As written, each run here takes 40 (the first) or 42 bytes (with its separator).
    const QStringList runs{"Copying started: 1", "a", "Copying DONE: 1",    "",  "Copying started: 2", "b",
                           "Copying DONE: 2",    "",  "Copying started: 3", "c", "Copying DONE: 3"};
    // The first run is 20 + 3 + 17 = 40 bytes with CR LF counted, and the two others add 2 for the
    // empty line before them: 40 + 42 + 42 = 124.
    QTest::newRow("all fit") << runs << 124 << 0;
    QTest::newRow("the oldest run goes, with it the next's separator stays") << runs << 100 << 3;
    QTest::newRow("exactly the newest two") << runs << 84 << 3;
    // 84 bytes no longer fit in 83, and a run is not cut in two, so the start moves on to index 7
    // and leaves 42 bytes.
    QTest::newRow("one byte less: the newest alone") << runs << 83 << 7;
    QTest::newRow("the newest run stays even when it alone is too long") << runs << 10 << 7;
    // Each line is 3 bytes with its line end, so y and z fill the 6 exactly.
    QTest::newRow("no run to cut at: the newest lines that fit") << QStringList{"x", "y", "z"} << 6 << 1;
    // The last line alone takes 6 bytes against a limit of 5. The result is then the number of
    // lines, which means that nothing is kept.
    QTest::newRow("no run to cut at, and no line fits") << QStringList{"x", "y", "zzzz"} << 5 << 3;
    // The header and its line are 20 + 3 = 23 bytes, an exact fit once the 6 bytes of the first
    // line are gone.
    QTest::newRow("lines before the first run go first") << QStringList{"junk", "Copying started: 1", "a"} << 23 << 1;
}

void LogStoreTest::firstLineKept()
{
    QFETCH(QStringList, lines);
    QFETCH(int, maxBytes);
    QFETCH(int, first);
    QCOMPARE(LogStore::firstLineKept(lines, maxBytes), first);
}

void LogStoreTest::trimLog_data()
{
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("runsKept");
    // Runs of about 100,000 bytes.
    QTest::newRow("under the limit") << 4 << 4;
    // A run here is 26 + 1000 * 99 + 21 = 99,047 bytes. Five make 495,235 and six 594,282, so this
    // row holds while MaxFileLength is at least the first and below the second.
    QTest::newRow("over it: the oldest runs go") << 9 << 5;
    QTest::newRow("one run longer than the limit stays") << 1 << 1;
}

void LogStoreTest::trimLog()
{
    QFETCH(int, runs);
    QFETCH(int, runsKept);

    // A single run needs 6000 lines, 594,047 bytes, to be longer than the limit by itself.
    const int linesPerRun = runs == 1 ? 6000 : 1000;
    QByteArray content;
    QList<qsizetype> runStarts;
    for (int run = 0; run < runs; ++run) {
        // Taken before the empty line is added, so the offset points at the separator, where the
        // trim is expected to cut.
        runStarts.append(content.size());
        content += "\r\nCopying started: run " + QByteArray::number(run) + "\r\n";
        for (int i = 0; i < linesPerRun; ++i)
            content += "/src/" + QByteArray(80, 'x') + "  -->  /dst/\r\n";
        content += "Copying DONE: run " + QByteArray::number(run) + "\r\n";
    }
    TestFiles::writeFile(logPath(), content);

    LogStore store(m_folder, m_desktop);
    store.TrimLog();
    const QByteArray kept = TestFiles::readFile(logPath());
    // With 9 runs and 5 kept this is the start of run 4, counted from 0. Where all runs are kept
    // the offset is 0 and the file must be unchanged.
    QCOMPARE(kept, content.mid(runStarts.at(runs - runsKept)));
    QVERIFY(kept.size() <= LogStore::MaxFileLength || runsKept == 1);
    store.LoadLog();
    // The kept part begins with the empty separator line, which loading drops, so the header comes
    // first in memory.
    QVERIFY(store.log().line(0).startsWith(QLatin1String("Copying started: ")));
    QVERIFY(m_desktop.messages.isEmpty());
}

void LogStoreTest::loadLog_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");

    // Loading drops the comment and the empty line, but a line of spaces counts as text.
    QTest::newRow("comment, empty, spaces, text")
        << QByteArray("; made by hand\r\n\r\n   \r\nCopying DONE: 12/14/2005 - 1:10:05 PM\r\n")
        << QStringList{QStringLiteral("   "), QStringLiteral("Copying DONE: 12/14/2005 - 1:10:05 PM")};
    QTest::newRow("separators dropped") << QByteArray("a\r\n\r\nb\r\n\r\n")
                                        << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("LF line ends") << QByteArray("a\nb\n") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("no line end at the end")
        << QByteArray("a\r\nb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // A semicolon marks a comment just in the first column; after a space or other text it belongs
    // to the line.
    QTest::newRow("semicolon not first") << QByteArray("a;b\r\n ;c\r\n;d\r\n")
                                         << QStringList{QStringLiteral("a;b"), QStringLiteral(" ;c")};
    QTest::newRow("UTF-8") << QByteArray("/home/åse/ø.txt  -->  /media/ø.txt\r\n")
                           << QStringList{QStringLiteral("/home/åse/ø.txt  -->  /media/ø.txt")};
    QTest::newRow("empty file") << QByteArray() << QStringList();

    // A log in Windows-1252 or UTF-16 with Windows paths: nothing of it may be lost on the next save.
    const QStringList older{QStringLiteral("C:\\R\u00e6ksm\u00f8rg\u00e5s\\a.txt  -->  D:\\\u20ac\\a.txt"),
                            QStringLiteral("Copying DONE: 14.12.2005 - 13:10:05")};
    const QString olderText = QStringLiteral("; log\r\n") + older.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this row
    // tells the two apart.
    QTest::newRow("Windows-1252") << QByteArray("; log\r\nC:\\R\xe6ksm\xf8rg\xe5s\\a.txt  -->  D:\\\x80\\a.txt\r\n"
                                                "Copying DONE: 14.12.2005 - 13:10:05\r\n")
                                  << older;
    // The byte order mark stands before the semicolon. If it stayed in the text, the first line
    // would not be seen as a comment.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16 LE with BOM, comment first") << QByteArray(utf16(olderText)) << older;
    // The first line is valid UTF-8 and the second is not, yet both must give the same text. One
    // decoding chosen for the whole file would spoil one of them.
    QTest::newRow("mixed") << QByteArray("/home/\xc3\xa5se/a  -->  /b\r\n/home/\xe5se/a  -->  /b\r\n")
                           << QStringList{QStringLiteral("/home/\u00e5se/a  -->  /b"),
                                          QStringLiteral("/home/\u00e5se/a  -->  /b")};
}

void LogStoreTest::loadLog()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    TestFiles::writeFile(logPath(), content);

    LogStore store(m_folder, m_desktop);
    // Shows that loading replaces what is in memory and does not add to it.
    store.log().appendLine(QStringLiteral("replaced by the load"));
    store.LoadLog();
    QCOMPARE(store.log().lines(), lines);
    // Loading by itself leaves the file's bytes alone; the change to UTF-8 comes with the save
    // below.
    QCOMPARE(TestFiles::readFile(logPath()), content);
    QVERIFY(m_desktop.messages.isEmpty());

    // Saved, the lines are UTF-8 with CR LF whatever the file was.
    store.SaveLog();
    // An empty log is not saved, so the row with the empty file has nothing to compare.
    if (!lines.isEmpty())
        QCOMPARE(TestFiles::readFile(logPath()),
                 (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

// A missing file in an existing folder is a normal first start: it is created empty and the user
// is told nothing.
void LogStoreTest::loadMissingFileCreatesItEmpty()
{
    LogStore store(m_folder, m_desktop);
    store.LoadLog();
    QCOMPARE(store.log().count(), 0);
    QVERIFY(TestFiles::exists(logPath()));
    QCOMPARE(TestFiles::readFile(logPath()), QByteArray());
    QVERIFY(m_desktop.messages.isEmpty());
}

// Without the folder itself the log in memory is still emptied, but the user gets one warning and
// the folder is not made.
void LogStoreTest::loadMissingFolderShowsMessage()
{
    const QString folder = m_dir->path() + QStringLiteral("/gone");
    LogStore store(folder, m_desktop);
    store.log().appendLine(QStringLiteral("old"));
    store.LoadLog();

    QCOMPARE(store.log().count(), 0);
    QCOMPARE(m_desktop.messages.size(), 1);
    QCOMPARE(m_desktop.messages.at(0).text, QStringLiteral("Mappen ") + folder + QStringLiteral(" ikke funnet."));
    QCOMPARE(m_desktop.messages.at(0).title, QStringLiteral("Tavlo"));
    QCOMPARE(m_desktop.messages.at(0).icon, Desktop::Icon::Warning);
    QVERIFY(!TestFiles::exists(toNativePath(folder)));
}

// A folder named Log.dat counts as a log with no lines: memory is emptied, no message appears and
// the folder stays.
void LogStoreTest::loadFolderInPlaceOfFile()
{
    TestFiles::makeFolder(logPath());
    LogStore store(m_folder, m_desktop);
    store.log().appendLine(QStringLiteral("old"));
    store.LoadLog();
    QCOMPARE(store.log().count(), 0);
    QVERIFY(m_desktop.messages.isEmpty());
    QVERIFY(QFileInfo(fromNativePath(logPath())).isDir());
}

void LogStoreTest::saveWritesOneLinePerLogLine()
{
    const QStringList lines{QStringLiteral("Copying started: 12/14/2005 - 1:10:05 PM"),
                            QStringLiteral("/src/a.txt  -->  /dst/a.txt"),
                            QStringLiteral("Copying DONE: 12/14/2005 - 1:10:06 PM"),
                            QString(),
                            QStringLiteral("   "),
                            QStringLiteral("; not a comment while in memory")};
    LogStore store(m_folder, m_desktop);
    for (const QString& line : lines)
        store.log().appendLine(line);
    store.SaveLog();
    QCOMPARE(TestFiles::readFile(logPath()), (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());

    // The separator and the line that reads as a comment do not come back.
    LogStore reloaded(m_folder, m_desktop);
    reloaded.LoadLog();
    // Of the six lines saved, index 3 is empty and index 5 starts with a semicolon, so four
    // return. A save followed by a load is therefore not an exact round trip.
    QCOMPARE(reloaded.log().lines(), (QStringList{lines.at(0), lines.at(1), lines.at(2), lines.at(4)}));
}

void LogStoreTest::runLinesAppendedAsTheyCome()
{
    // The comment and the empty line at the end are there to show whether the file was rewritten:
    // they are gone after the first batch.
    TestFiles::writeFile(logPath(), "; a comment\r\nearlier\r\n\r\n");
    LogStore store(m_folder, m_desktop);
    store.loadAtStart();
    // The first batch writes what a save would: the loaded lines and the batch.
    store.appendRunLines({QStringLiteral("a"), QStringLiteral("")});
    // The file is read after finishRunLines, which also reports whether the batches reached it.
    QVERIFY(store.finishRunLines().ok());
    QCOMPARE(TestFiles::readFile(logPath()), QByteArray("earlier\r\na\r\n\r\n"));
    // Later batches go to the end of the file; nothing is kept in memory.
    store.appendRunLines({QStringLiteral("b \u00e9")});
    // An empty batch must add nothing, not even a line end.
    store.appendRunLines({});
    QVERIFY(store.finishRunLines().ok());
    QCOMPARE(TestFiles::readFile(logPath()), QByteArray("earlier\r\na\r\n\r\nb \xc3\xa9\r\n"));
    // Run lines go to the file alone, so a later SaveLog from this memory would not contain them.
    QCOMPARE(store.log().lines(), QStringList{QStringLiteral("earlier")});
}

// The value in each row picks the setup branch in the test below; anything but the first three
// names takes the small tmpfs.
void LogStoreTest::unwritableLogFailsTheRunLines_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("a folder") << QByteArray("folder");
    QTest::newRow("a FIFO") << QByteArray("fifo");
    QTest::newRow("a link to /dev/zero") << QByteArray("zero");
    QTest::newRow("a full disk") << QByteArray("full");
}

void LogStoreTest::unwritableLogFailsTheRunLines()
{
    QFETCH(QByteArray, kind);
    const QByteArray folder = toNativePath(m_folder);
    if (kind == "folder") {
        TestFiles::makeFolder(logPath());
    } else if (kind == "fifo") {
        // Opening a FIFO for writing normally waits until someone reads it, and nobody does here,
        // so a plain open would hang the test.
        QCOMPARE(::mkfifo(logPath().constData(), 0600), 0);
    } else if (kind == "zero") {
        // The node lies beside the program folder, so the check at the end finds nothing there but
        // the link.
        const QByteArray device = toNativePath(m_dir->path()) + "/device";
        if (::mknod(device.constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
            QSKIP("making a device node needs root");
        QCOMPARE(::symlink(device.constData(), logPath().constData()), 0);
    } else {
        if (::geteuid() != 0)
            QSKIP("Needs root to mount a small tmpfs");
        // The 1000 lines come to 40,780 bytes, and the first 500 alone to 20,280, so neither fits
        // in the 16,384 bytes of this file system.
        if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=16k") != 0)
            QSKIP(qPrintable(QStringLiteral("Cannot mount a tmpfs: ") + QString::fromLocal8Bit(strerror(errno))));
        m_mountPoint = folder;
    }
    LogStore store(m_folder, m_desktop);
    store.loadAtStart();
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines.append(QStringLiteral("/src/file%1.txt  -->  /dst/file%1.txt").arg(i));
    store.appendRunLines(lines.mid(0, 500));
    // The two batches return nothing to check here; a failure in them has to show up in the Status
    // from finishRunLines.
    store.appendRunLines(lines.mid(500));
    QElapsedTimer timer;
    // Started after the batches are handed over, so it measures the wait in finishRunLines.
    timer.start();
    const Status logged = store.finishRunLines();
    QVERIFY2(timer.elapsed() < 2000, "the writer read or wrote the device");
    QVERIFY(!logged.ok());
    QVERIFY(!logged.error().message.isEmpty());
    // What was there stays as it was.
    if (kind != "full")
        QCOMPARE(TestFiles::entries(folder), QList<QByteArray>{"Log.dat"});
}

void LogStoreTest::hugeLogReadInLinearTime_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("kept");
    // 64 MiB: read in quadratic time this took minutes.
    const QByteArray nul(64 << 20, '\0');
    // With no line break and no header there is nowhere to cut, and the one line is over the
    // limit, so nothing is kept.
    QTest::newRow("one line of NUL bytes") << nul << QByteArray();
    QTest::newRow("a long line, then short ones") << nul + "\r\nlast\r\nlines\r\n" << QByteArray("last\r\nlines\r\n");
    // Old lines are 7 bytes and the newest 8. With a limit of 100, 100 / 7 is 14, and 13 old lines
    // plus the newest give 99 bytes, while a 14th would give 106. The formula needs a limit that
    // is not a multiple of 7.
    QTest::newRow("no run header: the newest lines that fit")
        << QByteArray("older\r\n").repeated(100000) + "newest\r\n"
        << QByteArray("older\r\n").repeated(int(LogStore::MaxFileLength / 7) - 1) + "newest\r\n";
}

void LogStoreTest::hugeLogReadInLinearTime()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, kept);
    TestFiles::writeFile(logPath(), content);
    LogStore store(m_folder, m_desktop);
    ThreadCpuTimer timer;
    timer.start();
    store.loadAtStart();
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    // Past the limit and with no run header, it is cut at a line break.
    QCOMPARE(TestFiles::readFile(logPath()), kept);
}

void LogStoreTest::leftoverOfAKilledSaveRemovedAtStart()
{
    // A save killed between its write and its rename leaves a whole copy of the log.
    const QByteArray folder = toNativePath(m_folder);
    TestFiles::writeFile(logPath(), "a\r\n");
    const QByteArray leftover = TemporaryFile::newHiddenName(folder + '/');
    TestFiles::writeFile(leftover, "a\r\nb\r\n");
    TestFiles::writeFile(folder + "/.tavlo~not-one", "kept");
    // Its change time is before the start: the clock is past it, to the millisecond the start compares.
    struct stat st {};
    QCOMPARE(::stat(leftover.constData(), &st), 0);
    const qint64 changedMs = qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000;
    QVERIFY(QTest::qWaitFor([changedMs] { return QDateTime::currentMSecsSinceEpoch() > changedMs; }, 60000));
    LogStore store(m_folder, m_desktop);
    store.loadAtStart();
    QCOMPARE(TestFiles::entries(folder), (QList<QByteArray>{".tavlo~not-one", "Log.dat"}));
    QCOMPARE(store.log().lines(), QStringList{QStringLiteral("a")});
}

// The lines come to about 1.78 MB, far more than trimLog's rows allow a trimmed file. SaveLog and
// LoadLog must not cut; that belongs to TrimLog and loadAtStart.
void LogStoreTest::manyLinesSurviveSaveAndLoad()
{
    LogStore store(m_folder, m_desktop);
    for (int i = 0; i < 40000; ++i)
        store.log().appendLine(QStringLiteral("/src/file%1.txt  -->  /dst/file%1.txt").arg(i));
    store.SaveLog();
    LogStore reloaded(m_folder, m_desktop);
    reloaded.LoadLog();
    QCOMPARE(reloaded.log().count(), 40000);
    QCOMPARE(reloaded.log().lines(), store.log().lines());
}

void LogStoreTest::emptyLogIsNeverSaved()
{
    TestFiles::writeFile(logPath(), "kept as it is\r\n");
    LogStore store(m_folder, m_desktop);
    // Nothing has been loaded, so memory is empty while the file is not. Saving now must not wipe
    // lines the store has not read.
    store.SaveLog();
    QCOMPARE(TestFiles::readFile(logPath()), QByteArray("kept as it is\r\n"));

    store.clearList();
    // After clearing, an empty save must not bring the deleted file back either.
    store.SaveLog();
    QVERIFY(!TestFiles::exists(logPath()));
    store.log().appendLine(QStringLiteral("next run"));
    store.SaveLog();
    QCOMPARE(TestFiles::readFile(logPath()), QByteArray("next run\r\n"));
}

void LogStoreTest::clearListDeletesFile()
{
    TestFiles::writeFile(logPath(), "a\r\n");
    LogStore store(m_folder, m_desktop);
    store.LoadLog();
    QCOMPARE(store.log().count(), 1);
    store.clearList();
    QCOMPARE(store.log().count(), 0);
    QVERIFY(!TestFiles::exists(logPath()));
    // Already gone: nothing happens, nothing is reported.
    store.clearList();
    QVERIFY(!TestFiles::exists(logPath()));
    QVERIFY(m_desktop.messages.isEmpty());
}

void LogStoreTest::linkedLogStaysLinked()
{
    // The log lives elsewhere, linked from the program's folder.
    const QByteArray elsewhere = toNativePath(m_dir->path()) + "/elsewhere";
    TestFiles::makeFolder(elsewhere);
    TestFiles::writeFile(elsewhere + "/Log.dat", "old\r\n");
    // A relative link target is resolved from the folder that holds the link, so this leads to the
    // sibling folder.
    QCOMPARE(::symlink("../elsewhere/Log.dat", logPath().constData()), 0);
    // lstat looks at the link itself. Renaming a new file onto the link would turn it into a
    // regular file, which stat would not show.
    const auto isLink = [this] {
        struct stat st {};
        return ::lstat(logPath().constData(), &st) == 0 && S_ISLNK(st.st_mode);
    };

    LogStore store(m_folder, m_desktop);
    store.TrimLog();
    store.LoadLog();
    QCOMPARE(store.log().lines(), QStringList{QStringLiteral("old")});
    store.log().appendLine(QStringLiteral("new"));
    store.SaveLog();
    QVERIFY(isLink());
    QCOMPARE(TestFiles::readFile(elsewhere + "/Log.dat"), QByteArray("old\r\nnew\r\n"));

    // Clearing deletes the file the link names; the next save makes it again.
    store.clearList();
    QVERIFY(isLink());
    QVERIFY(!TestFiles::exists(elsewhere + "/Log.dat"));
    store.log().appendLine(QStringLiteral("next run"));
    store.SaveLog();
    QVERIFY(isLink());
    QCOMPARE(TestFiles::readFile(elsewhere + "/Log.dat"), QByteArray("next run\r\n"));
    // The link is the folder's sole entry, so no temporary file was left beside it.
    QCOMPARE(TestFiles::entries(toNativePath(m_folder)), QList<QByteArray>{"Log.dat"});

    // A log grown too long is trimmed at the far end too.
    const QByteArray oldRun = "Copying started: 1\r\n" + QByteArray(LogStore::MaxFileLength, 'x') + "\r\n";
    TestFiles::writeFile(elsewhere + "/Log.dat", oldRun + "Copying started: 2\r\n");
    store.TrimLog();
    QVERIFY(isLink());
    QCOMPARE(TestFiles::readFile(elsewhere + "/Log.dat"), QByteArray("Copying started: 2\r\n"));
    QVERIFY(m_desktop.messages.isEmpty());
}

// A save that cannot replace the folder ends quietly: no message, and no temporary file left
// behind.
void LogStoreTest::saveOverFolderLeavesNoTrace()
{
    TestFiles::makeFolder(logPath());
    LogStore store(m_folder, m_desktop);
    store.log().appendLine(QStringLiteral("line"));
    store.SaveLog();
    QVERIFY(QFileInfo(fromNativePath(logPath())).isDir());
    QCOMPARE(TestFiles::entries(toNativePath(m_folder)), QList<QByteArray>{"Log.dat"});
    QVERIFY(m_desktop.messages.isEmpty());
}

void LogStoreTest::linkToDeviceIsNeitherReadNorReplaced_data()
{
    QTest::addColumn<int>("minor"); // of the memory devices: 3 /dev/null, 5 /dev/zero
    QTest::newRow("/dev/null, a log switched off") << 3;
    QTest::newRow("/dev/zero, endless") << 5;
}

void LogStoreTest::linkToDeviceIsNeitherReadNorReplaced()
{
    QFETCH(int, minor);
    // The device is the test's own node, so the system's stays out of harm's way.
    const QByteArray device = toNativePath(m_dir->path()) + "/device";
    if (::mknod(device.constData(), S_IFCHR | 0666, makedev(1, minor)) != 0)
        QSKIP("making a device node needs root");
    QCOMPARE(::symlink(device.constData(), logPath().constData()), 0);
    // Looks at the node itself, so it notices if the device was deleted or a regular file was put
    // in its place.
    const auto stillDevice = [&device] {
        struct stat st {};
        return ::lstat(device.constData(), &st) == 0 && S_ISCHR(st.st_mode);
    };

    LogStore store(m_folder, m_desktop);
    QElapsedTimer timer;
    timer.start();
    store.loadAtStart();
    QVERIFY2(timer.elapsed() < 2000, "the start read the device");
    QCOMPARE(store.log().count(), 0);
    store.log().appendLine(QStringLiteral("line"));
    store.SaveLog();
    QVERIFY(stillDevice());
    // Clearing deletes a regular file at the far end of a link, as linkedLogStaysLinked shows, but
    // a device there must survive.
    store.clearList();
    QVERIFY(stillDevice());
    QCOMPARE(TestFiles::entries(toNativePath(m_folder)), QList<QByteArray>{"Log.dat"});
}

// A save puts a new file in place of the old one by a rename, so attributes are lost unless they
// are carried over to it.
void LogStoreTest::saveKeepsExtendedAttributes()
{
    TestFiles::writeFile(logPath(), "old\r\n");
    const QByteArray tag = "backup-class";
    if (::setxattr(logPath().constData(), "user.tag", tag.constData(), size_t(tag.size()), 0) != 0)
        QSKIP("the file system keeps no user extended attributes");
    LogStore store(m_folder, m_desktop);
    store.LoadLog();
    store.log().appendLine(QStringLiteral("new"));
    store.SaveLog();
    QCOMPARE(TestFiles::readFile(logPath()), QByteArray("old\r\nnew\r\n"));
    // The attribute is stored without a closing NUL. The zeroed buffer supplies one, so the bytes
    // can be read as a C string below.
    char value[64] = {};
    QCOMPARE(::getxattr(logPath().constData(), "user.tag", value, sizeof value), ssize_t(tag.size()));
    QCOMPARE(QByteArray(value), tag);
}

void LogStoreTest::fullDiskKeepsOldFile()
{
    if (::geteuid() != 0)
        QSKIP("Needs root to mount a small tmpfs");
    const QByteArray folder = toNativePath(m_folder);
    // The old log is 200 * 42 = 8,400 bytes and fits. The 5000 new lines add 322,780, far past the
    // 65,536 available, so the save must fail partway.
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP(qPrintable(QStringLiteral("Cannot mount a tmpfs: ") + QString::fromLocal8Bit(strerror(errno))));
    m_mountPoint = folder;

    QByteArray old;
    for (int i = 0; i < 200; ++i)
        old += "Copying started: 12/14/2005 - 1:10:05 PM\r\n";
    TestFiles::writeFile(logPath(), old);

    LogStore store(m_folder, m_desktop);
    store.LoadLog();
    QCOMPARE(store.log().count(), 200);
    for (int i = 0; i < 5000; ++i)
        store.log().appendLine(QStringLiteral("/home/ann/TestSource/file%1.txt  -->  /media/usb/file%1.txt").arg(i));
    store.SaveLog();
    // The old file must be whole, which requires that the new text is written elsewhere and takes
    // its place just when complete.
    QCOMPARE(TestFiles::readFile(logPath()), old);
    QCOMPARE(TestFiles::entries(folder), QList<QByteArray>{"Log.dat"});

    // The space of the abandoned file is free again for a log that fits.
    store.clearList();
    store.log().appendLine(QStringLiteral("fits"));
    store.SaveLog();
    QCOMPARE(TestFiles::readFile(logPath()), QByteArray("fits\r\n"));
}

QTEST_GUILESS_MAIN(LogStoreTest)
#include "tst_LogStore.moc"
