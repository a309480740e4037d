// What a run keeps whole: a source edited during its copy, the archive stamp's
// time, private folders, and the leftovers of a killed run.
#include "EngineFixture.h"
#include "engine/EngineTuning.h"
#include "engine/RunMark.h"
#include "engine/VerifiedSums.h"
#include "log/LogLine.h"
#include "platform/FileAttributes.h"
#include "platform/SingleFileCopy.h"
#include "platform/TargetLock.h"
#include "platform/TemporaryFile.h"
#include "support/CopiedHook.h"
#include "support/RamfsMount.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The name of a temporary file of this program, as a run makes them.
QByteArray ours(const char* letters)
{
    return TemporaryFile::markedName(letters);
}

mode_t modeOf(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void appendTo(const QByteArray& path, const QByteArray& text)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
    ::close(fd);
}

QString fileLine(const QByteArray& source, const QByteArray& target)
{
    return QFile::decodeName(source) + QStringLiteral("  -->  ") + QFile::decodeName(target);
}

const QDateTime Edited(QDate(2019, 3, 4), QTime(5, 6, 7));

QByteArray recordOf(const QByteArray& path)
{
    char record[256];
    const ssize_t size = ::getxattr(path.constData(), SingleFileCopy::VerifiedHashName, record, sizeof record);
    return size > 0 ? QByteArray(record, size) : QByteArray();
}

// Sets a hook for as long as it lives.
class WrittenHook {
public:
    explicit WrittenHook(std::function<void(const QByteArray& source, int copyFd)> hook)
        : m_hooks({.written = std::move(hook)})
    {}

private:
    SingleFileCopy::ScopedHooks m_hooks;
};

// More files than one batch of verified copies holds, named so that they list in order.
QList<QByteArray> writeBatchSources(EngineFixture& f)
{
    QList<QByteArray> names;
    for (size_t i = 0; i < EngineTuning::VerifyBatchFiles + 8; ++i) {
        names.append(QByteArray::number(1000 + qulonglong(i)));
        TestFiles::writeFile(f.src(names.last()), "new " + names.last());
    }
    return names;
}

} // namespace

class CopyIntegrityTest : public QObject {
    Q_OBJECT

private slots:
    void changedSourceFailsAndStaysArchived();
    void readBackDifferenceFails();
    void batchFailsOnlyItsBadCopies();
    void readBackCountedAndTold_data();
    void readBackCountedAndTold();
    void cancelInBatchLeavesNothingHalfWritten_data();
    void cancelInBatchLeavesNothingHalfWritten();
    void unrecordedHashNotedOnce_data();
    void unrecordedHashNotedOnce();
    void sumFileAsTheToolReadsIt();
    void manyLinesAfterAWrittenCopy();
    void stampHoldsTimeCopied();
    void folderModes_data();
    void folderModes();
    void fileModes_data();
    void fileModes();
    void leftoversRemoved();
    void leftoverRemovedWhereNothingIsCopied();
    void anotherRunsCopiesAreNoLeftovers();
};

void CopyIntegrityTest::changedSourceFailsAndStaysArchived()
{
    EngineFixture f;
    for (const char* name : {"a", "b"}) {
        TestFiles::writeFile(f.src(name), QByteArray("old ") + name);
        // A time of its own, so the edit shows even within one tick of the clock.
        TestFiles::setModified(f.src(name), Edited);
    }
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.dst("a"), "previous");
    CopyOptions options;
    options.AttributeTurnOff = true;
    options.OverCopy = true;

    {
        CopiedHook hook([](const QByteArray& source) { appendTo(source, " edited"); });
        f.run(options);
    }
    QCOMPARE(TestFiles::readFile(f.dst("a")), QByteArray("previous"));
    QCOMPARE(TestFiles::entries(f.target), QList<QByteArray>({"a"}));
    QVERIFY(f.host.fileLines().isEmpty());
    QCOMPARE(f.failures(), 2);
    for (const char* name : {"a", "b"}) {
        QVERIFY2(f.host.log.contains(QStringLiteral("Copy failed: ") + fileLine(f.src(name), f.dst(name)) +
                                     QStringLiteral(" (the source changed while it was copied)")),
                 qPrintable(f.host.log.join(u'\n')));
        QVERIFY(FileAttributes::read(f.src(name)).value() & ArchiveAttribute);
    }

    // Left alone, the next /M run copies both, and the one after that nothing.
    f.host.log.clear();
    f.run(options);
    QCOMPARE(f.host.fileLines(), QStringList({fileLine(f.src("a"), f.dst("a")), fileLine(f.src("b"), f.dst("b"))}));
    QCOMPARE(TestFiles::readFile(f.dst("a")), QByteArray("old a edited"));
    QCOMPARE(TestFiles::readFile(f.dst("b")), QByteArray("old b edited"));
    f.host.log.clear();
    f.run(options);
    QVERIFY(f.host.log.isEmpty());
}

void CopyIntegrityTest::readBackDifferenceFails()
{
    EngineFixture f;
    TestFiles::writeFile(f.src("a"), "new a");
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.dst("a"), "previous");
    CopyOptions options;
    options.OverCopy = true;
    options.Verify = true;

    // The storage gives back other bytes than were written.
    {
        const WrittenHook badStorage([](const QByteArray&, int copyFd) { QCOMPARE(::pwrite(copyFd, "N", 1, 0), 1); });
        f.run(options);
    }
    QCOMPARE(f.failures(), 1);
    QVERIFY2(f.host.log.contains(QStringLiteral("Copy failed: ") + fileLine(f.src("a"), f.dst("a")) +
                                 QStringLiteral(" (the copy differs from the source when read back)")),
             qPrintable(f.host.log.join(u'\n')));
    QCOMPARE(TestFiles::readFile(f.dst("a")), QByteArray("previous"));
    QCOMPARE(TestFiles::entries(f.target), QList<QByteArray>({"a"}));

    // Read back as written, the copy takes the target's place with its record.
    f.host.log.clear();
    f.run(options);
    QCOMPARE(f.failures(), 0);
    QCOMPARE(TestFiles::readFile(f.dst("a")), QByteArray("new a"));
    char record[256];
    const ssize_t size = ::getxattr(f.dst("a").constData(), SingleFileCopy::VerifiedHashName, record, sizeof record);
    QVERIFY(size > 0);
    QVERIFY(QByteArray(record, size).startsWith("xxh128:"));
}

void CopyIntegrityTest::batchFailsOnlyItsBadCopies()
{
    EngineFixture f;
    const QList<QByteArray> names = writeBatchSources(f);
    TestFiles::makeFolder(f.target);
    for (const QByteArray& name : names)
        TestFiles::writeFile(f.dst(name), "old " + name);
    // One bad copy in the first batch, one in the second.
    const QList<QByteArray> bad{names.at(2), names.last()};
    CopyOptions options;
    options.OverCopy = true;
    options.AttributeTurnOff = true;
    options.Verify = true;
    {
        WrittenHook hook([&](const QByteArray& source, int copyFd) {
            if (bad.contains(source.mid(source.lastIndexOf('/') + 1)))
                QCOMPARE(::pwrite(copyFd, "N", 1, 0), 1);
        });
        f.run(options);
    }

    // Every line in the walk's order, the bad ones failed.
    QStringList expected;
    for (const QByteArray& name : names) {
        const QString line = fileLine(f.src(name), f.dst(name));
        expected.append(bad.contains(name) ? QStringLiteral("Copy failed: ") + line +
                                                 QStringLiteral(" (the copy differs from the source when read back)")
                                           : line);
    }
    QCOMPARE(f.host.log.filter(QStringLiteral("  -->  ")), expected);
    QCOMPARE(f.failures(), bad.size());
    // A bad copy takes back the bytes read back as it takes back those written.
    QCOMPARE(f.counts.snapshot().bytesVerified, f.counts.snapshot().bytesCopied);
    QCOMPARE(TestFiles::entries(f.target), names);
    for (const QByteArray& name : names) {
        const bool good = !bad.contains(name);
        QCOMPARE(TestFiles::readFile(f.dst(name)), (good ? "new " : "old ") + name);
        QCOMPARE(recordOf(f.dst(name)).startsWith("xxh128:"), good);
        // /M clears the archive bit of the copied sources only.
        QCOMPARE(bool(FileAttributes::read(f.src(name)).value() & ArchiveAttribute), !good);
    }
}

void CopyIntegrityTest::readBackCountedAndTold_data()
{
    QTest::addColumn<bool>("serial");
    QTest::newRow("in batches") << false;
    QTest::newRow("serial (/S alone)") << true;
}

// The read-back is a phase of its own: its bytes are counted as it reads, and the status says so.
void CopyIntegrityTest::readBackCountedAndTold()
{
    QFETCH(bool, serial);
    EngineFixture f;
    TestFiles::writeFile(f.src("small"), "x");
    TestFiles::writeFile(f.src("large"), QByteArray(3 * 1024 * 1024 + 5, 'L'));
    CopyOptions options;
    options.SubDir = serial;
    options.Verify = true;
    f.run(options);
    QCOMPARE(f.failures(), 0);
    const RunCounts::Snapshot counts = f.counts.snapshot();
    QCOMPARE(counts.bytesCopied, quint64(3 * 1024 * 1024 + 6));
    QCOMPARE(counts.bytesVerified, counts.bytesCopied);
    QVERIFY(f.host.stageHistory.contains(CopyHost::Stage::Verifying));
}

void CopyIntegrityTest::cancelInBatchLeavesNothingHalfWritten_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<bool>("targetsThere");
    QTest::newRow("new targets") << true << false;
    QTest::newRow("replaced targets") << true << true;
    // Where temporary files have names, none is left either.
    QTest::newRow("named temporary files") << false << true;
}

void CopyIntegrityTest::cancelInBatchLeavesNothingHalfWritten()
{
    QFETCH(bool, unnamed);
    QFETCH(bool, targetsThere);
    EngineFixture f;
    const QList<QByteArray> names = writeBatchSources(f);
    TestFiles::makeFolder(f.target);
    if (targetsThere) {
        for (const QByteArray& name : names)
            TestFiles::writeFile(f.dst(name), "old " + name);
    }
    CopyOptions options;
    options.OverCopy = true;
    options.Verify = true;
    TemporaryFile::setUnnamedAllowed(unnamed);
    {
        // Stopped while the second batch is written, with the first one's copies in flight.
        std::atomic<int> written = 0;
        WrittenHook hook([&](const QByteArray&, int) {
            if (++written == int(EngineTuning::VerifyBatchFiles) + 4)
                f.cancel();
        });
        f.run(options);
    }
    TemporaryFile::setUnnamedAllowed(true);

    QCOMPARE(f.failures(), 0);
    // Each target is the old file or the whole verified copy, and only those logged are copies.
    const QStringList lines = f.host.fileLines();
    QVERIFY(lines.size() <= int(EngineTuning::VerifyBatchFiles));
    for (const QByteArray& name : TestFiles::entries(f.target)) {
        QVERIFY2(names.contains(name), name.constData());
        const bool copied = lines.contains(fileLine(f.src(name), f.dst(name)));
        QCOMPARE(TestFiles::readFile(f.dst(name)), (copied ? "new " : "old ") + name);
        QCOMPARE(recordOf(f.dst(name)).isEmpty(), !copied);
    }
    QCOMPARE(TestFiles::entries(f.target).size(), targetsThere ? names.size() : lines.size());
    QCOMPARE(f.counts.snapshot().filesCopied, quint64(lines.size()));
}

void CopyIntegrityTest::unrecordedHashNotedOnce_data()
{
    QTest::addColumn<bool>("ramfs");
    QTest::newRow("record refused by the test hook") << false;
    // A file system that takes no user extended attributes, not even from root.
    QTest::newRow("target on ramfs") << true;
}

void CopyIntegrityTest::unrecordedHashNotedOnce()
{
    QFETCH(bool, ramfs);
    EngineFixture f;
    const QList<QByteArray> names = writeBatchSources(f);
    CopyOptions options;
    options.Verify = true;
    std::optional<RamfsMount> mount;
    std::optional<SingleFileCopy::ScopedHooks> refusal;
    if (ramfs) {
        TestFiles::makeFolder(f.target);
        mount.emplace(f.target);
        if (!mount->mounted())
            QSKIP("ramfs cannot be mounted here (the test needs CAP_SYS_ADMIN)");
    } else {
        refusal.emplace(SingleFileCopy::Hooks{.hashRecordRefused = true});
    }
    f.run(options);
    refusal.reset();

    // The copies are verified and good; their hashes are kept in the sum
    // file, and one line, not a failure, names it.
    QCOMPARE(f.failures(), 0);
    QCOMPARE(f.host.fileLines().size(), names.size());
    const QStringList notes = f.host.log.filter(QStringLiteral("Hashes kept in "));
    QCOMPARE(notes, QStringList(QStringLiteral("Hashes kept in %1/tavlo.xxh128 (the target's file system takes no "
                                               "extended attributes; tavlo --check and xxh128sum -c check the "
                                               "copies with it)")
                                    .arg(QFile::decodeName(f.target))));
    QVERIFY(!LogLine::isFailure(notes.first()));
    const VerifiedSums sums = VerifiedSums::read(OpenFolder::byPath(f.target));
    for (const QByteArray& name : names) {
        QVERIFY(recordOf(f.dst(name)).isEmpty());
        QVERIFY2(sums.find(name), name.constData());
    }

    // Where the record is taken, nothing is said.
    f.host.log.clear();
    mount.reset();
    TestFiles::removeTree(f.target);
    f.run(options);
    QVERIFY(f.host.log.filter(QStringLiteral("Hashes kept in ")).isEmpty());
    QVERIFY(recordOf(f.dst(names.first())).startsWith("xxh128:"));
    QVERIFY(!TestFiles::exists(f.dst("tavlo.xxh128")));
}

void CopyIntegrityTest::sumFileAsTheToolReadsIt()
{
    // xxh128sum (0.8.1) reads a backslash in a name as it stands, and no
    // form of a line break: such a file is checked by tavlo --check alone,
    // and the log says so. A file removed by hand loses its line.
    EngineFixture f;
    const QList<QByteArray> names{"back\\slash.txt", "line\nbreak.txt", "plain.txt", "removed.txt"};
    for (const QByteArray& name : names)
        TestFiles::writeFile(f.src(name), "content of " + name);
    TestFiles::makeFolder(f.target);
    RamfsMount mount(f.target);
    if (!mount.mounted())
        QSKIP("ramfs cannot be mounted here (the test needs CAP_SYS_ADMIN)");
    CopyOptions options;
    options.Verify = true;
    options.OverCopy = true;
    f.run(options);
    QCOMPARE(f.failures(), 0);
    QCOMPARE(f.host.log.filter(QStringLiteral("Checked by tavlo --check alone: 1 files")).size(), 1);
    // A later run that changes the sums drops the line of a copy gone by hand.
    QCOMPARE(::unlink(f.dst("removed.txt").constData()), 0);
    QCOMPARE(::unlink(f.src("removed.txt").constData()), 0);
    TestFiles::writeFile(f.src("plain.txt"), "edited");
    f.run(options);
    const VerifiedSums sums = VerifiedSums::read(OpenFolder::byPath(f.target));
    QVERIFY(!sums.find("removed.txt"));
    QVERIFY(sums.find("line\nbreak.txt"));
    QVERIFY(!TestFiles::readFile(f.dst("tavlo.xxh128")).contains("removed.txt"));
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xxh128sum"));
    if (!tool.isEmpty()) {
        QProcess check;
        check.setWorkingDirectory(QFile::decodeName(f.target));
        check.start(tool, {QStringLiteral("-c"), QStringLiteral("tavlo.xxh128")});
        QVERIFY(check.waitForFinished(60000));
        const QByteArray said = check.readAllStandardOutput();
        QVERIFY2(said.contains("back\\slash.txt: OK") && said.contains("plain.txt: OK"), said.constData());
    } else {
        qInfo("xxh128sum is not installed (Debian package xxhash): the sum file is not read by it");
    }
    // Copies made again without /V take their lines with them: no sum file stays without sums.
    options.Verify = false;
    for (const char* name : {"back\\slash.txt", "line\nbreak.txt", "plain.txt"})
        TestFiles::writeFile(f.src(name), "again");
    f.run(options);
    QCOMPARE(f.failures(), 0);
    QVERIFY(!TestFiles::exists(f.dst("tavlo.xxh128")));
    QVERIFY(!TestFiles::exists(f.dst("tavlo.xxh128.times")));
}

void CopyIntegrityTest::manyLinesAfterAWrittenCopy()
{
    // More skipped folders than the log lets wait come after a verified copy
    // that waits in its batch: the walk hands the batch over rather than wait for it.
    EngineFixture f;
    TestFiles::writeFile(f.src("a"), "a");
    TestFiles::makeFolder(f.target);
    const int skipped = int(EngineTuning::MaxPendingCopies) + 50;
    for (int i = 0; i < skipped; ++i) {
        const QByteArray name = "d" + QByteArray::number(10000 + i);
        TestFiles::makeFolder(f.src(name));
        QCOMPARE(::symlink("/nowhere", f.dst(name).constData()), 0);
    }
    TestFiles::makeFolder(f.src("z"));
    TestFiles::writeFile(f.src("z/b"), "b");
    CopyOptions options;
    options.Recourse = true;
    options.Verify = true;
    f.run(options);
    QCOMPARE(f.failures(), skipped);
    QCOMPARE(f.host.fileLines(), QStringList({fileLine(f.src("a"), f.dst("a")), fileLine(f.src("z/b"), f.dst("z/b"))}));
}

void CopyIntegrityTest::stampHoldsTimeCopied()
{
    // An edit after the copy and before the archive bit is cleared is not in
    // the copy, so the next /M run must still see it.
    EngineFixture f;
    TestFiles::writeFile(f.src("f"), "v1");
    TestFiles::setModified(f.src("f"), Edited);
    f.host.onLogLine = [&](const QString& line) {
        if (line == fileLine(f.src("f"), f.dst("f")))
            appendTo(f.src("f"), " v2");
    };
    CopyOptions options;
    options.AttributeTurnOff = true;
    options.OverCopy = true;
    f.run(options);
    QCOMPARE(TestFiles::readFile(f.dst("f")), QByteArray("v1"));

    // The stamp: 8 bytes of seconds, 4 of nanoseconds, little-endian, then the time of the clear so.
    char stamp[64] = {};
    QCOMPARE(::getxattr(f.src("f").constData(), FileAttributes::ArchivedStampName, stamp, sizeof stamp), 24);
    QCOMPARE(qFromLittleEndian<qint64>(stamp), Edited.toSecsSinceEpoch());
    QCOMPARE(qFromLittleEndian<quint32>(stamp + 8), 0u);
    QVERIFY(FileAttributes::read(f.src("f")).value() & ArchiveAttribute);

    f.host.onLogLine = nullptr;
    f.host.log.clear();
    f.run(options);
    QCOMPARE(f.host.fileLines().size(), 1);
    QCOMPARE(TestFiles::readFile(f.dst("f")), QByteArray("v1 v2"));
}

void CopyIntegrityTest::folderModes_data()
{
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("subMode");
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("recourse");
    // The modes of the target's two parents that the run makes, of the target and of its subfolder.
    QTest::addColumn<int>("parentsMode");
    QTest::addColumn<int>("targetMode");
    QTest::addColumn<int>("targetSubMode");

    QTest::newRow("0700") << 0700 << 0700 << 022 << false << false << 0700 << 0700 << 0700;
    QTest::newRow("0750, umask 077") << 0750 << 0750 << 077 << false << false << 0700 << 0750 << 0750;
    QTest::newRow("0750 with 0710 inside, umask 027, /E")
        << 0750 << 0710 << 027 << false << true << 0750 << 0750 << 0710;
    QTest::newRow("0755 with 0700 inside, /E") << 0755 << 0700 << 022 << false << true << 0755 << 0755 << 0700;
    // The owner keeps full access to the folders, so the run can fill them.
    QTest::newRow("read-only 0555 with 0500 inside") << 0555 << 0500 << 022 << false << false << 0755 << 0755 << 0700;
    QTest::newRow("existing target stays 0711") << 0700 << 0750 << 022 << true << false << 0755 << 0711 << 0750;
}

void CopyIntegrityTest::folderModes()
{
    QFETCH(int, sourceMode);
    QFETCH(int, subMode);
    QFETCH(int, umask);
    QFETCH(bool, targetExists);
    QFETCH(bool, recourse);
    QFETCH(int, parentsMode);
    QFETCH(int, targetMode);
    QFETCH(int, targetSubMode);

    // A user that permission bits bind makes the tree and runs the copy, so
    // a folder the run cannot fill fails as it would for a person.
    EngineFixture f;
    QCOMPARE(::chmod(f.root.constData(), 0777), 0);
    const QByteArray source = f.root + "/s";
    const QByteArray target = f.root + "/out/deep/dst";
    const auto report = TestFiles::runUnprivileged([&]() -> QByteArray {
        ::umask(mode_t(umask));
        bool made = ::mkdir(source.constData(), 0700) == 0 && ::mkdir((source + "/sub").constData(), 0700) == 0;
        for (const char* file : {"/f", "/sub/g"})
            made = made && ::close(::open((source + file).constData(), O_WRONLY | O_CREAT, 0644)) == 0;
        made = made && ::chmod((source + "/sub").constData(), mode_t(subMode)) == 0 &&
               ::chmod(source.constData(), mode_t(sourceMode)) == 0;
        if (targetExists) {
            for (const QByteArray& folder : {f.root + "/out", f.root + "/out/deep", target})
                made = made && ::mkdir(folder.constData(), 0700) == 0 && ::chmod(folder.constData(), 0755) == 0;
            made = made && ::chmod(target.constData(), 0711) == 0;
        }
        if (!made)
            return "setting up failed";
        CopyOptions options;
        options.SubDir = !recourse;
        options.Recourse = recourse;
        options.FromPath = QFile::decodeName(source);
        options.ToPath = QFile::decodeName(target);
        f.run(options);
        return f.host.log.join(u'\n').toUtf8() + "\nfailures=" + QByteArray::number(f.failures());
    });
    if (!report)
        QSKIP("cannot switch to the unprivileged user 65534");

    QVERIFY2(report->endsWith("\nfailures=0"), report->constData());
    QCOMPARE(modeOf(f.root + "/out"), mode_t(parentsMode));
    QCOMPARE(modeOf(f.root + "/out/deep"), mode_t(parentsMode));
    QCOMPARE(modeOf(target), mode_t(targetMode));
    QCOMPARE(modeOf(target + "/sub"), mode_t(targetSubMode));
    QVERIFY(TestFiles::exists(target + "/f"));
    QVERIFY(TestFiles::exists(target + "/sub/g"));
}

void CopyIntegrityTest::fileModes_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("umask 022, new folder") << 022 << false;
    QTest::newRow("umask 077, new folder") << 077 << false;
    QTest::newRow("umask 0, new folder") << 0 << false;
    QTest::newRow("umask 027, existing folder") << 027 << true;
}

void CopyIntegrityTest::fileModes()
{
    QFETCH(int, umask);
    QFETCH(bool, targetExists);

    // Each copy has the source's permission bits plus owner write, whatever
    // the umask would take from a new file.
    EngineFixture f;
    const QList<int> modes{0644, 0600, 0755, 0444, 0666, 0777, 0640, 04755, 02750, 01777};
    for (const int mode : modes) {
        const QByteArray name = QByteArray::number(mode, 8);
        TestFiles::writeFile(f.src(name), name);
        QCOMPARE(::chmod(f.src(name).constData(), mode_t(mode)), 0);
    }
    if (targetExists)
        TestFiles::makeFolder(f.target);
    const mode_t before = ::umask(mode_t(umask));
    CopyOptions options;
    options.OverCopy = true;
    f.run(options);
    ::umask(before);

    QCOMPARE(f.failures(), 0);
    for (const int mode : modes) {
        const QByteArray name = QByteArray::number(mode, 8);
        QCOMPARE(QByteArray::number(modeOf(f.dst(name)), 8), QByteArray::number(mode | 0200, 8));
    }
}

void CopyIntegrityTest::leftoversRemoved()
{
    EngineFixture f;
    TestFiles::writeFile(f.src("f"), "new");
    TestFiles::makeFolder(f.src("sub"));
    TestFiles::writeFile(f.src("sub/g"), "new");
    for (const QByteArray& folder : {f.target, f.dst("sub")}) {
        TestFiles::makeFolder(folder);
        QCOMPARE(::chmod(folder.constData(), 0777), 0);
    }
    QCOMPARE(::chmod(f.root.constData(), 0777), 0);
    // Another user's leftover, in a folder where anyone may remove files: it stays.
    const bool otherUser = TestFiles::ignoresPermissions();
    if (otherUser)
        TestFiles::writeFile(f.dst(ours("Other1")), "not ours");

    // A user's own files named like temporary files: unmarked, marked for other letters, or not quite of the form.
    const QByteArray mark = ours("Ab3dE9").mid(13);
    const QList<QByteArray> kept = {".tavlo~Ab3dE9", ".tavlo~Ab3dE8" + mark, ".Tavlo~Ab3dE9" + mark,
                                    ".tavlo~Ab3-E9", ".tavlo~Ab3dE",         ours("Ab3dE9") + "x",
                                    ".tv123456"};
    const auto report = TestFiles::runUnprivileged([&]() -> QByteArray {
        const auto touch = [](const QByteArray& path) {
            return ::close(::open(path.constData(), O_WRONLY | O_CREAT, 0600)) == 0;
        };
        // A killed run left its mark, so the run sweeps every target folder.
        bool made =
            touch(f.dst(ours("Ab3dE9"))) && touch(f.dst("sub/" + ours("zzzzzz"))) && touch(f.dst(RunMark::name()));
        for (const QByteArray& name : kept)
            made = made && touch(f.dst(name));
        made = made && ::symlink("f", f.dst(ours("Link01")).constData()) == 0 &&
               ::mkdir(f.dst(ours("Dir001")).constData(), 0700) == 0;
        if (!made)
            return "setting up failed";
        CopyOptions options;
        options.SubDir = true;
        options.OverCopy = true;
        // The run started after the leftovers were made...
        f.clock.set(QDateTime::currentDateTime().addSecs(60));
        f.run(options);
        QByteArray log = f.host.log.join(u'\n').toUtf8();
        // ...and this one before the last was made, as a run beside a running one would be.
        if (!touch(f.dst(ours("Newer1"))))
            return "setting up failed";
        f.host.log.clear();
        f.clock.set(QDateTime::currentDateTime().addSecs(-60));
        f.run(options);
        return log + "\n--\n" + f.host.log.join(u'\n').toUtf8();
    });
    if (!report)
        QSKIP("cannot switch to the unprivileged user 65534");

    const QStringList runs = QString::fromUtf8(*report).split(QStringLiteral("\n--\n"));
    QCOMPARE(runs.size(), 2);
    QStringList first = runs.at(0).split(u'\n');
    QVERIFY2(first.size() > 1, report->constData());
    first.removeFirst(); // the run header
    // A link of that name is a link copied as a link (/B) that a killed run left.
    QCOMPARE(first,
             QStringList({QStringLiteral("Leftover removed: ") + QFile::decodeName(f.dst(ours("Ab3dE9"))),
                          QStringLiteral("Leftover removed: ") + QFile::decodeName(f.dst(ours("Link01"))),
                          fileLine(f.src("f"), f.dst("f")),
                          QStringLiteral("Leftover removed: ") + QFile::decodeName(f.dst("sub/" + ours("zzzzzz"))),
                          fileLine(f.src("sub/g"), f.dst("sub/g"))}));
    QVERIFY2(!runs.at(1).contains(QStringLiteral("Leftover removed: ")), qPrintable(runs.at(1)));

    QList<QByteArray> left = kept;
    left << ours("Dir001") << ours("Newer1") << "f"
         << "sub";
    if (otherUser)
        left << ours("Other1");
    std::sort(left.begin(), left.end());
    QCOMPARE(TestFiles::entries(f.target), left);
    QCOMPARE(TestFiles::entries(f.dst("sub")), QList<QByteArray>({"g"}));
}

void CopyIntegrityTest::leftoverRemovedWhereNothingIsCopied()
{
    // After a killed run, a run that has nothing to copy into a folder still tidies it.
    EngineFixture f;
    TestFiles::makeFolder(f.src("quiet"));
    for (const QByteArray& folder : {f.target, f.dst("quiet")})
        TestFiles::makeFolder(folder);
    TestFiles::writeFile(f.dst("quiet/" + ours("Quiet1")), "half");
    f.clock.set(QDateTime::currentDateTime().addSecs(60));
    CopyOptions options;
    options.Recourse = true;
    // Without the mark no run was killed there: the target is not swept (the
    // file can only have come otherwise).
    f.run(options);
    QCOMPARE(f.host.log, QStringList());
    QCOMPARE(TestFiles::entries(f.dst("quiet")), QList<QByteArray>({ours("Quiet1")}));

    TestFiles::writeFile(f.dst(RunMark::name()), "");
    f.run(options);
    QCOMPARE(f.host.log.size(), 2); // the run header first
    QCOMPARE(f.host.log.at(1),
             QStringLiteral("Leftover removed: ") + QFile::decodeName(f.dst("quiet/" + ours("Quiet1"))));
    QCOMPARE(TestFiles::entries(f.dst("quiet")), QList<QByteArray>());
    // The sweep is done: the next run does not sweep again.
    QCOMPARE(TestFiles::entries(f.target), QList<QByteArray>({"quiet"}));
}

void CopyIntegrityTest::anotherRunsCopiesAreNoLeftovers()
{
    // A run of another home, or another user, copies into the same target:
    // its copies in the making and its mark are not this run's to sweep.
    EngineFixture f;
    TestFiles::writeFile(f.src("a.txt"), "new");
    TestFiles::makeFolder(f.target);
    TestFiles::writeFile(f.dst(ours("Going1")), "in the making");
    TestFiles::writeFile(f.dst(RunMark::name()), "");
    f.clock.set(QDateTime::currentDateTime().addSecs(60));
    CopyOptions options;
    options.OverCopy = true;
    {
        const OpenFolder target = OpenFolder::byPath(f.target);
        const TargetLock other = TargetLock::take(target);
        QCOMPARE(other.state(), TargetLock::State::Taken);
        options.FromPath = QFile::decodeName(f.source);
        options.ToPath = QFile::decodeName(f.target);
        f.stop = std::stop_source();
        f.log.emplace(f.host, f.counts, f.clock, false, f.stop.get_token());
        QCOMPARE(f.engine.CopyTree(options.FromPath, options.ToPath, options, *f.log), CopyFile::Refusal::TargetBusy);
        QCOMPARE(f.host.log, QStringList());
        QCOMPARE(TestFiles::entries(f.target),
                 QList<QByteArray>({TargetLock::FileName, ours("Going1"), RunMark::name()}));
    }
    // Once it has ended, its leftovers are.
    f.run(options);
    QCOMPARE(TestFiles::entries(f.target), QList<QByteArray>({"a.txt"}));
}

QTEST_GUILESS_MAIN(CopyIntegrityTest)
#include "tst_CopyIntegrity.moc"
