#include "engine/History.h"
#include "engine/TargetCheck.h"
#include "log/LogLine.h"
#include "log/LogPathText.h"
#include "platform/SingleFileCopy.h"
#include "platform/TargetLock.h"
#include "support/FakeClock.h"
#include "support/ScratchFolder.h"
#include "support/TestFiles.h"

#include <QtTest>

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// A target of verified copies, one file changed in one way per row.
class TargetCheckTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void changes_data();
    void changes();
    void subfolders_data();
    void subfolders();
    void stopAndProgress();
    void logLinesAsARun();
    void unreadableTargets_data();
    void unreadableTargets();

private:
    // A verified copy of content at path; false when it failed or has no hash.
    bool verifiedCopy(const QByteArray& path, const QByteArray& content);

    ScratchFolder m_scratch;
    // Set anew by init() from m_scratch; the paths of the copies are built on it.
    QByteArray m_root;
};

void TargetCheckTest::init()
{
    m_root = m_scratch.renew();
    TestFiles::makeFolder(m_root + "/from");
    TestFiles::makeFolder(m_root + "/to");
    TestFiles::makeFolder(m_root + "/to/sub");
    const QByteArray probe = m_root + "/probe";
    TestFiles::writeFile(probe);
    // The recorded hash is an extended attribute of the copy, so a file system without them leaves
    // nothing to test. Only ENOTSUP skips; after another error the test goes on and shows it.
    if (::setxattr(probe.constData(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
        QSKIP("the scratch folder's file system takes no user extended attributes");
    QCOMPARE(::unlink(probe.constData()), 0);
}

bool TargetCheckTest::verifiedCopy(const QByteArray& path, const QByteArray& content)
{
    // One source file serves every call: it is written anew each time, and the copy is done before
    // the next call replaces its content.
    const QByteArray source = m_root + "/from/source";
    TestFiles::writeFile(source, content);
    SingleFileCopy::CopyControl control;
    control.verify = true;
    const OpenFolder folder = OpenFolder::byPath(m_root);
    const auto copied = SingleFileCopy::copy(FileAt{folder, source}, FileAt{folder, path}, false, false, control);
    return copied.ok() && copied.value().hashRecorded;
}

enum class Change { None, FlipByteKeepTime, Touch, Append, NoHash, DamagedHash };

void TargetCheckTest::changes_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("checked");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("withoutHash");

    // Two files are in the folder, the altered one and an untouched one. A file whose hash was
    // compared counts as checked even when it fails, hence 2 in the first two rows; one passed
    // over for a new time, a new size or a missing hash leaves 1.
    QTest::newRow("a good copy passes") << Change::None << 2 << false << 0 << 0;
    QTest::newRow("a byte flipped, its time restored: reported") << Change::FlipByteKeepTime << 2 << true << 0 << 0;
    QTest::newRow("changed with a new time: counted, not reported") << Change::Touch << 1 << false << 1 << 0;
    QTest::newRow("a new size: counted, not reported") << Change::Append << 1 << false << 1 << 0;
    QTest::newRow("no hash: skipped and counted") << Change::NoHash << 1 << false << 0 << 1;
    QTest::newRow("a hash of another form: skipped and counted") << Change::DamagedHash << 1 << false << 0 << 1;
}

void TargetCheckTest::changes()
{
    QFETCH(Change, change);
    QFETCH(int, checked);
    QFETCH(bool, failed);
    QFETCH(int, changed);
    QFETCH(int, withoutHash);

    // Large enough for several reads of the check's buffer.
    QByteArray content(3 * 1024 * 1024 + 17, 'c');
    // Varies the content: 4099 leaves 3 when divided by 256, so the marked bytes run 0, 3, 6 and
    // so on between the c's.
    for (int i = 0; i < content.size(); i += 4099)
        content[i] = char(i);
    // The line break in the name shows that failedPaths holds the path's raw bytes, not the text
    // form the log uses.
    const QByteArray file = m_root + "/to/a\nfile";
    QVERIFY(verifiedCopy(file, content));
    // Stays as it was copied, so each row also shows that a changed neighbour does not keep a good
    // file from being checked.
    QVERIFY(verifiedCopy(m_root + "/to/good", "good"));

    struct stat before {};
    // Taken before the change, since the write below moves the modification time that one of the
    // cases has to put back.
    QCOMPARE(::stat(file.constData(), &before), 0);
    switch (change) {
    case Change::None:
        break;
    case Change::FlipByteKeepTime:
    case Change::Touch:
    case Change::Append: {
        const int fd = ::open(file.constData(), O_RDWR);
        QVERIFY(fd >= 0);
        // Appending writes just past the last byte, so the size grows by one. The other cases
        // overwrite a byte beyond the first 2 MiB and keep the size, which a check of the
        // beginning alone would miss.
        const off_t at = change == Change::Append ? off_t(content.size()) : 2 * 1024 * 1024 + 5;
        // Flipping the lowest bit gives a different byte whatever stood there; here 'c' (0x63)
        // becomes 'b' (0x62).
        const char byte = char(content.at(2 * 1024 * 1024 + 5) ^ 1);
        QCOMPARE(::pwrite(fd, &byte, 1, at), ssize_t(1));
        if (change == Change::FlipByteKeepTime) {
            // Must follow the write, which sets a new modification time. With size and time as
            // recorded, only the content can give the change away.
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::futimens(fd, times), 0);
        } else {
            // A time the copy cannot have had, whatever the clock's resolution.
            struct timespec times[2] = {before.st_atim, before.st_mtim};
            times[1].tv_sec += 10;
            QCOMPARE(::futimens(fd, times), 0);
        }
        ::close(fd);
        break;
    }
    case Change::NoHash:
        QCOMPARE(::removexattr(file.constData(), SingleFileCopy::VerifiedHashName), 0);
        break;
    case Change::DamagedHash:
        // 26 is the length of the text without its closing null, and flags of 0 let it replace the
        // hash that the copy recorded.
        QCOMPARE(::setxattr(file.constData(), SingleFileCopy::VerifiedHashName, "xxh128:zz size:1 mtime:1.0", 26, 0),
                 0);
        break;
    }

    const TargetCheck::Result result = TargetCheck::of(QFile::decodeName(m_root + "/to"), false);
    // A changed file, a missing hash and even a failed check are no problems in this list.
    QCOMPARE(result.problems, QStringList());
    QCOMPARE(result.checked, checked);
    QCOMPARE(result.changed, changed);
    QCOMPARE(result.withoutHash, withoutHash);
    QCOMPARE(result.failedPaths, failed ? QList<QByteArray>{file} : QList<QByteArray>{});
    QCOMPARE(
        TargetCheck::summary(result),
        QStringLiteral("Checked %1 files: %2 failed, %3 changed since they were copied, %4 without a recorded hash")
            .arg(checked)
            .arg(failed ? 1 : 0)
            .arg(changed)
            .arg(withoutHash));
    if (failed)
        QCOMPARE(TargetCheck::failedLine(QStringLiteral("/t/a")),
                 QStringLiteral(
                     "Check failed: /t/a (the content changed since it was copied, but its size and time did not)"));
}

void TargetCheckTest::subfolders_data()
{
    QTest::addColumn<bool>("subfolders");
    QTest::newRow("the target folder alone") << false;
    QTest::newRow("with the folders below it") << true;
}

void TargetCheckTest::subfolders()
{
    QFETCH(bool, subfolders);
    QVERIFY(verifiedCopy(m_root + "/to/top", "top"));
    QVERIFY(verifiedCopy(m_root + "/to/sub/below", "below"));
    // Rotted below: found only when the walk goes there.
    const QByteArray below = m_root + "/to/sub/below";
    QVERIFY(TestFiles::rotByte(below, 0));
    // Links that a copy with /B made: neither followed nor a problem.
    QCOMPARE(::symlink("missing", (m_root + "/to/gone").constData()), 0);
    QCOMPARE(::symlink("sub", (m_root + "/to/linked").constData()), 0);
    // Nor are the program's own: the old versions kept in history and a run's lock.
    TestFiles::makeFolder(m_root + "/to/" + History::FolderName);
    TestFiles::makeFolder(m_root + "/to/" + History::FolderName + "/2026-01-02 03.04.05 +0000");
    TestFiles::writeFile(m_root + "/to/" + History::FolderName + "/2026-01-02 03.04.05 +0000/top", "old top");
    TestFiles::writeFile(m_root + "/to/" + TargetLock::FileName, "");
    const TargetCheck::Result result = TargetCheck::of(QFile::decodeName(m_root + "/to"), subfolders);
    QVERIFY2(result.problems.isEmpty(), qPrintable(result.problems.join(u'\n')));
    QCOMPARE(result.checked, subfolders ? 2 : 1);
    QCOMPARE(result.withoutHash, 0);
    QCOMPARE(result.failedPaths, subfolders ? QList<QByteArray>{below} : QList<QByteArray>{});
}

void TargetCheckTest::stopAndProgress()
{
    for (const char* name : {"a", "b", "c"})
        QVERIFY(verifiedCopy(m_root + "/to/" + name, name));
    // Every file looked at is told; a stop after the second ends the check there.
    std::stop_source stop;
    QList<int> told;
    // The callback gets the running count of files seen. It asks for the stop while the check is
    // still inside the call for the second file; that file still counts, and the third is never
    // told.
    const TargetCheck::Control control{stop.get_token(), [&](int seen) {
                                           told.append(seen);
                                           if (seen == 2)
                                               stop.request_stop();
                                       }};
    const TargetCheck::Result result = TargetCheck::of(QFile::decodeName(m_root + "/to"), true, control);
    QVERIFY(result.stopped);
    QCOMPARE(told, (QList<int>{1, 2}));
    QCOMPARE(result.checked, 2);

    // The same folder without a control: the stopped check left nothing behind that shortens this
    // one, and all three files count.
    const TargetCheck::Result whole = TargetCheck::of(QFile::decodeName(m_root + "/to"), true);
    QVERIFY(!whole.stopped);
    QCOMPARE(whole.checked, 3);
}

void TargetCheckTest::logLinesAsARun()
{
    // A fixed time, so that the header and end lines built here for comparison equal those made
    // inside logLines().
    const FakeClock clock(QDateTime(QDate(2026, 12, 17), QTime(3, 4, 5)));
    TargetCheck::Result result;
    result.failedPaths = {"/t/a\nb"};
    result.problems = {QStringLiteral("Check failed: /t/c (it could not be read: Permission denied)")};
    // The last argument asks for an empty line ahead of the header, to set the check apart from
    // what the log already holds.
    const QStringList lines = TargetCheck::logLines(result, clock, true);
    // A header of its own, so that the log never says a copy ran.
    QCOMPARE(lines,
             (QStringList{QString(), LogLine::checkHeader(clock), TargetCheck::failedLine(LogLine::pathText("/t/a\nb")),
                          result.problems.first(), LogLine::checkDoneLine(clock)}));
    // The functions that sort the lines of a copy run must also know those of a check, or its
    // failures and its end would go unnoticed.
    QVERIFY(LogLine::isRunHeader(lines.at(1)));
    QVERIFY(LogLine::isFailure(lines.at(2)));
    QVERIFY(LogLine::isFailure(lines.at(3)));
    QVERIFY(LogLine::isRunEnd(lines.at(4)));

    // First in the log: no empty line; stopped: the cancel line ends it.
    result.stopped = true;
    const QStringList stopped = TargetCheck::logLines(result, clock, false);
    QCOMPARE(stopped.first(), LogLine::checkHeader(clock));
    QCOMPARE(stopped.last(), LogLine::checkCancelLine(clock));
    QVERIFY(LogLine::isRunEnd(stopped.last()));
}

void TargetCheckTest::unreadableTargets_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("problem"); // %1: the scratch folder
    // A skipped folder is named with a closing slash, even when a file stands there; a file that
    // cannot be read is named without one.
    QTest::newRow("the target folder is missing")
        << QByteArray("missing") << QStringLiteral("Folder skipped: %1/gone/ (No such file or directory)");
    QTest::newRow("a file stands in its place")
        << QByteArray("file") << QStringLiteral("Folder skipped: %1/plain/ (Not a directory)");
    // Permission bits bind only a user other than root.
    QTest::newRow("a file that cannot be read")
        << QByteArray("unreadable file")
        << QStringLiteral("Check failed: %1/to/secret (it could not be read: Permission denied)");
    QTest::newRow("a subfolder that cannot be read")
        << QByteArray("unreadable folder") << QStringLiteral("Folder skipped: %1/to/closed/ (Permission denied)");
}

void TargetCheckTest::unreadableTargets()
{
    QFETCH(QByteArray, kind);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    // QTemporaryDir makes its folder for the owner alone; the unprivileged user has to enter it
    // and create files in it.
    QCOMPARE(::chmod(root.constData(), 0777), 0);
    // Builds the target as well as checking it, so that both happen under the same user. A mode of
    // 0 keeps out even the owner, as long as that is not root. The outcome goes back as bytes, the
    // form runUnprivileged() returns: the problems first, then the summary.
    const auto check = [&]() -> QByteArray {
        QByteArray folder = root + "/to";
        if (kind == "missing") {
            folder = root + "/gone";
        } else if (kind == "file") {
            folder = root + "/plain";
            TestFiles::writeFile(folder);
        } else {
            TestFiles::makeFolder(folder);
            TestFiles::writeFile(folder + "/readable");
            if (kind == "unreadable file") {
                TestFiles::writeFile(folder + "/secret");
                ::chmod((folder + "/secret").constData(), 0);
            } else {
                TestFiles::makeFolder(folder + "/closed");
                ::chmod((folder + "/closed").constData(), 0);
            }
        }
        const TargetCheck::Result result = TargetCheck::of(QFile::decodeName(folder), true);
        return (result.problems.join(u'\n') + u'\n' + TargetCheck::summary(result)).toUtf8();
    };
    // Only the two kinds that rest on permission bits change the user; a missing folder or a file
    // in its place fails alike for everyone.
    const std::optional<QByteArray> report =
        kind.startsWith("unreadable") ? TestFiles::runUnprivileged(check) : std::optional<QByteArray>(check());
    if (!report)
        QSKIP("cannot switch to the unprivileged user 65534");
    // One line with the path and the reason, counted in the summary.
    const QStringList lines = QString::fromUtf8(*report).split(u'\n');
    // One problem and the summary make two lines; a second problem, such as one for the readable
    // file, would make three.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), problem.arg(dir.path()));
    QVERIFY(LogLine::isFailure(lines.at(0)));
    // The part about unreadable entries is added at the end of the summary only when there are
    // some: the summaries in changes() stop at "hash". A skipped folder counts here just as a file
    // does.
    QVERIFY2(lines.at(1).endsWith(QStringLiteral(" without a recorded hash, 1 could not be read")),
             qPrintable(lines.at(1)));
}

QTEST_GUILESS_MAIN(TargetCheckTest)
#include "tst_TargetCheck.moc"
