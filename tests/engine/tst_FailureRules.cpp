// What a run still does after a failure, and that failures are logged and counted.
#include "EngineFixture.h"
#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"

#include <QTest>

#include <clocale>
#include <sys/mount.h>
#include <unistd.h>

class FailureRulesTest : public QObject {
    Q_OBJECT

private slots:
    // The log shows the system's error texts in the user's language; these checks read them in English.
    void initTestCase() { std::setlocale(LC_MESSAGES, "C"); }
    void failedCopyEndsOrPassesOver_data();
    void failedCopyEndsOrPassesOver();
    void fullDiskKeepsOldTarget();
    void unreadableFolderSkippedAndLogged();
    void missingSourceFailsTheRun();
    void failedFlushIsAFailure();
};

void FailureRulesTest::failedCopyEndsOrPassesOver_data()
{
    QTest::addColumn<bool>("subDir");
    QTest::addColumn<bool>("recourse");
    QTest::addColumn<QStringList>("copied");

    // /S alone changes into the target folder before each copy, and from there a
    // failure ends the folder's call: the rest of x and its subfolder are not handled.
    QTest::newRow("/S ends the call") << true << false << QStringList({"x/a", "y/f"});
    QTest::newRow("/E passes over") << false << true << QStringList({"x/a", "x/c", "x/xs/e", "y/f"});
    QTest::newRow("/S /E passes over") << true << true << QStringList({"x/a", "x/c", "x/xs/e", "y/f"});
}

void FailureRulesTest::failedCopyEndsOrPassesOver()
{
    QFETCH(bool, subDir);
    QFETCH(bool, recourse);
    QFETCH(QStringList, copied);

    EngineFixture f;
    for (const char* folder : {"x", "x/xs", "y"})
        TestFiles::makeFolder(f.src(folder));
    for (const char* file : {"x/a", "x/b", "x/c", "x/xs/e", "y/f"})
        TestFiles::writeFile(f.src(file));
    // A folder where the copy of x/b should go makes that copy fail, even for root.
    for (const char* folder : {"", "/x", "/x/b"})
        TestFiles::makeFolder(f.target + folder);

    CopyOptions options;
    options.SubDir = subDir;
    options.Recourse = recourse;
    f.run(options);

    QStringList copiedNow;
    for (const QString& line : f.host.fileLines())
        copiedNow.append(line.section(QStringLiteral("  -->  "), 0, 0).mid(f.source.size() + 1));
    QCOMPARE(copiedNow, copied);
    const QString failure = QStringLiteral("Copy failed: %1  -->  %2 (Is a directory)")
                                .arg(QFile::decodeName(f.src("x/b")), QFile::decodeName(f.dst("x/b")));
    QVERIFY2(f.host.log.contains(failure), qPrintable(f.host.log.join(u'\n')));
    // What the ended call leaves untried is named, right after the failure, as a failure of its own.
    const qsizetype at = f.host.log.indexOf(failure);
    const bool ended = subDir && !recourse;
    QCOMPARE(f.host.log.value(at + 1).startsWith(
                 QStringLiteral("Folder not finished: %1/ (").arg(QFile::decodeName(f.src("x")))),
             ended);
    QCOMPARE(f.failures(), ended ? 2 : 1);
    QCOMPARE(TestFiles::exists(f.dst("x/xs")), recourse);
}

void FailureRulesTest::fullDiskKeepsOldTarget()
{
    if (!TestFiles::ignoresPermissions())
        QSKIP("mounting the small tmpfs that fills up needs root");
    EngineFixture f;
    TestFiles::makeFolder(f.target);
    if (::mount("tmpfs", f.target.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("tmpfs cannot be mounted here");
    // Detached: the fixture's engine still holds the target folder open here.
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{f.target};

    TestFiles::writeFile(f.src("big"), QByteArray(256 * 1024, 'n'));
    TestFiles::writeFile(f.src("small"), "fits");
    TestFiles::writeFile(f.dst("big"), "old content");
    CopyOptions options;
    options.OverCopy = true;
    f.run(options);

    QCOMPARE(TestFiles::readFile(f.dst("big")), QByteArray("old content"));
    const auto fullFor = [&f](const char* name) {
        return f.host.log.contains(QStringLiteral("Copy failed: %1  -->  %2 (No space left on device)")
                                       .arg(QFile::decodeName(f.src(name)), QFile::decodeName(f.dst(name))));
    };
    QVERIFY(fullFor("big"));
    // The small file's copy may run beside the large one's while that fills
    // the disk, and fail as well; either way no half of it is left.
    const bool smallCopied = !fullFor("small");
    if (smallCopied)
        QCOMPARE(TestFiles::readFile(f.dst("small")), QByteArray("fits"));
    QCOMPARE(TestFiles::entries(f.target),
             smallCopied ? QList<QByteArray>({"big", "small"}) : QList<QByteArray>({"big"}));
    QCOMPARE(f.failures(), smallCopied ? 1 : 2);
}

void FailureRulesTest::unreadableFolderSkippedAndLogged()
{
    // Root reads every folder, so the run goes on in a child that drops to an
    // unprivileged user and sends its log back.
    EngineFixture f;
    TestFiles::makeFolder(f.src("locked"));
    TestFiles::writeFile(f.src("locked/secret"));
    TestFiles::makeFolder(f.src("open"));
    TestFiles::writeFile(f.src("open/f"));
    QCOMPARE(::chmod(f.src("locked").constData(), 0), 0);
    QCOMPARE(::chmod(f.root.constData(), 0777), 0);
    // The rest must be open to that user whatever the umask.
    for (const QByteArray& folder : {f.source, f.src("open")})
        QCOMPARE(::chmod(folder.constData(), 0755), 0);
    QCOMPARE(::chmod(f.src("open/f").constData(), 0644), 0);

    const auto report = TestFiles::runUnprivileged([&] {
        CopyOptions options;
        options.SubDir = true;
        f.run(options);
        return f.host.log.join(u'\n').toUtf8() + "\nfailures=" + QByteArray::number(f.failures());
    });
    if (!report)
        QSKIP("cannot switch to the unprivileged user 65534");

    const QStringList lines = QString::fromUtf8(*report).split(u'\n');
    QVERIFY2(lines.contains(
                 QStringLiteral("Folder skipped: %1/ (Permission denied)").arg(QFile::decodeName(f.src("locked")))),
             report->constData());
    QVERIFY(lines.contains(QFile::decodeName(f.src("open/f")) + "  -->  " + QFile::decodeName(f.dst("open/f"))));
    QCOMPARE(lines.last(), QStringLiteral("failures=1"));
}

void FailureRulesTest::missingSourceFailsTheRun()
{
    // A source on a disk that is not mounted tonight: the run fails, and the
    // line that says so belongs to it, after its header, even in a log that
    // holds an older run.
    EngineFixture f;
    f.host.log = QStringList({QStringLiteral("an older run")});
    CopyOptions options;
    options.SubDir = true;
    options.FromPath = QFile::decodeName(f.src("missing"));
    f.run(options);
    QCOMPARE(f.host.log.size(), 4);
    QCOMPARE(f.host.log.at(1), QString());
    QVERIFY(f.host.log.at(2).startsWith(QStringLiteral("Copying started: ")));
    QCOMPARE(
        f.host.log.at(3),
        QStringLiteral("Folder skipped: %1/ (No such file or directory)").arg(QFile::decodeName(f.src("missing"))));
    QCOMPARE(f.failures(), 1);
    QVERIFY(!TestFiles::exists(f.target));
}

void FailureRulesTest::failedFlushIsAFailure()
{
    // A USB disk pulled out, or an I/O error on write-back: "DONE" would lie.
    EngineFixture f;
    TestFiles::writeFile(f.src("a"));
    CopyOptions options;
    f.run(options);
    QByteArray flushed;
    {
        const FileSystem::ScopedFlushHook failing([&flushed](const QByteArray& path) {
            flushed = path;
            return Status::fromErrno(EIO, path);
        });
        f.flushTarget();
    }
    QCOMPARE(flushed, f.target + '/');
    QCOMPARE(f.host.log.last(),
             QStringLiteral("Copy failed: %1/ (Input/output error)").arg(QFile::decodeName(f.target)));
    QCOMPARE(f.failures(), 1);
    QCOMPARE(f.counts.snapshot().failures, quint64(1));
}

QTEST_GUILESS_MAIN(FailureRulesTest)
#include "tst_FailureRules.moc"
