#include "EngineFixture.h"
#include "SwitchOptions.h"
#include "engine/History.h"
#include "engine/Preview.h"
#include "engine/TargetCheck.h"
#include "engine/VerifiedSums.h"
#include "log/LogLine.h"
#include "support/FuseDisk.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// Source names that fail, each with words of its reason.
using Refusals = QMap<QByteArray, QString>;

// Copies onto the disks people back up to, mounted for real: exFAT and FAT32
// sticks and an NTFS disk, through their FUSE drivers on loop devices.
class TargetDisksTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void plainTree_data() { diskRows(); }
    void plainTree();
    void names_data();
    void names();
    void largeFileOntoFat();
    void verifyThenCheck_data() { diskRows(); }
    void verifyThenCheck();
    void otherUserOntoExfat();
    void onlyChangedTwice_data() { diskRows(); }
    void onlyChangedTwice();
    void mirrorKeepsACaseRenamedCopy_data() { diskRows(); }
    void mirrorKeepsACaseRenamedCopy();
    void historyIsAMove_data() { diskRows(); }
    void historyIsAMove();

private:
    void diskRows();
    // The disk of the row, emptied, with a target folder's path on it; skips when there is none.
    QByteArray targetOn(FuseDisk::Kind kind);

    std::map<FuseDisk::Kind, std::unique_ptr<FuseDisk>> m_disks;
};

void TargetDisksTest::initTestCase()
{
    for (const FuseDisk::Kind kind : {FuseDisk::Kind::Exfat, FuseDisk::Kind::Fat32, FuseDisk::Kind::Ntfs}) {
        m_disks[kind] = std::make_unique<FuseDisk>(kind);
        if (const auto& why = m_disks[kind]->unavailable())
            qInfo("%s cannot be mounted here: %s", qPrintable(FuseDisk::name(kind)), qPrintable(*why));
    }
}

void TargetDisksTest::cleanupTestCase()
{
    m_disks.clear();
}

void TargetDisksTest::diskRows()
{
    QTest::addColumn<FuseDisk::Kind>("kind");
    for (const FuseDisk::Kind kind : {FuseDisk::Kind::Exfat, FuseDisk::Kind::Fat32, FuseDisk::Kind::Ntfs})
        QTest::newRow(qPrintable(FuseDisk::name(kind))) << kind;
}

QByteArray TargetDisksTest::targetOn(FuseDisk::Kind kind)
{
    const FuseDisk& disk = *m_disks.at(kind);
    if (disk.unavailable())
        return {};
    for (const QByteArray& name : TestFiles::entries(disk.root()))
        TestFiles::removeTree(disk.root() + '/' + name);
    return disk.root() + "/Backup";
}

#define TARGET_ON(kind)                                                                                                \
    const QByteArray target = targetOn(kind);                                                                          \
    if (target.isEmpty())                                                                                              \
        QSKIP(qPrintable(FuseDisk::name(kind) + QStringLiteral(" is not mounted: ") +                                  \
                         *m_disks.at(kind)->unavailable()));

void TargetDisksTest::plainTree()
{
    QFETCH(FuseDisk::Kind, kind);
    TARGET_ON(kind)
    EngineFixture f;
    const QList<QByteArray> files{"a.txt", "sub/b.txt", "sub/deep/c.bin", "sub/empty.txt"};
    TestFiles::makeFolder(f.src("sub"));
    TestFiles::makeFolder(f.src("sub/deep"));
    for (const QByteArray& file : files)
        TestFiles::writeFile(f.src(file), file == "sub/empty.txt" ? QByteArray() : "content of " + file);
    // What these disks cannot hold: a mode of its own, an extended attribute, a time to the nanosecond.
    QCOMPARE(::chmod(f.src("a.txt").constData(), 0640), 0);
    QCOMPARE(::setxattr(f.src("a.txt").constData(), "user.note", "x", 1, 0), 0);
    struct timespec times[2] = {{1700000001, 123456789}, {1700000001, 123456789}};
    QCOMPARE(::utimensat(AT_FDCWD, f.src("sub/b.txt").constData(), times, 0), 0);

    CopyOptions options = optionsFrom(QStringLiteral("S E Y"), {});
    options.ToPath = QFile::decodeName(target);
    // Twice: the second run replaces every copy of the first.
    for (int round = 0; round < 2; ++round) {
        f.host.log.clear();
        f.run(options);
        QCOMPARE(f.failures(), 0);
        QCOMPARE(f.host.fileLines().size(), files.size());
        for (const QByteArray& file : files)
            QCOMPARE(TestFiles::readFile(target + '/' + file), TestFiles::readFile(f.src(file)));
        // Nothing left behind under a temporary name.
        QCOMPARE(TestFiles::entries(target), (QList<QByteArray>{"a.txt", "sub"}));
        struct stat st {};
        QCOMPARE(::stat((target + "/sub/b.txt").constData(), &st), 0);
        QVERIFY2(std::abs(qint64(st.st_mtim.tv_sec) - 1700000001) <= 2, qPrintable(QString::number(st.st_mtim.tv_sec)));
        // One note says what the disk did not keep; it is no failure.
        const QStringList notes = f.host.log.filter(QStringLiteral("Not kept: "));
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes.first().contains(QStringLiteral("permission bits")), qPrintable(notes.first()));
        QVERIFY(!LogLine::isFailure(notes.first()));
    }
}

void TargetDisksTest::onlyChangedTwice()
{
    QFETCH(FuseDisk::Kind, kind);
    TARGET_ON(kind)
    EngineFixture f;
    const QList<QByteArray> files{"a.txt", "b.txt", "sub/c.bin", "sub/empty.txt"};
    TestFiles::makeFolder(f.src("sub"));
    // Odd seconds and parts of one, which FAT and the exFAT driver round.
    qint64 second = 1700000001;
    for (const QByteArray& file : files) {
        TestFiles::writeFile(f.src(file), file == "sub/empty.txt" ? QByteArray() : "content of " + file);
        struct timespec times[2] = {{second, 987654321}, {second, 987654321}};
        QCOMPARE(::utimensat(AT_FDCWD, f.src(file).constData(), times, 0), 0);
        second += 3;
    }
    CopyOptions options = optionsFrom(QStringLiteral("S E N"), {});
    options.FromPath = QFile::decodeName(f.source);
    options.ToPath = QFile::decodeName(target);
    f.run(options);
    QCOMPARE(f.failures(), 0);
    QCOMPARE(f.host.fileLines().size(), files.size());
    // What the driver kept of the time: the rules' precision must cover it.
    struct stat from {};
    struct stat to {};
    QCOMPARE(::stat(f.src("a.txt").constData(), &from), 0);
    QCOMPARE(::stat((target + "/a.txt").constData(), &to), 0);
    const qint64 apart = (qint64(from.st_mtim.tv_sec) - qint64(to.st_mtim.tv_sec)) * 1'000'000'000 +
                         (from.st_mtim.tv_nsec - to.st_mtim.tv_nsec);
    qInfo("%s keeps %lld.%09ld for %lld.%09ld", qPrintable(FuseDisk::name(kind)), qint64(to.st_mtim.tv_sec),
          to.st_mtim.tv_nsec, qint64(from.st_mtim.tv_sec), from.st_mtim.tv_nsec);
    QVERIFY2(std::abs(apart) < FileRules::timePrecisionNs(TargetDisk::of(target).kind),
             qPrintable(QString::number(apart)));

    // The second run copies nothing, and says so in its counts alone.
    f.host.log.clear();
    QVERIFY(Preview::of(options.FromPath, options.ToPath, options).files.empty());
    f.run(options);
    QCOMPARE(f.failures(), 0);
    QCOMPARE(f.host.fileLines(), QStringList());
    QCOMPARE(f.counts.snapshot().filesCopied, 0u);
    QCOMPARE(f.counts.snapshot().filesUnchanged, quint64(files.size()));

    // A file edited in place, to the same size, is copied again; the others are not.
    TestFiles::writeFile(f.src("b.txt"), "CONTENT OF b.txt");
    struct timespec later[2] = {{second + 10, 0}, {second + 10, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, f.src("b.txt").constData(), later, 0), 0);
    const Preview::Result preview = Preview::of(options.FromPath, options.ToPath, options);
    QCOMPARE(preview.files.size(), size_t(1));
    QCOMPARE(preview.files.front().kind, Preview::Kind::Replaces);
    f.host.log.clear();
    f.run(options);
    QCOMPARE(f.host.fileLines().size(), 1);
    QCOMPARE(f.counts.snapshot().filesUnchanged, quint64(files.size() - 1));
    QCOMPARE(TestFiles::readFile(target + "/b.txt"), QByteArray("CONTENT OF b.txt"));
}

void TargetDisksTest::names_data()
{
    QTest::addColumn<FuseDisk::Kind>("kind");
    // The source names that fail, each with words of its reason.
    QTest::addColumn<Refusals>("refused");
    const QString chars = QStringLiteral("cannot store this name: no \" * :");
    const Refusals windows{{"a:b.txt", chars}, {"dot.", chars}, {"q?dir", chars}};
    Refusals folding = windows;
    folding.insert("photo.jpg", QStringLiteral("/Photo.jpg comes first"));
    folding.insert("docs", QStringLiteral("/Docs comes first"));
    Refusals fat = folding;
    fat.insert("CON.txt", QStringLiteral("are reserved"));
    // The FAT disk here is mounted through fusefat, which takes names of ASCII letters alone.
    fat.insert("caf\xc3\xa9.txt", QStringLiteral("fusefat, the driver that mounts this FAT disk, stores no names"));
    Refusals ntfs = windows;
    ntfs.insert("CON.txt", QStringLiteral("are reserved"));
    QTest::newRow("exFAT") << FuseDisk::Kind::Exfat << folding;
    QTest::newRow("FAT32") << FuseDisk::Kind::Fat32 << fat;
    // NTFS tells names that differ in case apart.
    QTest::newRow("NTFS") << FuseDisk::Kind::Ntfs << ntfs;
}

void TargetDisksTest::names()
{
    QFETCH(FuseDisk::Kind, kind);
    QFETCH(Refusals, refused);
    TARGET_ON(kind)
    EngineFixture f;
    const QList<QByteArray> all{"CON.txt", "Docs/in.txt", "Photo.jpg", "a:b.txt",   "caf\xc3\xa9.txt",
                                "docs",    "dot.",        "ok.txt",    "photo.jpg", "q?dir/x"};
    TestFiles::makeFolder(f.src("Docs"));
    TestFiles::makeFolder(f.src("q?dir"));
    for (const QByteArray& file : all)
        TestFiles::writeFile(f.src(file), "content of " + file);
    CopyOptions options = optionsFrom(QStringLiteral("S Y"), {});
    options.FromPath = QFile::decodeName(f.source);
    options.ToPath = QFile::decodeName(target);
    const Preview::Result preview = Preview::of(options.FromPath, options.ToPath, options);
    f.run(options);

    QStringList failures;
    for (const QString& line : f.host.log) {
        if (LogLine::isFailure(line))
            failures.append(line);
    }
    QCOMPARE(failures.size(), refused.size());
    for (auto it = refused.cbegin(); it != refused.cend(); ++it) {
        const QString path = QFile::decodeName(f.src(it.key()));
        const QStringList lines = failures.filter(path + (it.key().endsWith("dir") ? "/ (" : "  -->  "));
        QVERIFY2(lines.size() == 1 && lines.first().contains(it.value()),
                 qPrintable(path + u'\n' + failures.join(u'\n')));
    }
    // The rest is copied; a twin's name finds the first of the two, whole.
    for (const QByteArray& file : all) {
        const bool twin = refused.value(file).contains(QStringLiteral("comes first"));
        if (!refused.contains(file) && !file.startsWith("q?dir"))
            QCOMPARE(TestFiles::readFile(target + '/' + file), "content of " + file);
        else if (!twin)
            QVERIFY2(!TestFiles::exists(target + '/' + file), file.constData());
    }
    if (refused.contains("photo.jpg"))
        QCOMPARE(TestFiles::readFile(target + "/photo.jpg"), "content of Photo.jpg");
    // The preview told the same before anything was copied.
    QCOMPARE(preview.problems, failures);
}

void TargetDisksTest::largeFileOntoFat()
{
    TARGET_ON(FuseDisk::Kind::Fat32)
    EngineFixture f;
    const QByteArray big = f.src("disk.img");
    {
        const int fd = ::open(big.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::ftruncate(fd, qint64(5) << 30), 0);
        ::close(fd);
    }
    TestFiles::writeFile(f.src("small.txt"));
    CopyOptions options = optionsFrom(QStringLiteral("Y"), {});
    options.ToPath = QFile::decodeName(target);
    QElapsedTimer timer;
    timer.start();
    f.run(options);
    // Told at once, before a byte is written, and nothing of it is left.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(f.failures(), 1);
    QVERIFY(f.host.log.filter(QStringLiteral("holds no file of 4 GiB or more")).size() == 1);
    QCOMPARE(TestFiles::entries(target), QList<QByteArray>{"small.txt"});
}

void TargetDisksTest::verifyThenCheck()
{
    QFETCH(FuseDisk::Kind, kind);
    TARGET_ON(kind)
    EngineFixture f;
    const QList<QByteArray> files{"a.txt", "sub/b.txt", "sub/c.txt"};
    TestFiles::makeFolder(f.src("sub"));
    for (const QByteArray& file : files)
        TestFiles::writeFile(f.src(file), "verified " + file);
    CopyOptions options = optionsFrom(QStringLiteral("S Y V"), {});
    options.ToPath = QFile::decodeName(target);
    f.run(options);
    QCOMPARE(f.failures(), 0);
    QCOMPARE(f.host.fileLines().size(), files.size());

    // NTFS keeps each hash on its file; the others in the sum file, which a standard tool reads.
    const bool sumFile = kind != FuseDisk::Kind::Ntfs;
    QCOMPARE(TestFiles::exists(target + '/' + VerifiedSums::SumFileName), sumFile);
    const QString sumTool = QStandardPaths::findExecutable(QStringLiteral("xxh128sum"));
    if (sumFile && !sumTool.isEmpty()) {
        QProcess check;
        check.setWorkingDirectory(QFile::decodeName(target));
        check.start(sumTool, {QStringLiteral("-c"), QString::fromLatin1(VerifiedSums::SumFileName)});
        QVERIFY(check.waitForFinished(30000));
        QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput() + check.readAllStandardError());
    } else if (sumFile) {
        qInfo("xxh128sum is not installed: the sum file is not read by it");
    }
    TargetCheck::Result checked = TargetCheck::of(QFile::decodeName(target), true);
    QCOMPARE(checked.checked, int(files.size()));
    QCOMPARE(checked.failed(), 0);
    QCOMPARE(checked.withoutHash, 0);

    // A byte that rots while size and time stay is found; so is the file it is in.
    QVERIFY(TestFiles::rotByte(target + "/sub/b.txt", 3));
    checked = TargetCheck::of(QFile::decodeName(target), true);
    QCOMPARE(checked.failedPaths, QList<QByteArray>{target + "/sub/b.txt"});

    // A later run without /V replaces one copy: its line goes, the others stay.
    TestFiles::writeFile(f.src("a.txt"), "edited");
    options.Verify = false;
    options.FilePattern = QStringLiteral("a.txt");
    f.run(options);
    checked = TargetCheck::of(QFile::decodeName(target), true);
    QCOMPARE(checked.withoutHash, 1);
    QCOMPARE(checked.checked, 2);
    QCOMPARE(checked.failed(), 1);
}

void TargetDisksTest::otherUserOntoExfat()
{
    // A stick mounted by root for everyone (allow_other, default_permissions):
    // its files are root's, so another user may set neither their modes nor their times.
    TARGET_ON(FuseDisk::Kind::Exfat)
    if (::geteuid() != 0)
        QSKIP("needs root to run copytree as another user");
    EngineFixture f;
    QCOMPARE(::chmod(f.root.constData(), 0755), 0);
    QCOMPARE(::chmod(f.source.constData(), 0755), 0);
    if (const QString why = TestFiles::whyOthersCannotReach(f.root); !why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the test's folder is out of another user's reach: ") + why));
    const std::optional<QByteArray> program = TestFiles::copyProgramFor(COPYTREE_PATH, f.root + "/bin");
    QVERIFY(program);
    TestFiles::writeFile(f.src("a.txt"), "from another user");
    QCOMPARE(::chmod(f.src("a.txt").constData(), 0644), 0);
    QProcess copytree;
    copytree.setProcessEnvironment(TestFiles::environmentFor(f.root + "/bin"));
    copytree.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(125);
    });
    copytree.start(QFile::decodeName(*program),
                   {"-Y", "--from", QFile::decodeName(f.source), "--to", QFile::decodeName(target)});
    QVERIFY2(copytree.waitForStarted(), qPrintable(copytree.errorString()));
    QVERIFY(copytree.waitForFinished(60000));
    QVERIFY2(copytree.exitCode() != 125, "cannot switch to the unprivileged user 65534");
    const QString output = QString::fromUtf8(copytree.readAllStandardOutput() + copytree.readAllStandardError());
    QVERIFY2(copytree.exitCode() == 0, qPrintable(output));
    QCOMPARE(TestFiles::readFile(target + "/a.txt"), "from another user");
    QVERIFY2(output.contains(QStringLiteral("lets this user set no modification times")), qPrintable(output));
}

QTEST_GUILESS_MAIN(TargetDisksTest)
#include "tst_TargetDisks.moc"

void TargetDisksTest::mirrorKeepsACaseRenamedCopy()
{
    // The source renamed a file's letter case: the copy lands on the old name's file, which /P must not remove.
    QFETCH(FuseDisk::Kind, kind);
    TARGET_ON(kind)
    EngineFixture f;
    TestFiles::writeFile(f.src("photo.jpg"), "new");
    TestFiles::writeFile(f.src("other.txt"), "other");
    TestFiles::makeFolder(target);
    TestFiles::writeFile(target + "/Photo.jpg", "old");
    TestFiles::writeFile(target + "/other.txt", "other");
    CopyOptions options = optionsFrom(QStringLiteral("S Y P"), {});
    options.ToPath = QFile::decodeName(target);
    f.run(options);
    QCOMPARE(f.failures(), 0);
    QCOMPARE(f.host.log.filter(QStringLiteral("Removed: ")), QStringList());
    const QList<QByteArray> names = TestFiles::entries(target);
    const QByteArray photo = names.contains("photo.jpg") ? "photo.jpg" : "Photo.jpg";
    QCOMPARE(TestFiles::readFile(target + '/' + photo), QByteArray("new"));
}

void TargetDisksTest::historyIsAMove()
{
    QFETCH(FuseDisk::Kind, kind);
    TARGET_ON(kind)
    EngineFixture f;
    TestFiles::makeFolder(f.src("sub"));
    TestFiles::writeFile(f.src("sub/b.txt"), "new b");
    TestFiles::makeFolder(target);
    TestFiles::makeFolder(target + "/sub");
    TestFiles::writeFile(target + "/sub/b.txt", "old b");
    struct stat before {};
    QCOMPARE(::stat((target + "/sub/b.txt").constData(), &before), 0);
    CopyOptions options = optionsFrom(QStringLiteral("S Y J"), {});
    options.ToPath = QFile::decodeName(target);
    f.run(options);
    QCOMPARE(f.failures(), 0);

    // The old file itself, moved: no second name of it, no copy of its bytes.
    const QByteArray kept =
        target + '/' + History::FolderName + '/' + History::runFolderName(f.clock.now()) + "/sub/b.txt";
    QCOMPARE(TestFiles::readFile(kept), QByteArray("old b"));
    QCOMPARE(TestFiles::readFile(target + "/sub/b.txt"), QByteArray("new b"));
    struct stat after {};
    QCOMPARE(::stat(kept.constData(), &after), 0);
    QCOMPARE(after.st_nlink, nlink_t(1));
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(f.host.log.filter(QStringLiteral("Kept in history: ")).size(), 1);
}
