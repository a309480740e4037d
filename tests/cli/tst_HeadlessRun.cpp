// "tavlo --run NAME" and the other options, with the real program on a real
// tree and no display.
#include "cli/HeadlessRun.h"
#include "platform/DateTimeText.h"
#include "run/InstanceLock.h"
#include "settings/LastResult.h"
#include "settings/Registry.h"
#include "settings/SettingsKeys.h"
#include "settings/SqliteDatabase.h"
#include "support/RealProgram.h"
#include "support/TestFiles.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A copy of the program with the layout "Nightly" from src to dst.
struct LayoutFixture : RealProgram {
    // The layout "Nightly" has two source files, of 5 and 4 bytes, which is where the tests'
    // figures "2 files copied (9 B)" come from. Changing a name, a text or the number of files
    // here changes the expected output of many tests below.
    LayoutFixture()
    {
        // "Other" stands in the list but gets no values in the store. lastResultByListLong needs
        // such a layout to see that a listing shows it as never run.
        TestFiles::writeFile(QFile::encodeName(file(QStringLiteral("List.txt"))), "Other\r\nNightly\r\n");
        // Makes src and src/sub in one call; both must be there before the two files are written.
        QDir().mkpath(source + QStringLiteral("/sub"));
        TestFiles::writeFile(QFile::encodeName(source + QStringLiteral("/a.txt")), "alpha");
        TestFiles::writeFile(QFile::encodeName(source + QStringLiteral("/sub/b.txt")), "beta");
        setText(QStringLiteral("FromPath"), source);
        setText(QStringLiteral("ToPath"), target);
    }
    // Writes below the key of "Nightly" only. The result is dropped, so a write that failed shows
    // up later, as a run with other values than the test set. A layout of another name needs a
    // Registry of its own, as in exitStatuses.
    void setText(const QString& name, const QString& value)
    {
        (void)Registry(registryPath()).SetStringValue(SettingsRoot + QStringLiteral("Nightly"), name, value);
    }
    void setNumber(const QString& name, qint32 value)
    {
        (void)Registry(registryPath()).SetDwordValue(SettingsRoot + QStringLiteral("Nightly"), name, value);
    }
    // The log's lines without their CR LF ends; an empty list if the log cannot be opened, which
    // looks the same as an empty log. Tests that must tell the two apart check for the file
    // itself.
    QStringList logLines() const
    {
        QFile log(file(QStringLiteral("Log.dat")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"));
        // A log that ends in CR LF leaves one empty piece after the last split. Only that one
        // goes: "a\r\n\r\nb\r\n" gives "a", "" and "b", so the separator line between two runs
        // stays countable. split() returns at least one piece, so last() is valid for an empty
        // file too.
        if (lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Makes a socket file that nobody listens on, as a crash leaves it.
    static bool leaveDeadSocket(const QString& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed, since the whole structure is handed to bind() and not just the used part of the
        // path.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // Cuts a path that does not fit and still ends it with a zero byte. A cut name would bind
        // another file, and the check for path in the return line then gives false.
        qstrncpy(address.sun_path, name.constData(), sizeof(address.sun_path));
        // bind() makes the socket file, and closing the descriptor does not remove it. Without a
        // listen() in between, a later connect to it is refused, which is the state a killed
        // program leaves.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        return bound && QFileInfo::exists(path);
    }

    // Both paths are set before the constructor's body runs, as the base class with dir is built
    // first; the body already stores them as FromPath and ToPath.
    QString source = dir.path() + QStringLiteral("/src");
    // Not created by the fixture. Many tests take its absence after a run as the proof that
    // nothing was copied, so a test that wants it there makes it itself.
    QString target = dir.path() + QStringLiteral("/dst");
};

// A header or done line as the window writes it (the same functions, in the
// program's C locale): today's date, then a time of day with seconds.
bool isDatedLine(const QString& line, const char* kind, const char* what = "Copying")
{
    // For "started" this is "Copying started: ", the date and " - ". The date is made in this
    // process, so it matches the program's only because initTestCase sets the C locale here.
    const QString prefix = QStringLiteral("%1 %2: %3 - ")
                               .arg(QLatin1String(what), QLatin1String(kind), DateTimeText::date(QDate::currentDate()));
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    // What follows the prefix must be the time and nothing more: "02:30:05" passes, "2:30" or a
    // time with text after it does not.
    return line.startsWith(prefix) && time.match(line.mid(prefix.size())).hasMatch();
}

// Every file and folder below root, with its bytes and its modification time.
using Snapshot = QMap<QByteArray, QByteArray>;
// Two snapshots are equal when the same paths exist with the same times and, for small regular
// files, the same bytes. Root itself is not among the entries, but a file added or removed
// directly in it shows as a changed set of paths.
Snapshot snapshot(const QString& root)
{
    Snapshot files;
    // Hidden and System bring in dot files, sockets and dangling links, which a plain listing
    // leaves out. Links to folders are listed but not entered, as FollowSymlinks is not given.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        // lstat() describes a link itself, so a dangling link gets an entry too instead of being
        // passed over.
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0)
            continue;
        // The nanoseconds matter: a file written again with the same bytes within the same second
        // still gets a different state.
        QByteArray state = QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(st.st_mtim.tv_nsec);
        // Files of 1 MiB and more are compared by time alone. Without this limit the sparse file
        // of dryRunListsAndWritesNothing, 8 TiB in size, would be read into memory.
        if (S_ISREG(st.st_mode) && st.st_size < (1 << 20))
            state += ' ' + TestFiles::readFile(path).toHex();
        files.insert(path, state);
    }
    return files;
}

// The form of the program's one-line errors on standard error: its name, the text and a line end.
// Tests compare whole outputs with it, so a second line or a missing line end fails them.
QByteArray message(const char* text)
{
    return QByteArray("tavlo: ") + text + '\n';
}

} // namespace

class HeadlessRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void runsALayoutAndLogsItAsTheWindowDoes();
    void runKeepsAttributesForTheNext();
    void exitStatuses_data();
    void exitStatuses();
    void unwritableOutputFails_data();
    void unwritableOutputFails();
    void overwriteAnswer_data();
    void overwriteAnswer();
    void terminalShowsProgressInPlace();
    void busy_data();
    void busy();
    void staleSocketIsReplaced();
    void copiesInOtherFoldersRunSideBySide();
    void listHelpVersion();
    void damagedStoreRunsNothing_data();
    void damagedStoreRunsNothing();
    void unreadableListFile();
    void lockHeldWhateverTheEnvironment_data();
    void lockHeldWhateverTheEnvironment();
    void missingSourceFailsTheRun();
    void fileSizeLimitIsAFailureLine();
    void unwritableLogFailsTheRun_data();
    void unwritableLogFailsTheRun();
    void namesEscapedOnTheTerminal();
    void dryRunListsAndWritesNothing_data();
    void dryRunListsAndWritesNothing();
    void dryRunTellsTheAnswer_data();
    void dryRunTellsTheAnswer();
    void dryRunWithoutStoreMakesNone();
    void dryRunTellsAnEmptyExclude();
    void checkReportsRottedCopies();
    void checkWithoutHashesSaysWhichCopiesHaveOne();
    void skippedLinksAreNoFailure();
    void missingDiskIsRefused_data();
    void missingDiskIsRefused();
    void lastResultByListLong();
};

void HeadlessRunTest::runsALayoutAndLogsItAsTheWindowDoes()
{
    LayoutFixture f;
    // A log from before: loaded first, so the run adds to it.
    TestFiles::writeFile(QFile::encodeName(f.file(QStringLiteral("Log.dat"))), "; a comment\r\nold line\r\n");

    // Any letter case names the layout.
    const Finished run = runToEnd(f, {QStringLiteral("--run"), QStringLiteral("NIGHTLY")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // Not on a terminal: one summary line and nothing else.
    QCOMPARE(run.out, QByteArray("Nightly: 2 entries checked, 2 files copied (9 B), 0 not overwritten, 0 failed\n"));
    // The file in the subfolder stands for both: its content shows that the walk went below the
    // top folder and made the folder it needed.
    QCOMPARE(TestFiles::readFile(QFile::encodeName(f.target + QStringLiteral("/sub/b.txt"))), QByteArray("beta"));

    const QStringList lines = f.logLines();
    // The old line, a separator, the header, two copies and the done line. The old log had two
    // lines, but the one that begins with a semicolon is not kept when the log is loaded and
    // written again.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0), QStringLiteral("old line"));
    QCOMPARE(lines.at(1), QString()); // the separator before a run header
    QVERIFY2(isDatedLine(lines.at(2), "started"), qPrintable(lines.at(2)));
    // The order is part of the check: the file in the top folder comes before the one in its
    // subfolder.
    QCOMPARE(lines.at(3), f.source + QStringLiteral("/a.txt  -->  ") + f.target + QStringLiteral("/a.txt"));
    QCOMPARE(lines.at(4), f.source + QStringLiteral("/sub/b.txt  -->  ") + f.target + QStringLiteral("/sub/b.txt"));
    QVERIFY2(isDatedLine(lines.at(5), "DONE"), qPrintable(lines.at(5)));
}

// In the user's cache folder; a dry run, which only reads it, leaves it as it was.
void HeadlessRunTest::runKeepsAttributesForTheNext()
{
    LayoutFixture f;
    // Only files changed a second or more before a run are kept.
    QTest::qSleep(1100);
    // Below the home folder given to the program, not that of the user who runs the tests. The
    // object holds just a path; exists() and entryList() look at the disk at each call, so it can
    // be made before the folder is.
    const QDir cache(f.home + QStringLiteral("/.cache/Grenholt/Tavlo/Attributes"));
    QCOMPARE(runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly"), QStringLiteral("--dry-run")}).exitCode,
             0);
    // The dry run comes first on purpose: after a real run the folder would be there anyway and
    // this would prove nothing.
    QVERIFY(!cache.exists());
    QCOMPARE(runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly")}).exitCode, 0);
    const QStringList files = cache.entryList({QStringLiteral("*.cache")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    // Kept as bytes for the comparison at the end, after a dry run that had a changed file to
    // notice.
    const QByteArray kept = TestFiles::readFile(QFile::encodeName(cache.filePath(files.first())));

    // Six bytes in place of four, written after the attributes were kept. The dry run must report
    // 6; a 4 would mean that it believed the kept attributes over the file on disk.
    TestFiles::writeFile(QFile::encodeName(f.source + QStringLiteral("/sub/b.txt")), "edited");
    const Finished dryRun =
        runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly"), QStringLiteral("--dry-run")});
    QVERIFY2(dryRun.out.startsWith("replaces\t5\t"), dryRun.out.constData());
    QVERIFY2(dryRun.out.contains("replaces\t6\t" + QFile::encodeName(f.target) + "/sub/b.txt\n"),
             dryRun.out.constData());
    // The dry run saw that b.txt differs from what was kept, yet it must not bring the kept file
    // up to date.
    QCOMPARE(TestFiles::readFile(QFile::encodeName(cache.filePath(files.first()))), kept);
}

void HeadlessRunTest::exitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("targetFileIsAFolder");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("err");

    const QString run = QStringLiteral("--run");
    QTest::newRow("all copied") << QStringList{run, "Nightly"} << false << 0 << QByteArray();
    QTest::newRow("a copy failed") << QStringList{run, "Nightly"} << true << 1 << QByteArray();
    // Its key is in the store, but the list does not name it.
    QTest::newRow("not in List.txt") << QStringList{run, "Orphan"} << false << 2
                                     << message("no layout named 'Orphan' in %LIST%; a layout is made in the window: "
                                                "type its name under the list, then Add and Update");
    QTest::newRow("unknown option")
        << QStringList{"--nightly"} << false << 2
        << QByteArray(
               "tavlo: unrecognized option '--nightly'\n"
               "Usage: tavlo [--run NAME [--answer yes|no] [--dry-run] | --check NAME [--repair] | --list [--long]]\n"
               "Try 'tavlo --help' for more information.\n");
}

void HeadlessRunTest::exitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, targetFileIsAFolder);
    QFETCH(int, status);
    QFETCH(QByteArray, err);

    // The layout "Orphan" is added to the store for each row, not just its own, so the other rows
    // also show that a key without a line in the list does no harm.
    LayoutFixture f;
    (void)Registry(f.registryPath())
        .SetStringValue(SettingsRoot + QStringLiteral("Orphan"), QStringLiteral("FromPath"), f.source);
    // A folder where a file should go binds root too.
    if (targetFileIsAFolder)
        QVERIFY(QDir().mkpath(f.target + QStringLiteral("/a.txt/x")));

    const Finished run = runToEnd(f, arguments);
    QCOMPARE(run.exitCode, status);
    // Rows without the placeholder pass through unchanged, so an empty err demands an empty
    // standard error.
    QCOMPARE(run.err, QByteArray(err).replace("%LIST%", QFile::encodeName(f.file(QStringLiteral("List.txt")))));
    // The folder a.txt blocks one of the two files. The other is still copied, so the count is 1
    // and not 2.
    if (status == 1)
        QVERIFY2(run.out.endsWith("1 failed\n"), run.out.constData());
    // A wrong call prints nothing on standard output, so a script that reads it never takes a
    // usage text for a result.
    if (status == 2)
        QVERIFY(run.out.isEmpty());
}

void HeadlessRunTest::unwritableOutputFails_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("--help") << "--help";
    QTest::newRow("--version") << "--version";
}

// As GNU programs do: output that cannot be written is an error.
void HeadlessRunTest::unwritableOutputFails()
{
    QFETCH(QString, option);
    // No layout is needed: both options are answered without one.
    RealProgram program;
    QProcess process;
    process.setProcessEnvironment(program.environment());
    // Each write to this device fails as on a full disk. The program may notice it only when its
    // buffered output is flushed, so the exit status has to be settled after that.
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(program.program(), {option});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardError().startsWith("tavlo: write error: "));
}

void HeadlessRunTest::overwriteAnswer_data()
{
    QTest::addColumn<QStringList>("answer");
    QTest::addColumn<QByteArray>("content");
    // The number expected in the summary's "not overwritten". It is at most 1, as overwriteAnswer
    // puts just one old file in the target.
    QTest::addColumn<int>("skipped");
    QTest::newRow("no answer given") << QStringList{} << QByteArray("old") << 1;
    QTest::newRow("--answer no") << QStringList{"--answer", "no"} << QByteArray("old") << 1;
    // Written with an equals sign, while the row above gives the value as an argument of its own;
    // the two rows together cover both spellings.
    QTest::newRow("--answer yes") << QStringList{"--answer=yes"} << QByteArray("alpha") << 0;
}

void HeadlessRunTest::overwriteAnswer()
{
    QFETCH(QStringList, answer);
    QFETCH(QByteArray, content);
    QFETCH(int, skipped);

    LayoutFixture f;
    f.setNumber(QStringLiteral("OverCopy"), 0); // asks before overwriting
    QVERIFY(QDir().mkpath(f.target));
    // Three bytes that differ from the source's "alpha", so the content afterwards tells whether
    // the file was replaced. sub/b.txt has no old copy and raises no question.
    TestFiles::writeFile(QFile::encodeName(f.target + QStringLiteral("/a.txt")), "old");

    const Finished run = runToEnd(f, QStringList{QStringLiteral("--run"), QStringLiteral("Nightly")} + answer);
    // A file left alone because of the answer is not a failure, so all three rows end with 0.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(TestFiles::readFile(QFile::encodeName(f.target + QStringLiteral("/a.txt"))), content);
    QVERIFY2(run.out.contains(QByteArray::number(skipped) + " not overwritten"), run.out.constData());
}

void HeadlessRunTest::terminalShowsProgressInPlace()
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("script (util-linux) is not installed, so no terminal can be given to the program");
    LayoutFixture f;
    QProcess process;
    process.setProcessEnvironment(f.environment());
    // script gives the program a terminal and passes its output on.
    process.start(script, {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-c"),
                           QStringLiteral("'%1' --run Nightly").arg(f.program()), QStringLiteral("/dev/null")});
    // Here -q keeps script's own messages out of the output, -e makes it end with the program's
    // exit status, and /dev/null takes the recording it would otherwise leave behind.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    // Drawn over itself: a carriage return, the figures, the rest of the line cleared.
    static const QRegularExpression progress(
        QStringLiteral("\r\\d+ checked, \\d+ copied, [^\r\n]*/s, [^\r\n]*\033\\[K"));
    QVERIFY2(progress.match(QString::fromUtf8(out)).hasMatch(), out.constData());
    // Cleared at the end, and the summary stands on a line of its own.
    QVERIFY2(out.contains("\r\033[KNightly: 2 entries checked, 2 files copied"), out.constData());
    // Progress moves with carriage returns alone, so the one line feed is the summary's. The
    // terminal turns it into CR LF, which does not change the count.
    QCOMPARE(out.count('\n'), 1);
}

void HeadlessRunTest::busy_data()
{
    QTest::addColumn<int>("holder"); // InstanceLock::Kind, or 0 for the settings store
    QTest::addColumn<QByteArray>("err");
    QTest::newRow("window open") << int(InstanceLock::Kind::Window) << message(HeadlessRun::WindowOpenMessage);
    QTest::newRow("run in progress") << int(InstanceLock::Kind::Run) << message(HeadlessRun::RunInProgressMessage);
    QTest::newRow("settings in use") << 0 << message("The settings are in use by another program.");
}

void HeadlessRunTest::busy()
{
    QFETCH(int, holder);
    QFETCH(QByteArray, err);

    LayoutFixture f;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(f.tmp));
    InstanceLock lock(f.app, InstanceLock::Kind(holder));
    SqliteDatabase store;
    if (holder != 0) {
        QCOMPARE(lock.acquire(), InstanceLock::Kind::Nobody);
    } else {
        QCOMPARE(store.open(QFile::encodeName(f.registryPath())), 0);
        QCOMPARE(store.exec("BEGIN EXCLUSIVE"), 0);
    }

    QElapsedTimer timer;
    timer.start();
    const Finished run = runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly")});
    // The start's budget at most, and the start and end of a process on a
    // loaded machine: neither two budgets nor a call's own longer wait.
    QVERIFY2(timer.elapsed() < 2 * Registry::StartStopBudgetMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(run.err, err);
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFileInfo::exists(f.target));
    QVERIFY(!QFileInfo::exists(f.file(QStringLiteral("Log.dat"))));
}

void HeadlessRunTest::staleSocketIsReplaced()
{
    LayoutFixture f;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(f.tmp));
    // Asked of InstanceLock itself, so the dead file lies at the name the program will use. That
    // works because both see the same runtime folder and the same app path.
    const QString socket = InstanceLock::socketPath(f.app);
    // In the user's private runtime folder, where no other user can take its name.
    QVERIFY2(socket.startsWith(f.tmp + QLatin1Char('/')), qPrintable(socket));
    QVERIFY(LayoutFixture::leaveDeadSocket(socket));

    const Finished run = runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // The run listened there itself, and took its socket away at its end.
    QVERIFY(!QFileInfo::exists(socket));
}

void HeadlessRunTest::copiesInOtherFoldersRunSideBySide()
{
    // Two fixtures have two data folders, and the lock goes by the data folder. The window lock on
    // the first must not stop a run in the second.
    LayoutFixture open;
    LayoutFixture other;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open.tmp));
    InstanceLock window(open.app, InstanceLock::Kind::Window);
    QCOMPARE(window.acquire(), InstanceLock::Kind::Nobody);

    // The same user and the same runtime folder; another data folder.
    other.tmp = open.tmp;
    const Finished run = runToEnd(other, {QStringLiteral("--run"), QStringLiteral("Nightly")});
    QCOMPARE(run.exitCode, 0);
}

void HeadlessRunTest::listHelpVersion()
{
    LayoutFixture f;
    // A name's control characters are shown as the run's summary shows them, never obeyed.
    TestFiles::writeFile(QFile::encodeName(f.file(QStringLiteral("List.txt"))),
                         "One\r\n\r\ntwo words\r\nred\x1b[31m\ttab\r\n");
    Finished run = runToEnd(f, {QStringLiteral("--list")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("One\ntwo words\nred\\#033[31m\\#011tab\n"));

    run = runToEnd(f, {QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("Usage: tavlo "));
    QVERIFY(run.err.isEmpty());

    run = runToEnd(f, {QStringLiteral("--version")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.startsWith("tavlo (Tavlo) 5.0.203\n"));
}

void HeadlessRunTest::damagedStoreRunsNothing_data()
{
    QTest::addColumn<QByteArray>("damage");
    // Whether the program moves the store away to a name ending in ".damaged". It also chooses
    // which of the two messages damagedStoreRunsNothing expects.
    QTest::addColumn<bool>("setAside");
    QTest::newRow("garbage") << QByteArray("garbage") << true;
    QTest::newRow("truncated") << QByteArray("truncated") << true;
    QTest::newRow("empty") << QByteArray("empty") << true;
    // A folder is not a broken database but something that cannot be opened at all, so it stays
    // where it is and the message gives its path.
    QTest::newRow("a folder in its place") << QByteArray("folder") << false;
}

void HeadlessRunTest::damagedStoreRunsNothing()
{
    QFETCH(QByteArray, damage);
    QFETCH(bool, setAside);

    // The layout's values are gone with the store: the defaults (~/TestSource
    // to ~/TestDestination) are no layout of the user's.
    LayoutFixture f;
    // Gives the default source folder a file. If the program fell back on the defaults, it would
    // have something to copy and TestDestination would appear, which is checked at the end.
    QDir().mkpath(f.home + QStringLiteral("/TestSource"));
    TestFiles::writeFile(QFile::encodeName(f.home + QStringLiteral("/TestSource/t.txt")));
    const QByteArray store = QFile::encodeName(f.registryPath());
    const QByteArray content = TestFiles::readFile(store);
    // Makes sure that the store has more than one page of 4096 bytes, so that the cut below takes
    // away real content.
    QVERIFY(content.size() > 4096);
    if (damage == "garbage") {
        // The same 8192 bytes each time, so a failure can be repeated. The first byte is 0, the
        // second 7919 % 251 = 138, which already differs from the text that begins an SQLite file.
        QByteArray noise(8192, '\0');
        for (qsizetype i = 0; i < noise.size(); ++i)
            noise[i] = char(i * 7919 % 251);
        TestFiles::writeFile(store, noise);
    } else if (damage == "truncated") {
        // The extra 100 bytes put the cut inside a page: a store of 16384 bytes is cut to 8292,
        // which is two pages of 4096 and a piece.
        TestFiles::writeFile(store, content.left(content.size() / 2 + 100));
    } else if (damage == "empty") {
        TestFiles::writeFile(store, QByteArray());
    } else {
        QVERIFY(QFile::remove(f.registryPath()));
        QVERIFY(QDir().mkpath(f.registryPath()));
    }

    const Finished run = runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly")});
    QCOMPARE(run.exitCode, 3);
    const QString cannotOpen =
        QStringLiteral("The settings store %1 cannot be opened; the layout's values cannot be read.")
            .arg(f.registryPath());
    QCOMPARE(run.err, setAside ? message(HeadlessRun::StoreDamagedMessage) : message(qPrintable(cannotOpen)));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFileInfo::exists(f.target));
    QVERIFY(!QFileInfo::exists(f.home + QStringLiteral("/TestDestination")));
    // The damaged store is kept under the new name for the user; where nothing was set aside, no
    // such name may appear.
    QCOMPARE(QFileInfo::exists(f.registryPath() + QStringLiteral(".damaged")), setAside);
}

void HeadlessRunTest::unreadableListFile()
{
    LayoutFixture f;
    // A folder in place of the file fails to be read for root as well, which taking away the read
    // permission would not do.
    QVERIFY(QFile::remove(f.file(QStringLiteral("List.txt"))));
    QVERIFY(QDir().mkpath(f.file(QStringLiteral("List.txt"))));
    // Both options read the list first, so they must fail alike. Were the error taken for an empty
    // list, --list would end with 0 and --run would say that the layout has no name there.
    for (const QStringList& arguments : {QStringList{"--list"}, QStringList{"--run", "Nightly"}}) {
        const Finished run = runToEnd(f, arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err, message("cannot read List.txt: Is a directory"));
        QVERIFY(run.out.isEmpty());
    }
    QVERIFY(!QFileInfo::exists(f.target));
}

void HeadlessRunTest::lockHeldWhateverTheEnvironment_data()
{
    QTest::addColumn<QString>("runtime"); // below the test's folder; empty: none
    QTest::addColumn<bool>("lockFileUsable");
    QTest::newRow("no XDG_RUNTIME_DIR, as under cron") << QString() << true;
    QTest::newRow("world-writable runtime folder") << QStringLiteral("public") << true;
    // 24 times 5 characters make 120, more than the 108 bytes Linux has for a socket's path,
    // whatever the test's folder is called.
    QTest::newRow("runtime path too long for a socket") << QStringLiteral("long/").repeated(24) << true;
    QTest::newRow("lock file cannot be used") << QString() << false;
}

void HeadlessRunTest::lockHeldWhateverTheEnvironment()
{
    QFETCH(QString, runtime);
    QFETCH(bool, lockFileUsable);

    LayoutFixture f;
    // The test's lock uses the fixture's usual folder while the program gets another one, or none.
    // The two cannot meet at a socket, so what the program finds must come from the lock file in
    // the data folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(f.tmp));
    InstanceLock lock(f.app, InstanceLock::Kind::Run);
    if (lockFileUsable) {
        // The test holds the lock as a run started with another environment does.
        QCOMPARE(lock.acquire(), InstanceLock::Kind::Nobody);
    } else {
        // A folder with the lock file's name cannot be opened for writing, by root either. No lock
        // is held in this row; the program must refuse because it cannot know that.
        QVERIFY(QDir().mkpath(f.file(QLatin1String(InstanceLock::LockFileName))));
    }
    // A value that is set but empty stands for no XDG_RUNTIME_DIR at all.
    f.runtimeFolder = runtime.isEmpty() ? QString() : f.dir.path() + QLatin1Char('/') + runtime;
    if (!runtime.isEmpty()) {
        QVERIFY(QDir().mkpath(*f.runtimeFolder));
        // Read, write and enter for everybody, in Qt's own flags. Set after mkpath(), as the umask
        // would take the write permission away again.
        QVERIFY(QFile::setPermissions(*f.runtimeFolder, QFileDevice::Permissions(0x7777)));
    }

    const Finished run = runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly")});
    QCOMPARE(run.exitCode, 3);
    const char* why = lockFileUsable ? HeadlessRun::RunInProgressMessage : HeadlessRun::LockUnavailableMessage;
    // Compares just the end, so the program may say something about the runtime folder before it
    // gives the reason.
    QVERIFY2(run.err.endsWith(message(why)), run.err.constData());
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFileInfo::exists(f.target));
}

void HeadlessRunTest::missingSourceFailsTheRun()
{
    // A disk that is not mounted tonight: a failure, not a run with nothing to copy.
    LayoutFixture f;
    // A name below the test's folder that is never made.
    f.setText(QStringLiteral("FromPath"), f.dir.path() + QStringLiteral("/unmounted"));
    const Finished run = runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly")});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.endsWith(", 1 failed\n"), run.out.constData());
    QVERIFY(!QFileInfo::exists(f.target));
    const QStringList lines = f.logLines();
    // Header, skipped folder, done line. There is no separator here, as the log was empty before;
    // runsALayoutAndLogsItAsTheWindowDoes has one because of its old line.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(isDatedLine(lines.at(0), "started"), qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1),
             QStringLiteral("Folder skipped: %1/unmounted/ (No such file or directory)").arg(f.dir.path()));
    QVERIFY2(isDatedLine(lines.at(2), "DONE"), qPrintable(lines.at(2)));
}

void HeadlessRunTest::fileSizeLimitIsAFailureLine()
{
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    if (bash.isEmpty())
        QSKIP("bash is not installed, so no file-size limit can be set for the program");
    // A limit of 64 KiB (binding root too) lets the log be written, not the large file.
    LayoutFixture f;
    // 1 MiB, sixteen times the limit, while the layout's own two files stay far below it.
    TestFiles::writeFile(QFile::encodeName(f.source + QStringLiteral("/large")), QByteArray(1 << 20, 'x'));
    QProcess process;
    process.setProcessEnvironment(f.environment());
    // bash counts this limit in units of 1024 bytes. exec puts the program in bash's place, so the
    // exit status and any signal are the program's own; "$0" is the argument after the command
    // text.
    process.start(bash,
                  {QStringLiteral("-c"), QStringLiteral("ulimit -f 64 && exec \"$0\" --run Nightly"), f.program()});
    QVERIFY(process.waitForFinished(30000));
    // A write past the limit sends SIGXFSZ, which ends a process by default. The program has to
    // outlive it and get the plain error "File too large" instead.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(process.readAllStandardOutput().endsWith(", 1 failed\n"), "the summary counts the failure");
    const QString failure =
        QStringLiteral("Copy failed: %1/large  -->  %2/large (File too large)").arg(f.source, f.target);
    QVERIFY2(f.logLines().contains(failure), qPrintable(f.logLines().join(u'\n')));
    // The part that did fit must not stay behind, where it could be taken for a whole copy.
    QVERIFY(!QFileInfo::exists(f.target + QStringLiteral("/large")));
    // One file that fails does not stop the others.
    QCOMPARE(TestFiles::readFile(QFile::encodeName(f.target + QStringLiteral("/sub/b.txt"))), QByteArray("beta"));
}

void HeadlessRunTest::unwritableLogFailsTheRun_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("--run") << "--run";
    QTest::newRow("--check") << "--check";
}

void HeadlessRunTest::unwritableLogFailsTheRun()
{
    // The copies are made, the record of them is not: told, and a failure.
    QFETCH(QString, mode);
    LayoutFixture f;
    // With --check a missing target would be a failure of its own. With the folder there, the log
    // is the only thing left that can give status 1.
    QVERIFY(QDir().mkpath(f.target));
    // A folder at the log's path, so that writing fails for root too.
    QVERIFY(QDir().mkpath(f.file(QStringLiteral("Log.dat"))));
    const Finished run = runToEnd(f, {mode, QStringLiteral("Nightly")});
    QCOMPARE(run.exitCode, 1);
    const QByteArray told =
        "tavlo: The copy log " + QFile::encodeName(f.file(QStringLiteral("Log.dat"))) + " could not be written (";
    // The text goes on with the system's reason in brackets, which is not compared.
    QVERIFY2(run.err.startsWith(told), run.err.constData());
    if (mode == QStringLiteral("--run"))
        QCOMPARE(TestFiles::readFile(QFile::encodeName(f.target + QStringLiteral("/sub/b.txt"))), QByteArray("beta"));
}

void HeadlessRunTest::namesEscapedOnTheTerminal()
{
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("script (util-linux) is not installed, so no terminal can be given to the program");
    // Names that would set the terminal's title and clear its screen.
    const QString hostile = QStringLiteral("x\u001b]0;owned\u0007\u001b[2J\u009b2J");
    // The awkward name is used three times: for the layout, for a folder in its source and for a
    // link in that folder. So it reaches the summary, the progress line and the messages.
    LayoutFixture f;
    const QString source = f.source + QLatin1Char('/') + hostile;
    QVERIFY(QDir().mkpath(source));
    // Enough files that the progress line is drawn while the walk is in that folder.
    for (int i = 0; i < 3000; ++i)
        TestFiles::writeFile(QFile::encodeName(source + QStringLiteral("/f%1").arg(i)));
    // A dangling link of that name is told on standard error by the dry run.
    QCOMPARE(::symlink("nowhere", QFile::encodeName(source + QLatin1Char('/') + hostile).constData()), 0);
    TestFiles::writeFile(QFile::encodeName(f.file(QStringLiteral("List.txt"))), (hostile + "\r\n").toUtf8());
    // Used directly, as setText writes only to the key of "Nightly".
    Registry registry(f.registryPath());
    (void)registry.SetStringValue(SettingsRoot + hostile, QStringLiteral("FromPath"), f.source);
    (void)registry.SetStringValue(SettingsRoot + hostile, QStringLiteral("ToPath"), f.target);

    QProcess process;
    process.setProcessEnvironment(f.environment());
    // printf makes the same bytes as the C++ string, in octal for the shell: \302\233 is the UTF-8
    // form of U+009B. The dry run starts only if the run ended with 0, so a final 0 speaks for
    // both.
    const QString command = QStringLiteral("name=\"$(printf 'x\\033]0;owned\\007\\033[2J\\302\\2332J')\"; "
                                           "'%1' --run \"$name\" && '%1' --run \"$name\" --dry-run");
    process.start(script, {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-c"), command.arg(f.program()),
                           QStringLiteral("/dev/null")});
    // Twice the usual time, for two runs over 3000 files.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    // The program's own sequences are "\r" and "ESC[K"; no other escape gets through.
    QByteArray rest = out;
    // With the one sequence the program draws itself taken out, any escape, bell or U+009B that is
    // left came from a name.
    rest.replace("\033[K", "");
    QVERIFY2(!rest.contains('\033') && !rest.contains('\007') && !rest.contains("\xc2\x9b"), out.constData());
    // Each control byte is shown as \#and three octal digits: the escape as \#033, U+009B as its
    // two bytes \#302 and \#233. The "2J" behind the last one is ordinary text of the name.
    QVERIFY2(out.contains("x\\#033]0;owned\\#007\\#033[2J\\#302\\#2332J: "), out.constData());
    // The dry run tells this on standard error, which is the same terminal here, so one output
    // holds both.
    QVERIFY2(out.contains("Link skipped: "), out.constData());
}

void HeadlessRunTest::dryRunListsAndWritesNothing_data()
{
    QTest::addColumn<qint64>("bigFileSize"); // 0: none; else a sparse file larger than the target's free space
    QTest::addColumn<bool>("sourceMissing");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<bool>("rollbackJournal");
    QTest::newRow("fits") << qint64(0) << false << 0 << QByteArray() << false;
    QTest::newRow("fits, a store with a rollback journal") << qint64(0) << false << 0 << QByteArray() << true;
    // 2 to the power of 43 is 8 TiB. Too little space is a warning and leaves the status at 0,
    // since a dry run's work is the listing.
    QTest::newRow("does not fit") << (qint64(1) << 43) << false << 0 << QByteArray("tavlo: warning: The files to copy")
                                  << false;
    // As the run it previews would fail.
    QTest::newRow("source missing") << qint64(0) << true << 1 << QByteArray("tavlo: Folder skipped: ") << false;
}

void HeadlessRunTest::dryRunListsAndWritesNothing()
{
    QFETCH(qint64, bigFileSize);
    QFETCH(bool, sourceMissing);
    QFETCH(int, status);
    QFETCH(QByteArray, err);

    QFETCH(bool, rollbackJournal);
    LayoutFixture f;
    // Made here so that a.txt has an old copy and is listed as replaced; sub/b.txt has none and is
    // listed as new.
    QVERIFY(QDir().mkpath(f.target));
    TestFiles::writeFile(QFile::encodeName(f.target + QStringLiteral("/a.txt")), "old");
    // A store in the form another tool leaves it: an open for writing would turn it to WAL.
    if (rollbackJournal) {
        // The inner block ends the test's own connection before the store's bytes are read for the
        // later comparison.
        SqliteDatabase database;
        QCOMPARE(database.open(QFile::encodeName(f.registryPath())), 0);
        QCOMPARE(database.exec("PRAGMA journal_mode = DELETE"), 0);
    }
    // A lock file from an earlier run, which a start would write again.
    TestFiles::writeFile(QFile::encodeName(f.file(QString::fromLatin1(InstanceLock::LockFileName))), "run\n");
    if (bigFileSize) {
        // resize() without writing leaves a hole, so the file has its size but takes next to no
        // space.
        QFile big(f.source + QStringLiteral("/sub/big"));
        if (!big.open(QIODevice::WriteOnly) || !big.resize(bigFileSize))
            QSKIP("the file system takes no sparse file this large");
    }
    if (sourceMissing)
        TestFiles::removeTree(QFile::encodeName(f.source));
    // Both records are taken when all preparation is done; a write by the test after this point
    // would look like one by the program.
    const QByteArray store = TestFiles::readFile(QFile::encodeName(f.registryPath()));
    const Snapshot before = snapshot(f.dir.path());

    const Finished run = runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly"), QStringLiteral("--dry-run")});
    QCOMPARE(run.exitCode, status);
    // A row without a text demands silence. A row with one gives just the start, as paths and
    // sizes follow.
    QVERIFY2(err.isEmpty() ? run.err.isEmpty() : run.err.startsWith(err), run.err.constData());
    QStringList lines = QString::fromUtf8(run.out).split(u'\n');
    // The output ends in a line feed, which leaves an empty last piece. Taking it off makes the
    // total the last line.
    QCOMPARE(lines.takeLast(), QString());
    QStringList expected;
    if (!sourceMissing) {
        expected.append(QStringLiteral("replaces\t5\t") + f.target + QStringLiteral("/a.txt"));
        expected.append(QStringLiteral("new\t4\t") + f.target + QStringLiteral("/sub/b.txt"));
    }
    if (bigFileSize)
        expected.append(QStringLiteral("new\t%1\t%2/sub/big").arg(bigFileSize).arg(f.target));
    // 9 is 5 + 4: the replaced a.txt counts with its new size, not with the 3 bytes of the old
    // copy. With the large file the sum is 8796093022208 + 9.
    const qint64 bytes = (sourceMissing ? 0 : 9) + bigFileSize;
    // The bytes stand in the line twice and one arg() fills both places: "total\t9\t2 files, 9
    // bytes; ". With the source missing all three figures are 0.
    const QString total = QStringLiteral("total\t%1\t%2 files, %1 bytes; ").arg(bytes).arg(expected.size());
    QVERIFY2(lines.last().startsWith(total), qPrintable(lines.last()));
    // Checks the end of the total line and takes it off, so that what remains must equal the
    // expected lines in number and order. The free space in between varies and is not compared.
    QVERIFY2(lines.takeLast().endsWith(QStringLiteral(" bytes free on ") + f.target), run.out.constData());
    QCOMPARE(lines, expected);

    // Nothing written: no target folder, no log, the store as it was, the old target kept.
    QVERIFY(!QFileInfo::exists(f.target + QStringLiteral("/sub")));
    QVERIFY(!QFileInfo::exists(f.file(QStringLiteral("Log.dat"))));
    QCOMPARE(TestFiles::readFile(QFile::encodeName(f.registryPath())), store);
    QCOMPARE(TestFiles::readFile(QFile::encodeName(f.target + QStringLiteral("/a.txt"))), QByteArray("old"));
    // Nor anything else: the data folder, the store's folder and the lock file as they were.
    QCOMPARE(snapshot(f.dir.path()), before);
}

void HeadlessRunTest::dryRunTellsAnEmptyExclude()
{
    LayoutFixture f;
    f.setNumber(QStringLiteral("Exclude"), 1);
    const Finished run = runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly"), QStringLiteral("--dry-run")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith("total\t0\t0 files, 0 bytes; "), run.out.constData());
    QCOMPARE(run.err, QByteArray("tavlo: warning: \"Excludes named files /EXCLUDE:File\" is ticked with no text: "
                                 "every file is left out.\n"));
}

void HeadlessRunTest::dryRunWithoutStoreMakesNone()
{
    // No store: the run would refuse the layout, which has no values, and so
    // does its preview; no store is made.
    LayoutFixture f;
    // List.txt still names the layout, so the refusal comes from the missing values and not from
    // an unknown name.
    QVERIFY(QFile::remove(f.registryPath()));
    const Snapshot before = snapshot(f.dir.path());
    const Finished run = runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly"), QStringLiteral("--dry-run")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains("has no stored values"), run.err.constData());
    // Opening a database that is not there would normally create it; the equal snapshots show that
    // this did not happen, nor a lock file or log.
    QCOMPARE(snapshot(f.dir.path()), before);

    // A run that holds the lock is still seen.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(f.tmp));
    InstanceLock held(f.app, InstanceLock::Kind::Run);
    QCOMPARE(held.acquire(), InstanceLock::Kind::Nobody);
    const Finished busy =
        runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly"), QStringLiteral("--dry-run")});
    // With the lock held the answer is 3 and no longer 2, so the lock is looked at before the
    // layout's values.
    QCOMPARE(busy.exitCode, 3);
}

void HeadlessRunTest::dryRunTellsTheAnswer_data()
{
    QTest::addColumn<QStringList>("answer");
    // The first field of the line for a.txt, the one file with an old copy in the target.
    QTest::addColumn<QString>("kind");
    QTest::newRow("no answer: asked, answered no") << QStringList{} << "would ask";
    QTest::newRow("--answer no") << QStringList{"--answer", "no"} << "would ask";
    QTest::newRow("--answer yes: replaced") << QStringList{"--answer", "yes"} << "replaces";
}

void HeadlessRunTest::dryRunTellsTheAnswer()
{
    QFETCH(QStringList, answer);
    QFETCH(QString, kind);
    LayoutFixture f;
    f.setNumber(QStringLiteral("OverCopy"), 0); // asks before overwriting
    QVERIFY(QDir().mkpath(f.target));
    TestFiles::writeFile(QFile::encodeName(f.target + QStringLiteral("/a.txt")), "old");
    const Finished run = runToEnd(
        f, QStringList{QStringLiteral("--run"), QStringLiteral("Nightly"), QStringLiteral("--dry-run")} + answer);
    QCOMPARE(run.exitCode, 0);
    // Only the first line is compared. The size is the source's 5 bytes, not the old copy's 3.
    QCOMPARE(QString::fromUtf8(run.out).split(u'\n').first(), kind + QStringLiteral("\t5\t") + f.target + "/a.txt");
}

void HeadlessRunTest::checkReportsRottedCopies()
{
    LayoutFixture f;
    f.setNumber(QStringLiteral("SubDir"), 1);
    f.setNumber(QStringLiteral("Verify"), 1);
    const QStringList check{QStringLiteral("--check"), QStringLiteral("Nightly")};
    // A target that is not there (a disk not mounted) fails the check, told and logged.
    Finished missing = runToEnd(f, check);
    QCOMPARE(missing.exitCode, 1);
    const QString skipped = QStringLiteral("Folder skipped: %1/ (No such file or directory)").arg(f.target);
    QCOMPARE(QString::fromUtf8(missing.err), QStringLiteral("tavlo: ") + skipped + u'\n');
    QVERIFY2(missing.out.endsWith(", 1 could not be read\n"), missing.out.constData());
    QCOMPARE(f.logLines().mid(1, 1), QStringList{skipped});
    QVERIFY2(isDatedLine(f.logLines().first(), "started", "Checking"), qPrintable(f.logLines().first()));

    QCOMPARE(runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly")}).exitCode, 0);
    const QByteArray rotted = QFile::encodeName(f.target + QStringLiteral("/sub/b.txt"));
    if (::getxattr(rotted.constData(), "user.tavlo.xxh128", nullptr, 0) < 0)
        QSKIP("the test folder's file system takes no user extended attributes");

    Finished run = runToEnd(f, check);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("Checked 2 files: 0 failed, 0 changed since they were copied, 0 without a recorded "
                                 "hash\n"));

    // One byte changed as a bad disk would, its time kept; a file put there by hand has no hash.
    QVERIFY(TestFiles::rotByte(rotted, 0));
    TestFiles::writeFile(QFile::encodeName(f.target + QStringLiteral("/by hand")), "x");

    run = runToEnd(f, check);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    const QString failed = QStringLiteral("Check failed: ") + f.target +
                           QStringLiteral("/sub/b.txt (the content changed since it was copied, but its size and "
                                          "time did not)");
    QCOMPARE(QString::fromUtf8(run.out),
             failed + QStringLiteral("\nChecked 2 files: 1 failed, 0 changed since they were copied, 1 without a "
                                     "recorded hash\n"));
    // Logged as a run is, with a header of its own, at the log's end: the
    // separator, a header, the failed line, a done line.
    const QStringList all = f.logLines();
    const QStringList lines = all.mid(all.size() - 4);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QString());
    QVERIFY2(isDatedLine(lines.at(1), "started", "Checking"), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), failed);
    QVERIFY2(isDatedLine(lines.at(3), "DONE", "Checking"), qPrintable(lines.at(3)));

    // --repair copies the damaged copy again from its source, which still
    // holds what was copied: told, logged before the done line, and the
    // check that follows finds nothing wrong.
    const QStringList repair = check + QStringList{QStringLiteral("--repair")};
    run = runToEnd(f, repair);
    QCOMPARE(run.exitCode, 0);
    const QString again = QStringLiteral("Copied again: %1/sub/b.txt  -->  %2/sub/b.txt").arg(f.source, f.target);
    QVERIFY2(QString::fromUtf8(run.out).endsWith(failed +
                                                 QStringLiteral("\nChecked 2 files: 1 failed, 0 changed since "
                                                                "they were copied, 1 without a recorded hash\n") +
                                                 again + QStringLiteral("\n1 copy copied again\n")),
             run.out.constData());
    QCOMPARE(f.logLines().mid(f.logLines().size() - 3, 2), (QStringList{failed, again}));
    QCOMPARE(runToEnd(f, check).exitCode, 0);
    // A source changed since, with its size and time kept: nothing is copied over the damaged copy.
    const QByteArray source = QFile::encodeName(f.source + QStringLiteral("/sub/b.txt"));
    QVERIFY(TestFiles::rotByte(rotted, 0));
    QVERIFY(TestFiles::rotByte(source, 1));
    run = runToEnd(f, repair);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.endsWith("(not copied again: its source is no longer what was copied)\n0 copies copied again, 1 "
                              "not (the log says why)\n"),
             run.out.constData());

    QCOMPARE(runToEnd(f, {QStringLiteral("--check"), QStringLiteral("Nobody")}).exitCode, 2);
}

void HeadlessRunTest::checkWithoutHashesSaysWhichCopiesHaveOne()
{
    LayoutFixture f;
    QCOMPARE(runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly")}).exitCode, 0);
    const Finished run = runToEnd(f, {QStringLiteral("--check"), QStringLiteral("Nightly")});
    // Copies without a hash are no failure: nothing is known to be wrong with them. The note on
    // standard error tells the user why the check covered 0 files.
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("Checked 0 files: 0 failed, 0 changed since they were copied, 2 without a recorded "
                                 "hash\n"));
    QCOMPARE(run.err, QByteArray("tavlo: Only copies made with \"Verify copies /V\" carry a hash to check against.\n"));
}

void HeadlessRunTest::skippedLinksAreNoFailure()
{
    LayoutFixture f;
    const QByteArray source = QFile::encodeName(f.source);
    // Both links hold relative names, which count from the folder the link is in; the end of this
    // test depends on that.
    QCOMPARE(::symlink("missing", (source + "/gone").constData()), 0);
    QCOMPARE(::symlink("sub", (source + "/linked").constData()), 0);
    const QStringList skipped = {QStringLiteral("Link skipped: %1/gone (the link points nowhere)").arg(f.source),
                                 QStringLiteral("Link skipped: %1/linked (a link to a folder)").arg(f.source)};

    // The preview tells them as the run will, and neither fails.
    Finished run = runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly"), QStringLiteral("--dry-run")});
    QCOMPARE(run.exitCode, 0);
    // The join puts the program's name in front of the second message too, so both lines are
    // compared whole and in this order.
    QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("tavlo: ") + skipped.join(QStringLiteral("\ntavlo: ")) + u'\n');

    run = runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.endsWith(", 0 failed\n"), run.out.constData());
    const QStringList lines = f.logLines();
    QCOMPARE(lines.filter(QStringLiteral("Link skipped: ")), skipped);
    // A link to a folder is not followed: neither the link nor a second copy of sub may be in the
    // target.
    QVERIFY(!QFileInfo::exists(f.target + QStringLiteral("/linked")));

    // With /B both are links in the target.
    f.setNumber(QStringLiteral("CopyLinks"), 1);
    run = runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly")});
    QCOMPARE(run.exitCode, 0);
    // symLinkTarget() gives an absolute path, worked out from the link's own folder. A result
    // below the target shows that the relative text was copied as it was and does not lead back to
    // the source.
    QCOMPARE(QFileInfo(f.target + QStringLiteral("/gone")).symLinkTarget(), f.target + QStringLiteral("/missing"));
    QCOMPARE(QFileInfo(f.target + QStringLiteral("/linked")).symLinkTarget(), f.target + QStringLiteral("/sub"));
}

void HeadlessRunTest::missingDiskIsRefused_data()
{
    QTest::addColumn<QString>("toPath");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<int>("status");

    // ExtDisk is not there, so the target's parent is missing. "/dst" is missing as well, but its
    // parent, the test's folder, exists; that alone makes the difference between 3 and 0.
    QTest::newRow("disk missing") << "/ExtDisk/Photos" << false << 3;
    QTest::newRow("disk missing, dry run") << "/ExtDisk/Photos" << true << 3;
    QTest::newRow("parent there") << "/dst" << false << 0;
    QTest::newRow("parent there, dry run") << "/dst" << true << 0;
}

void HeadlessRunTest::missingDiskIsRefused()
{
    QFETCH(QString, toPath);
    QFETCH(bool, dryRun);
    QFETCH(int, status);

    LayoutFixture f;
    const QString target = f.dir.path() + toPath;
    f.setText(QStringLiteral("ToPath"), target);
    QStringList arguments{QStringLiteral("--run"), QStringLiteral("Nightly")};
    if (dryRun)
        arguments.append(QStringLiteral("--dry-run"));
    const Finished run = runToEnd(f, arguments);
    QCOMPARE(run.exitCode, status);
    if (status == 3) {
        // Drops the last part: for ".../ExtDisk/Photos" the message must name ".../ExtDisk".
        const QString parent = QFileInfo(target).path();
        QCOMPARE(run.err, message(qPrintable(QStringLiteral("The target folder's parent %1 does not exist; is the "
                                                            "disk mounted?")
                                                 .arg(parent))));
        QVERIFY(run.out.isEmpty());
        // Making the parent would fill the empty mount point on the system's own disk.
        QVERIFY(!QFileInfo::exists(parent));
        // Nothing written: no log either.
        QVERIFY(!QFileInfo::exists(f.file(QStringLiteral("Log.dat"))));
    } else {
        // The folder is made as it always was; a dry run makes nothing.
        QCOMPARE(QFileInfo::exists(target + QStringLiteral("/a.txt")), !dryRun);
    }
}

void HeadlessRunTest::lastResultByListLong()
{
    LayoutFixture f;
    const auto listed = [&f] {
        const Finished list = runToEnd(f, {QStringLiteral("--list"), QStringLiteral("--long")});
        return QString::fromUtf8(list.out).split(u'\n', Qt::SkipEmptyParts);
    };
    // Never run: its line says so.
    QCOMPARE(listed(), (QStringList{QStringLiteral("Other\t-\tnever\t0\t0\t0\t0"),
                                    QStringLiteral("Nightly\t-\tnever\t0\t0\t0\t0")}));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QCOMPARE(runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly")}).exitCode, 0);
    QStringList lines = listed();
    QCOMPARE(lines.size(), 2);
    // A layout without stored values gets no key from a listing.
    QCOMPARE(lines.at(0), QStringLiteral("Other\t-\tnever\t0\t0\t0\t0"));
    QStringList fields = lines.at(1).split(u'\t');
    QCOMPARE(fields.size(), 7);
    QCOMPARE(fields.at(0), QStringLiteral("Nightly"));
    const QDateTime ended = QDateTime::fromString(fields.at(1), Qt::ISODate);
    QVERIFY2(ended >= before && ended <= QDateTime::currentDateTime().addSecs(1), qPrintable(fields.at(1)));
    QCOMPARE(fields.mid(2), (QStringList{"done", "0", "2", "9", "0"}));

    // A folder where a file should go: the next run fails, and says so.
    QVERIFY(QFile::remove(f.target + QStringLiteral("/sub/b.txt")));
    QVERIFY(QDir().mkpath(f.target + QStringLiteral("/sub/b.txt/x")));
    QCOMPARE(runToEnd(f, {QStringLiteral("--run"), QStringLiteral("Nightly")}).exitCode, 1);
    fields = listed().at(1).split(u'\t');
    QCOMPARE(fields.mid(2), (QStringList{"failed", "1", "1", "5", "0"}));
    // A run the window cancelled, as it keeps it.
    Registry registry(f.registryPath());
    LastResult::store(registry, QStringLiteral("Nightly"),
                      {QDateTime::currentDateTime(), LastResult::End::Cancelled, 0, 4, 1024, 3});
    fields = listed().at(1).split(u'\t');
    QCOMPARE(fields.mid(2), (QStringList{"cancelled", "0", "4", "1024", "3"}));
    // The plain list stays as it was.
    QCOMPARE(runToEnd(f, {QStringLiteral("--list")}).out, QByteArray("Other\nNightly\n"));
    QCOMPARE(runToEnd(f, {QStringLiteral("--long")}).exitCode, 2);
}

// Makes a QCoreApplication, so the tests themselves need no display either.
QTEST_GUILESS_MAIN(HeadlessRunTest)
#include "tst_HeadlessRun.moc"
