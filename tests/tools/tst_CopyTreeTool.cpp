// The command-line tool: flags reach the engine, the log is printed with the
// failure count last, the exit status tells failures and bad usage apart.
#include "support/FuseDisk.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>
#include <utility>

namespace {

// What one run of the tool left behind. The two streams are kept apart so that a test can tell log
// lines from usage errors.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The output of a command, its lines sorted.
QStringList sortedOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // find lists entries in the order the file system gives them, which may differ between two
    // equal trees; sorting makes the lists comparable.
    lines.sort();
    return lines;
}

// Every link below folder with its text, and every file and folder, as find tells them.
QStringList linksAndFiles(const QString& folder)
{
    // The commas make find try all three parts on each entry, and the type tests let just one of
    // them print. %P is the path below the folder, so trees in different places give the same
    // lines; %l is the link's text. -mindepth 1 leaves out the folder itself.
    return sortedOutput(QStringLiteral("find"),
                        {folder, "-mindepth", "1", "-type", "l", "-printf", "link %P -> %l\n", ",", "-type", "f",
                         "-printf", "file %P\n", ",", "-type", "d", "-printf", "folder %P\n"});
}

// Runs the built tool to its end, waiting 30 s at most, and collects its exit status and both
// streams.
ToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(COPYTREE_PATH), arguments);
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// Each test drives the real executable as a separate process and judges it by its exit status, its
// output and the files on disk; nothing of the engine is linked to or called here.
class CopyTreeToolTest : public QObject {
    Q_OBJECT

private slots:
    void badFlags_data();
    void badFlags();
    void runPrintsLogAndStatus();
    void failuresCountedAndExitOne();
    void linksAsCopiedByCpArchive();
    void killedRunSweptByTheNext();
};

// Each row trips a different check in the tool: the parser itself, the yes/no answer, the ISO
// date, the positional arguments, and the comparison of the two folders. The last row differs from
// the source just by a trailing slash and has no -S, so the same folder must be refused without
// subfolders too.
void CopyTreeToolTest::badFlags_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown flag") << QStringList({"--from", "/tmp", "--bogus"});
    QTest::newRow("bad answer") << QStringList({"--answer", "maybe"});
    QTest::newRow("bad date") << QStringList({"-D", "14.12.2005"});
    QTest::newRow("stray argument") << QStringList({"somewhere"});
    QTest::newRow("target inside source, with subfolders")
        << QStringList({"--from", "/nowhere", "--to", "/nowhere/inner", "-S"});
    QTest::newRow("target is the source") << QStringList({"--from", "/nowhere", "--to", "/nowhere/"});
}

void CopyTreeToolTest::badFlags()
{
    QFETCH(QStringList, arguments);
    const ToolRun run = runTool(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("Usage:")), qPrintable(run.err));
    // The message and the help go to stderr, so an empty stdout shows that no log line was printed
    // before the refusal.
    QVERIFY(run.out.isEmpty());
}

// One run with many flags, checked line by line, then a second run that shows what the first did
// to the source's attribute bits.
void CopyTreeToolTest::runPrintsLogAndStatus()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    TestFiles::makeFolder(root + "/src");
    TestFiles::makeFolder(root + "/src/sub");
    TestFiles::writeFile(root + "/src/keep.txt", "new");
    TestFiles::writeFile(root + "/src/skip.log");
    TestFiles::writeFile(root + "/src/sub/deep.txt");
    TestFiles::makeFolder(root + "/dst");
    TestFiles::writeFile(root + "/dst/keep.txt", "old");

    const QString src = dir.path() + QStringLiteral("/src");
    const QString dst = dir.path() + QStringLiteral("/dst");
    // The pattern is in capitals while the files end in .txt, so matching must ignore case;
    // skip.log falls outside it. The files were written just now and so pass the date of 2000.
    const ToolRun run =
        runTool({"--from", src, "--to", dst, "-S", "--pattern", "*.TXT", "--answer", "yes", "-M", "-D", "2000-01-01"});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // One question, the start line, two copies, the status and the failure count make 6. The
    // question precedes the start line because it is settled before copying begins.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(0),
             QStringLiteral("The file %1/keep.txt already exists. Do you wish to overwrite it? Yes").arg(dst));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("Copying started: ")));
    QCOMPARE(lines.at(2), QStringLiteral("%1/keep.txt  -->  %2/keep.txt").arg(src, dst));
    QCOMPARE(lines.at(3), QStringLiteral("%1/sub/deep.txt  -->  %2/sub/deep.txt").arg(src, dst));
    QCOMPARE(lines.at(4), QStringLiteral("Status: File Attribute bit Checking..."));
    QCOMPARE(lines.at(5), QStringLiteral("Failed: 0"));
    QCOMPARE(TestFiles::readFile(root + "/dst/keep.txt"), QByteArray("new"));

    // /M cleared the bits of what it copied: a second run over every name copies only the rest.
    const ToolRun again = runTool({"--from", src, "--to", dst, "-S", "-M", "-Y"});
    const QStringList againLines = again.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(again.exitCode, 0);
    // No question this time, because of -Y, and one copy instead of two: start, skip.log, status
    // and count make 4. Without --pattern the tool falls back to *.*, which lets skip.log through.
    QCOMPARE(againLines.size(), 4);
    QCOMPARE(againLines.at(1), QStringLiteral("%1/skip.log  -->  %2/skip.log").arg(src, dst));
}

// Two of three copies fail, and the one between them must still be made: a failure is counted and
// does not end the run.
void CopyTreeToolTest::failuresCountedAndExitOne()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    TestFiles::makeFolder(root + "/src");
    for (const char* name : {"a", "b", "c"})
        TestFiles::writeFile(root + "/src/" + name);
    // Folders where the copies of a and c should go make both fail, even for root.
    for (const char* folder : {"/dst", "/dst/a", "/dst/c"})
        TestFiles::makeFolder(root + folder);

    const ToolRun run =
        runTool({"--from", dir.path() + QStringLiteral("/src"), "--to", dir.path() + QStringLiteral("/dst")});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.filter(QStringLiteral("Copy failed: ")).size(), 2);
    // The count must agree with the number of "Copy failed: " lines, and it must be the last line,
    // where a script would look for it.
    QCOMPARE(lines.last(), QStringLiteral("Failed: 2"));
    QCOMPARE(TestFiles::readFile(root + "/dst/b"), QByteArray("x"));
}

// Copies one tree of links twice, with and without -B, and takes cp -a as the measure for the
// first.
void CopyTreeToolTest::linksAsCopiedByCpArchive()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    const QString src = dir.path() + QStringLiteral("/src");
    for (const char* folder : {"/src", "/src/sub", "/outside"})
        TestFiles::makeFolder(root + folder);
    TestFiles::writeFile(root + "/src/file.txt");
    TestFiles::writeFile(root + "/src/sub/inner.txt");
    TestFiles::writeFile(root + "/outside/o.txt");
    const QByteArray absolute = root + "/src/file.txt";
    // Name below src, then link text. Three lead to files (rel, abs, sub/sideways), two to folders
    // (sub/up, linked) and one nowhere (gone); the second run treats these groups differently.
    const QList<std::pair<QByteArray, QByteArray>> links = {{"rel", "file.txt"}, {"abs", absolute},
                                                            {"sub/up", ".."},    {"sub/sideways", "../file.txt"},
                                                            {"gone", "missing"}, {"linked", "../outside"}};
    for (const auto& [name, text] : links)
        QCOMPARE(::symlink(text.constData(), (root + "/src/" + name).constData()), 0);

    // With -B the links are as cp -a makes them: the same names, the same texts.
    const ToolRun withLinks = runTool({"--from", src, "--to", dir.path() + QStringLiteral("/dst"), "-S", "-E", "-B"});
    QCOMPARE(withLinks.exitCode, 0);
    // The folder cp must not exist yet: cp then makes it the copy of src, while an existing one
    // would receive src inside it and shift each path by one level.
    QVERIFY(QProcess::execute(QStringLiteral("cp"), {"-a", src, dir.path() + QStringLiteral("/cp")}) == 0);
    const QStringList copied = linksAndFiles(dir.path() + QStringLiteral("/dst"));
    // Counting the links first keeps the comparison below from passing on two lists that are equal
    // but lack them, such as two empty ones.
    QCOMPARE(copied.filter(QStringLiteral("link ")).size(), links.size());
    QCOMPARE(copied, linksAndFiles(dir.path() + QStringLiteral("/cp")));

    // Without it the links to files are copied as files, and the others told, as no failure.
    const ToolRun withoutLinks = runTool({"--from", src, "--to", dir.path() + QStringLiteral("/plain"), "-S", "-E"});
    QCOMPARE(withoutLinks.exitCode, 0);
    // The three links to files appear as plain files beside the two real ones, which with the
    // folder sub makes six entries; gone, linked and sub/up leave nothing behind.
    QCOMPARE(linksAndFiles(dir.path() + QStringLiteral("/plain")),
             QStringList(
                 {"file abs", "file file.txt", "file rel", "file sub/inner.txt", "file sub/sideways", "folder sub"}));
    const QStringList lines = withoutLinks.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.filter(QStringLiteral("Link skipped: ")),
             QStringList({QStringLiteral("Link skipped: %1/gone (the link points nowhere)").arg(src),
                          QStringLiteral("Link skipped: %1/linked (a link to a folder)").arg(src),
                          QStringLiteral("Link skipped: %1/sub/up (a link to a folder)").arg(src)}));
    QCOMPARE(lines.last(), QStringLiteral("Failed: 0"));
}

// Kills a copy midway, checks what it leaves, and expects the next run with the same arguments to
// remove that and finish the job.
void CopyTreeToolTest::killedRunSweptByTheNext()
{
    // On FAT every temporary file has a name (no unnamed files), and through
    // FUSE a copy is slow enough to be killed in the middle.
    FuseDisk disk(FuseDisk::Kind::Fat32);
    if (const auto& why = disk.unavailable())
        QSKIP(qPrintable(QStringLiteral("FAT32 cannot be mounted here: ") + *why));
    QTemporaryDir dir;
    const QByteArray source = QFile::encodeName(dir.path()) + "/src";
    TestFiles::makeFolder(source);
    TestFiles::makeFolder(source + "/sub");
    // 24 << 20 is 25165824 bytes, filled as 6291456 words of 4 bytes, so no uninitialized byte
    // remains. The fixed seed gives the same content on each run of the test.
    QByteArray content(24 << 20, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    TestFiles::writeFile(source + "/sub/big.bin", content);
    const QByteArray target = disk.root() + "/dst";
    const QStringList arguments{"--from", QFile::decodeName(source), "--to", QFile::decodeName(target), "-E", "-Y"};
    // The entries of a folder that the tool made for its own use, told by their prefix.
    const auto ownNames = [](const QByteArray& folder) {
        QList<QByteArray> names = TestFiles::entries(folder);
        names.removeIf([](const QByteArray& name) { return !name.startsWith(".tavlo~"); });
        return names;
    };

    QProcess killed;
    killed.start(QStringLiteral(COPYTREE_PATH), arguments);
    QElapsedTimer waited;
    waited.start();
    // Ends when the temporary file shows up, when the tool has ended, or after 20 s. The check
    // below looks again to tell the first case from the others.
    while (ownNames(target + "/sub").isEmpty() && killed.state() != QProcess::NotRunning && waited.elapsed() < 20000)
        QThread::msleep(5);
    if (ownNames(target + "/sub").isEmpty())
        QSKIP("the copy ended before it could be killed");
    // SIGKILL cannot be caught, so the tool gets no chance to tidy up; SIGTERM would be read as a
    // request to stop the run.
    killed.kill();
    // The process must be gone before its leftovers are counted, or the folder could still change.
    QVERIFY(killed.waitForFinished(10000));
    // The copy's temporary file and, in the top folder, the run's mark.
    const QList<QByteArray> leftovers = ownNames(target + "/sub");
    QCOMPARE(leftovers.size(), 1);
    QCOMPARE(ownNames(target).size(), 1);

    // FAT keeps times to 2 s: the leftover must be older than the next run.
    QThread::msleep(2100);
    const ToolRun next = runTool(arguments);
    QCOMPARE(next.exitCode, 0);
    // The newline in the expected text makes the path end there, so a longer name would not match.
    QVERIFY2(next.out.contains(QStringLiteral("Leftover removed: ") +
                               QFile::decodeName(target + "/sub/" + leftovers.first()) + u'\n'),
             qPrintable(next.out));
    // With sub alone in the top folder, the killed run's mark is gone as well, and the second run
    // has left none of its own.
    QCOMPARE(TestFiles::entries(target), QList<QByteArray>({"sub"}));
    QCOMPARE(TestFiles::entries(target + "/sub"), QList<QByteArray>({"big.bin"}));
    QCOMPARE(TestFiles::readFile(target + "/sub/big.bin"), content);
}

// Needs no display: the macro sets up a QCoreApplication, which is enough for QProcess.
QTEST_GUILESS_MAIN(CopyTreeToolTest)
#include "tst_CopyTreeTool.moc"
