// Nothing a backup holds is lost: worlds in which "tavlo --run" once removed,
// moved away or missed the good copy, each run through the real program. Each
// case says what the source, the target and its history hold afterwards.
#include "LayoutProgram.h"
#include "engine/EngineTuning.h"
#include "engine/History.h"
#include "options/LayoutOptions.h"
#include "platform/TargetLock.h"
#include "platform/TemporaryFile.h"
#include "platform/UniqueFd.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <csignal>
#include <poll.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <utime.h>

namespace {

enum class World {
    // src/Taxes can be listed but not entered (mode 0644), as after a mistaken chmod -R -x.
    UnsearchableFolder,
    // A /M /P run copied src/keep; then the target lost keep/f03.txt.
    LostFromTarget,
    // A /M /P run copied src/keep; then keep/f03.txt moved to keep/2026/f03.txt.
    MovedInSource,
    // From dst/incoming to dst, run once before.
    SourceInTarget,
    // /J onto a small disk that the new copy does not fit on.
    FullTarget,
    // src/Photos, and then the source folder itself, is declared a mount point
    // (in /etc/fstab) with no disk mounted on it tonight.
    UnmountedPhotos,
    UnmountedSource,
    // dst/old, gone from the source, holds dst/old/disk, where a disk is mounted.
    DiskInGoneFolder,
    // A /M run copied doc.txt and old.txt; then doc.txt was edited and its time
    // put back, and old.txt brought back as an older copy with its attributes.
    ChangesTimeHides,
    // a.txt, b.txt and sub/c.txt are one file, never copied before.
    HardLinks,
    // Another run (another home's, another user's) copies into dst meanwhile.
    AnotherRunCopying,
};

// Root's means of the worlds: a small disk, a mount point declared in a file
// system table of the run's own.
struct Mounts {
    ~Mounts()
    {
        for (auto it = mounted.crbegin(); it != mounted.crend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
    }
    bool tmpfs(const QByteArray& folder, const char* options)
    {
        TestFiles::makeFolder(folder);
        if (::mount("tavlo-test", folder.constData(), "tmpfs", 0, options) != 0)
            return false;
        mounted.append(folder);
        return true;
    }
    QList<QByteArray> mounted;
};

void plantTree(const LayoutProgram& f, const QStringList& entries)
{
    for (const QString& entry : entries) {
        const QString path = entry.section(u'=', 0, 0);
        QDir().mkpath(QFileInfo(f.dir.path() + u'/' + path).path());
        if (!entry.endsWith(u'/'))
            TestFiles::writeFile(f.path(path), entry.section(u'=', 1).toUtf8());
    }
}

// The layout's ticks from switch letters ("S Y P"): the others cleared.
void setSwitches(LayoutProgram& f, const QString& switches)
{
    const QStringList letters = switches.split(u' ', Qt::SkipEmptyParts);
    for (const LayoutOption& option : LayoutOptions) {
        if (option.check && *option.switchLetter)
            f.setNumber(QString::fromLatin1(option.storedName), letters.contains(QLatin1String(option.switchLetter)));
    }
}

const QStringList Run{QStringLiteral("--run"), QStringLiteral("Nightly")};

// A copy of another run's, in the making in dst.
QString inTheMaking()
{
    return QStringLiteral("dst/") + QString::fromLatin1(TemporaryFile::markedName("Going1")) +
           QStringLiteral("=in the making");
}

} // namespace

Q_DECLARE_METATYPE(World)

class BackupKeptTest : public QObject {
    Q_OBJECT

private slots:
    void worlds_data();
    void worlds();
    void killedWhileRemoving();
    void killedWhileKeeping();
};

void BackupKeptTest::worlds_data()
{
    QTest::addColumn<World>("world");
    QTest::addColumn<QString>("switches");
    QTest::addColumn<bool>("dryRun");
    // Run by an unprivileged user (65534 when the test runs as root).
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<int>("exitCode");
    // Below the test's folder: "path=content" holds that, "!path" is absent;
    // "H/" is the run's history folder.
    QTest::addColumn<QStringList>("holds");
    // In the log, or with the dry run in what it prints ("@" the test's folder).
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("notSaid");

    QTest::newRow("a folder listed but not entered is a failure, and its copies stay")
        << World::UnsearchableFolder << "S Y P" << false << true << 1
        << QStringList{"dst/a.txt=new a", "dst/Taxes/t00.txt=tax"} << "Folder skipped: @/src/Taxes/ (Permission denied)"
        << "Removed:";
    QTest::newRow("the dry run names that folder")
        << World::UnsearchableFolder << "S Y P" << true << true << 1 << QStringList{"dst/Taxes/t00.txt=tax"}
        << "Folder skipped: @/src/Taxes/ (Permission denied)"
        << "removes";
    QTest::newRow("/M /P copies what the target lost") << World::LostFromTarget << "S Y M P" << false << false << 0
                                                       << QStringList{"dst/keep/f03.txt=f03"} << "keep/f03.txt"
                                                       << "";
    QTest::newRow("/M /P copies a file moved in the source")
        << World::MovedInSource << "S Y M P" << false << false << 0
        << QStringList{"dst/keep/2026/f03.txt=f03", "!dst/keep/f03.txt", "dst/keep/f01.txt=f01"}
        << "Removed: @/dst/keep/f03.txt"
        << "";
    QTest::newRow("the dry run lists the moved file, and the old copy with its size")
        << World::MovedInSource << "S Y M P" << true << false << 0 << QStringList{"!dst/keep/2026/f03.txt"}
        << "keep/2026/f03.txt\nremoves\t3\t@/dst/keep/f03.txt\ntotal\t3\t1 file, 3 bytes; 1 file removed, 3 bytes;"
        << "";
    QTest::newRow("the source inside the target is never removed")
        << World::SourceInTarget << "S Y P" << false << false << 1
        << QStringList{"dst/incoming/a.txt=incoming", "dst/kept.txt=kept"}
        << "Nothing removed: the source folder lies inside the target folder"
        << "Removed:";
    QTest::newRow("/J: a copy that does not fit leaves the old one at its place")
        << World::FullTarget << "Y J" << false << false << 1 << QStringList{"dst/doc.txt=old and good", "!H/doc.txt"}
        << "No space left on device"
        << "Kept in history";
    QTest::newRow("/J: the copy that fits keeps the old one in history")
        << World::FullTarget << "Y J" << false << false << 0 << QStringList{"dst/small.txt=new", "H/small.txt=old"}
        << "Kept in history: @/dst/"
        << "";
    QTest::newRow("a subfolder whose disk is not mounted keeps its backup")
        << World::UnmountedPhotos << "S Y P" << false << false << 1
        << QStringList{"dst/Photos/p1.jpg=photo", "dst/a.txt=new a"}
        << "Nothing removed under @/src/Photos/: it is the mount point of a disk that is not mounted"
        << "Removed:";
    QTest::newRow("without /P it is a failure too")
        << World::UnmountedPhotos << "S Y" << false << false << 1 << QStringList{"dst/Photos/p1.jpg=photo"}
        << "Folder skipped: @/src/Photos/ (it is the mount point of a disk that is not mounted)"
        << "";
    QTest::newRow("a source folder whose disk is not mounted keeps its backup")
        << World::UnmountedSource << "S Y P" << false << false << 1 << QStringList{"dst/p1.jpg=photo"}
        << "Nothing removed under @/src/Photos/: it is the mount point of a disk that is not mounted"
        << "is missing or empty";
    QTest::newRow("nothing on another disk is removed")
        << World::DiskInGoneFolder << "S Y P" << false << false << 1
        << QStringList{"dst/old/disk/disk.txt=on the disk", "dst/old/note.txt=note", "!dst/gone.txt"}
        << "Not removed: @/dst/old/ (another disk is mounted there)"
        << "Removed: @/dst/old/";
    QTest::newRow("/M: changes whose time was put back are copied")
        << World::ChangesTimeHides << "Y M" << false << false << 0
        << QStringList{"dst/doc.txt=edited, time put back", "dst/old.txt=older"} << ""
        << "";
    QTest::newRow("/M: every name of a file is copied")
        << World::HardLinks << "S Y M" << false << false << 0
        << QStringList{"dst/a.txt=one file", "dst/b.txt=one file", "dst/sub/c.txt=one file"} << ""
        << "";
    QTest::newRow("one run at a time into a target")
        << World::AnotherRunCopying << "S Y P" << false << false << 3
        << QStringList{"dst/a.txt=old a", "dst/gone.txt=gone", inTheMaking()} << "Another run is copying into @/dst"
        << "Removed:";
    QTest::newRow("the dry run lists every name")
        << World::HardLinks << "S Y M" << true << false << 0 << QStringList{"!dst/sub/c.txt"} << "sub/c.txt"
        << "";
}

void BackupKeptTest::worlds()
{
    QFETCH(World, world);
    QFETCH(QString, switches);
    QFETCH(bool, dryRun);
    QFETCH(bool, unprivileged);
    QFETCH(int, exitCode);
    QFETCH(QStringList, holds);
    QFETCH(QString, said);
    QFETCH(QString, notSaid);

    const bool root = ::geteuid() == 0;
    LayoutProgram f;
    setSwitches(f, switches);
    const auto runOnce = [&f] {
        const Finished first = f.runAs(Run, false);
        QVERIFY2(first.exitCode == 0, first.err.constData());
    };
    Mounts mounts;
    QByteArray fstab;
    switch (world) {
    case World::UnsearchableFolder:
        plantTree(f, {"src/a.txt=new a", "src/Taxes/", "src/Taxes/t00.txt=tax", "dst/Taxes/", "dst/Taxes/t00.txt=tax",
                      "dst/a.txt=old a"});
        QCOMPARE(::chmod(f.path("src/Taxes").constData(), 0644), 0);
        break;
    case World::LostFromTarget:
    case World::MovedInSource:
        plantTree(f, {"src/keep/", "src/keep/f01.txt=f01", "src/keep/f02.txt=f02", "src/keep/f03.txt=f03",
                      "src/keep/f04.txt=f04"});
        runOnce();
        if (world == World::LostFromTarget) {
            QCOMPARE(::unlink(f.path("dst/keep/f03.txt").constData()), 0);
        } else {
            TestFiles::makeFolder(f.path("src/keep/2026"));
            QCOMPARE(::rename(f.path("src/keep/f03.txt").constData(), f.path("src/keep/2026/f03.txt").constData()), 0);
        }
        break;
    case World::SourceInTarget:
        plantTree(f, {"dst/incoming/", "dst/incoming/a.txt=incoming", "dst/kept.txt=kept"});
        f.setText(QStringLiteral("FromPath"), f.target + QStringLiteral("/incoming"));
        (void)f.runAs(Run, false);
        break;
    case World::FullTarget: {
        if (!root)
            QSKIP("only root mounts the small disk");
        QVERIFY(mounts.tmpfs(f.path("dst"), "size=256k"));
        const bool fits = exitCode == 0;
        const QByteArray name = fits ? "small.txt" : "doc.txt";
        TestFiles::writeFile(f.path("dst/" + name), fits ? "old" : "old and good");
        TestFiles::writeFile(f.path("src/" + name), fits ? QByteArray("new") : QByteArray(512 * 1024, 'n'));
        break;
    }
    case World::UnmountedPhotos:
    case World::UnmountedSource:
        if (!root)
            QSKIP("only root gives the run a file system table of its own");
        plantTree(
            f, {"src/a.txt=new a", "src/Photos/", "dst/a.txt=old a", "dst/k1.txt=k", "dst/k2.txt=k", "dst/k3.txt=k"});
        if (world == World::UnmountedSource) {
            f.setText(QStringLiteral("FromPath"), f.source + QStringLiteral("/Photos"));
            plantTree(f, {"dst/p1.jpg=photo"});
        } else {
            plantTree(f, {"dst/Photos/", "dst/Photos/p1.jpg=photo"});
        }
        fstab =
            "# the photo disk\nUUID=1234-ABCD " + f.path("src/Photos").replace(" ", "\\040") + " exfat noauto 0 0\n";
        break;
    case World::DiskInGoneFolder:
        if (!root)
            QSKIP("only root mounts the disk");
        plantTree(f, {"src/a.txt=new a", "src/k1.txt=k", "src/k2.txt=k", "dst/a.txt=old a", "dst/k1.txt=k",
                      "dst/k2.txt=k", "dst/gone.txt=gone", "dst/old/", "dst/old/note.txt=note"});
        QVERIFY(mounts.tmpfs(f.path("dst/old/disk"), "size=64k"));
        TestFiles::writeFile(f.path("dst/old/disk/disk.txt"), "on the disk");
        break;
    case World::ChangesTimeHides: {
        plantTree(f, {"src/doc.txt=first", "src/old.txt=older", "src/keep.txt=keep"});
        const QDateTime modified(QDate(2026, 3, 4), QTime(5, 6, 7));
        TestFiles::setModified(f.path("src/doc.txt"), modified);
        runOnce();
        // The older copy, kept by cp --preserve=all before the edit below.
        const QByteArray older = f.path("older.txt");
        QVERIFY(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("--preserve=all"), f.source + "/old.txt",
                                                         QFile::decodeName(older)}) == 0);
        TestFiles::writeFile(f.path("src/old.txt"), "newer");
        runOnce();
        QCOMPARE(TestFiles::readFile(f.path("dst/old.txt")), QByteArray("newer"));
        // A change time within two seconds of the clear could be the clear's own.
        QTest::qSleep(2100);
        TestFiles::writeFile(f.path("src/doc.txt"), "edited, time put back");
        TestFiles::setModified(f.path("src/doc.txt"), modified);
        QVERIFY(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("--preserve=all"), QFile::decodeName(older),
                                                         f.source + "/old.txt"}) == 0);
        break;
    }
    case World::AnotherRunCopying:
        plantTree(f, {"src/a.txt=new a", "src/k.txt=k", "dst/a.txt=old a", "dst/k.txt=k", "dst/gone.txt=gone",
                      inTheMaking()});
        break;
    case World::HardLinks:
        plantTree(f, {"src/a.txt=one file", "src/sub/"});
        for (const char* name : {"src/b.txt", "src/sub/c.txt"})
            QCOMPARE(::link(f.path("src/a.txt").constData(), f.path(name).constData()), 0);
        break;
    }

    if (unprivileged && root) {
        if (const QString why = f.whyNotForOtherUser(); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the test's folder is out of another user's reach: ") + why));
        QVERIFY(f.giveTo(LayoutProgram::OtherUser, LayoutProgram::OtherUser));
    }
    std::function<bool()> inChild;
    QByteArray fstabFile;
    if (!fstab.isEmpty()) {
        // The run's own table, over the system's, in a mount namespace of its own.
        fstabFile = f.path("fstab");
        TestFiles::writeFile(fstabFile, fstab);
        inChild = [fstabFile] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount(fstabFile.constData(), "/etc/fstab", nullptr, MS_BIND, nullptr) == 0;
        };
        if (!TestFiles::exists("/etc/fstab"))
            QSKIP("this system has no /etc/fstab to stand in for");
    }
    std::optional<TargetLock> otherRun;
    const OpenFolder target = OpenFolder::byPath(f.path("dst"));
    if (world == World::AnotherRunCopying) {
        otherRun.emplace(TargetLock::take(target));
        QCOMPARE(otherRun->state(), TargetLock::State::Taken);
    }
    const Finished finished =
        f.runAs(dryRun ? Run + QStringList{QStringLiteral("--dry-run")} : Run, unprivileged, inChild);
    QVERIFY2(finished.exitCode != LayoutProgram::CannotSwitch, "cannot switch users or mount the run's table");
    const QString told = QString::fromUtf8(finished.out + finished.err);
    QVERIFY2(finished.exitCode == exitCode, qPrintable(told));

    const QString text = dryRun ? told : f.log() + told;
    const auto inFolder = [&f](QString words) { return words.replace(u'@', f.dir.path()); };
    if (!said.isEmpty())
        QVERIFY2(text.contains(inFolder(said)), qPrintable(text));
    if (!notSaid.isEmpty())
        QVERIFY2(!text.contains(inFolder(notSaid)), qPrintable(text));

    QByteArray history;
    for (const QByteArray& run : TestFiles::entries(f.path("dst/") + History::FolderName))
        history = "dst/" + History::FolderName + '/' + run + '/';
    for (const QString& hold : holds) {
        const bool absent = hold.startsWith(u'!');
        QByteArray path = hold.mid(absent ? 1 : 0).section(u'=', 0, 0).toUtf8();
        if (path.startsWith("H/"))
            path = history.isEmpty() ? "no history/" + path.mid(2) : history + path.mid(2);
        if (absent)
            QVERIFY2(!TestFiles::exists(f.path(QString::fromUtf8(path))), path.constData());
        else
            QCOMPARE(TestFiles::readFile(f.path(QString::fromUtf8(path))), hold.section(u'=', 1).toUtf8());
    }
}

void BackupKeptTest::killedWhileRemoving()
{
    // kill -9 once a second batch of removals is in the log, while the first
    // goes: whatever the run had removed by then is named in "Log.dat".
    LayoutProgram f;
    setSwitches(f, QStringLiteral("S Y P"));
    constexpr int Gone = 3000;
    TestFiles::makeFolder(f.path("dst"));
    for (int i = 0; i < 2 * Gone + 1; ++i) {
        const QByteArray name = "/k" + QByteArray::number(i);
        TestFiles::writeFile(f.path("src") + name, "k");
        TestFiles::writeFile(f.path("dst") + name, "k");
    }
    for (int i = 0; i < Gone; ++i)
        TestFiles::writeFile(f.path("dst/g" + QString::number(i)), "gone");
    QProcess process;
    process.setProcessEnvironment(f.environment());
    process.start(f.program(), Run);
    QVERIFY(process.waitForStarted());
    const QByteArray logFile = QFile::encodeName(f.file(QStringLiteral("Log.dat")));
    QElapsedTimer waited;
    waited.start();
    // Looked at as often as the run can change it: a poll, not a wait for time.
    while (process.state() != QProcess::NotRunning && waited.elapsed() < 60000) {
        if (TestFiles::readFile(logFile).count("Removed: ") > qsizetype(EngineTuning::RemovalsOnRecord)) {
            process.kill();
            break;
        }
        QTest::qWait(1);
    }
    QVERIFY(process.waitForFinished(60000));
    QSet<QString> told;
    for (const QString& line : f.log().split(QStringLiteral("\r\n")))
        told.insert(line);
    int removed = 0;
    for (int i = 0; i < Gone; ++i) {
        const QString path = f.target + QStringLiteral("/g") + QString::number(i);
        if (TestFiles::exists(QFile::encodeName(path)))
            continue;
        ++removed;
        QVERIFY2(told.contains(QStringLiteral("Removed: ") + path), qPrintable(path));
    }
    qInfo("%d of %d removed when the run was killed", removed, Gone);
}

void BackupKeptTest::killedWhileKeeping()
{
    // /J, kill -9 the moment the history folder appears, as the old copy goes
    // into it: the target's path holds the old copy or the new one, whole.
    LayoutProgram f;
    setSwitches(f, QStringLiteral("Y J"));
    const QByteArray fresh(64 << 20, 'n');
    TestFiles::writeFile(f.path("src/doc.txt"), fresh);
    TestFiles::makeFolder(f.path("dst"));
    TestFiles::writeFile(f.path("dst/doc.txt"), "old and good");
    const UniqueFd watch(::inotify_init1(IN_CLOEXEC));
    QVERIFY(watch.valid());
    QVERIFY(::inotify_add_watch(watch.get(), f.path("dst").constData(), IN_CREATE) >= 0);
    QProcess process;
    process.setProcessEnvironment(f.environment());
    process.start(f.program(), Run);
    QVERIFY(process.waitForStarted());
    bool killed = false;
    for (pollfd ready{watch.get(), POLLIN, 0}; !killed && ::poll(&ready, 1, 60000) == 1;) {
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watch.get(), events, sizeof events);
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            if (event->len > 0 && QByteArray(event->name) == History::FolderName) {
                ::kill(pid_t(process.processId()), SIGKILL);
                killed = true;
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    QVERIFY(killed);
    QVERIFY(process.waitForFinished(60000));
    const QByteArray there = TestFiles::readFile(f.path("dst/doc.txt"));
    QVERIFY2(there == "old and good" || there == fresh, qPrintable(QString::number(there.size())));
}

QTEST_GUILESS_MAIN(BackupKeptTest)
#include "tst_BackupKept.moc"
