// Copying one file: content, mode, times, holes, extended attributes, a
// source that changes meanwhile, and nothing half-written.
#include "platform/DosAttributes.h"
#include "platform/FileAttributes.h"
#include "platform/SingleFileCopy.h"
#include "platform/TemporaryFile.h"
#include "support/CopiedHook.h"
#include "support/RamfsMount.h"
#include "support/ScratchFolder.h"
#include "support/TestFiles.h"

#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <xxhash.h>

namespace {

// Follows links. A failed stat() is not reported, and the caller then gets the zeroed struct, so a
// check on its fields has to notice.
struct stat statOf(const QByteArray& path)
{
    struct stat st {};
    ::stat(path.constData(), &st);
    return st;
}

// An absent attribute, an empty one and a value longer than the 4096-byte buffer all compare equal
// to QByteArray(). Tests that must tell absent from empty call getxattr() themselves and look for
// -1 or 0.
QByteArray extendedAttribute(const QByteArray& path, const char* name)
{
    char buffer[4096];
    const ssize_t size = ::getxattr(path.constData(), name, buffer, sizeof buffer);
    return size < 0 ? QByteArray() : QByteArray(buffer, size);
}

// Flags of 0 create the attribute or replace it. A failed check names the attribute and returns
// only from this helper, not from the test that called it.
void setExtendedAttribute(const QByteArray& path, const char* name, const QByteArray& value)
{
    QVERIFY2(::setxattr(path.constData(), name, value.constData(), size_t(value.size()), 0) == 0, name);
}

// Waits until the file system's clock has moved past the file's last change,
// so that a change made now gives it a change time of its own.
void waitForNewChangeTime(const QByteArray& path)
{
    const struct stat st = statOf(path);
    // Gives up after 1000 sleeps of a millisecond, about a second in all, so a change time lying
    // in the future cannot hang the test. The caller is not told which way the wait ended.
    for (int i = 0; i < 1000; ++i) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        // The nanoseconds count only within the same second: 11 s and 0 ns is later than 10 s and
        // 5 ns.
        if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec))
            return;
        ::usleep(1000);
    }
}

using SourceEdit = std::function<void(const QByteArray&)>;

} // namespace

// Lets a test data column and QFETCH carry the type. The macro has to stand at global scope, hence
// outside the namespace that holds the alias.
Q_DECLARE_METATYPE(SourceEdit)

class FileCopyTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and again before each data row, so a row
    // starts from a renewed folder and nothing one row leaves can reach the next.
    void init() { m_root = m_scratch.renew(); }

    void copiesContentModeAndTimes();
    void chunksSizedByTime_data();
    void chunksSizedByTime();
    void replacesExistingTargetAndLink();
    void namedTemporaryFiles();
    void carriesStoredBitsWithArchive();
    void carriesUserAttributesButNotStamp();
    void targetWithoutExtendedAttributes();
    void keepsHoles_data();
    void keepsHoles();
    void chunksCountedAndStoppable_data();
    void chunksCountedAndStoppable();
    void changedSourceFails_data();
    void changedSourceFails();
    void temporaryNames_data();
    void temporaryNames();
    void failures_data();
    void failures();
    void targetExists_data();
    void targetExists();
    void newOnlyKeepsFileThatAppeared_data();
    void newOnlyKeepsFileThatAppeared();
    void verifiedCopies_data();
    void verifiedCopies();
    void stopDuringReadBack();

private:
    // A file, a read-only file, a folder, a FIFO, a link to the file and a broken link.
    void makeEveryKind();

    ScratchFolder m_scratch;
    QByteArray m_root;
};

void FileCopyTest::copiesContentModeAndTimes()
{
    const QByteArray source = m_root + "/source";
    // The 17 bytes over 3 MiB make the last piece of the copy a short one, whatever power of two
    // the pieces are.
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    // The pattern repeats every 251 bytes, which does not divide 4096: one block further on it is
    // shifted by 80 bytes. A block written to the wrong place therefore shows in the comparison.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 % 251);
    TestFiles::writeFile(source, content);
    // The source lacks owner write, so the mode of 0640 expected below can only come from adding
    // 0200 to 0440.
    QCOMPARE(::chmod(source.constData(), 0440), 0);
    TestFiles::setModified(source, QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7, 890)));
    TestFiles::writeFile(m_root + "/empty", "");

    QVERIFY(SingleFileCopy::copy(source, m_root + "/copy").ok());
    QVERIFY(SingleFileCopy::copy(m_root + "/empty", m_root + "/empty-copy").ok());

    QCOMPARE(TestFiles::readFile(m_root + "/copy"), content);
    QCOMPARE(TestFiles::readFile(m_root + "/empty-copy"), QByteArray());
    struct stat st {};
    QCOMPARE(::stat((m_root + "/copy").constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640)); // the source's bits plus owner write
    // Compared in milliseconds, the precision of QDateTime: 890000000 ns gives the 890 of the time
    // set above.
    QCOMPARE(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
             QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7, 890)).toMSecsSinceEpoch());
    // No temporary file stays behind.
    QCOMPARE(TestFiles::entries(m_root), QList<QByteArray>({"copy", "empty", "empty-copy", "source"}));
    ::unlink((m_root + "/copy").constData());
    ::unlink((m_root + "/empty-copy").constData());
    ::unlink((m_root + "/empty").constData());
    ::unlink(source.constData());
}

void FileCopyTest::replacesExistingTargetAndLink()
{
    const QByteArray t = m_root + "/t";
    TestFiles::makeFolder(t);
    TestFiles::writeFile(t + "/source", "new");
    TestFiles::writeFile(t + "/readonly", "old");
    // An ordinary user cannot open this file for writing, so a copy that wrote into the old target
    // would fail here.
    QCOMPARE(::chmod((t + "/readonly").constData(), 0444), 0);
    TestFiles::writeFile(t + "/elsewhere", "must stay");
    QCOMPARE(::symlink("elsewhere", (t + "/link").constData()), 0);

    QVERIFY(SingleFileCopy::copy(t + "/source", t + "/readonly").ok());
    // The link itself is to be replaced by a regular file. Writing through it would change
    // "elsewhere", which the checks below read to make sure it did not happen.
    QVERIFY(SingleFileCopy::copy(t + "/source", t + "/link").ok());

    QCOMPARE(TestFiles::readFile(t + "/readonly"), QByteArray("new"));
    QCOMPARE(TestFiles::readFile(t + "/elsewhere"), QByteArray("must stay"));
    struct stat st {};
    // lstat() is needed here: stat() would follow a link that was still there and report a regular
    // file either way.
    QCOMPARE(::lstat((t + "/link").constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    // A copy through a link to a file reads the file it leads to.
    QVERIFY(SingleFileCopy::copy(t + "/readonly", t + "/via-link").ok());
    QCOMPARE(TestFiles::readFile(t + "/via-link"), QByteArray("new"));
}

void FileCopyTest::namedTemporaryFiles()
{
    // Where the file system offers no unnamed files the copy is named until it
    // is complete, in the folder held open, and no name is left behind.
    const QByteArray t = m_root + "/t";
    TestFiles::makeFolder(t);
    TestFiles::makeFolder(t + "/dir");
    TestFiles::writeFile(t + "/source", "new");
    TestFiles::writeFile(t + "/existing", "old");
    // The setting outlives this test. The three results are therefore kept in variables and the
    // setting is put back before the first check on them, since a failed QVERIFY returns at once
    // and would leave the later tests without unnamed files.
    TemporaryFile::setUnnamedAllowed(false);
    const bool madeNew = SingleFileCopy::copy(t + "/source", t + "/new").ok();
    const bool replaced = SingleFileCopy::copy(t + "/source", t + "/existing").ok();
    // The target name is taken by a folder, which a file must not replace. The listing at the end
    // shows that this failed copy cleared its temporary name too.
    const bool intoFolder = SingleFileCopy::copy(t + "/source", t + "/dir").ok();
    TemporaryFile::setUnnamedAllowed(true);
    QVERIFY(madeNew);
    QVERIFY(replaced);
    QVERIFY(!intoFolder);
    QCOMPARE(TestFiles::readFile(t + "/new"), QByteArray("new"));
    QCOMPARE(TestFiles::readFile(t + "/existing"), QByteArray("new"));
    QCOMPARE(TestFiles::entries(t), QList<QByteArray>({"dir", "existing", "new", "source"}));
}

void FileCopyTest::carriesStoredBitsWithArchive()
{
    const QByteArray t = m_root + "/t";
    TestFiles::makeFolder(t);
    TestFiles::writeFile(t + "/hidden-system");
    // Set without the archive bit, so the bit expected on the copy must have been added by
    // copying.
    QVERIFY(FileAttributes::set(t + "/hidden-system", HiddenAttribute | SystemAttribute).ok());
    TestFiles::writeFile(t + "/plain");

    QVERIFY(SingleFileCopy::copy(t + "/hidden-system", t + "/copy1").ok());
    QVERIFY(SingleFileCopy::copy(t + "/plain", t + "/copy2").ok());

    QCOMPARE(FileAttributes::read(t + "/copy1").value(), HiddenAttribute | SystemAttribute | ArchiveAttribute);
    // With no buffer and size 0, getxattr() only reports the value's size, and -1 means here that
    // there is no such attribute. That is stricter than comparing with an empty value.
    QCOMPARE(::getxattr((t + "/copy1").constData(), FileAttributes::ArchivedStampName, nullptr, 0), ssize_t(-1));
    // Nothing stored on the source: nothing stored on the copy, which counts as archived.
    QCOMPARE(::getxattr((t + "/copy2").constData(), DosAttribName, nullptr, 0), ssize_t(-1));
    QCOMPARE(FileAttributes::read(t + "/copy2").value(), int(ArchiveAttribute));
}

void FileCopyTest::carriesUserAttributesButNotStamp()
{
    const QByteArray source = m_root + "/source";
    TestFiles::writeFile(source, "content");
    // The value holds zero bytes at 0, 256, 512 and 768, so treating it as a C string would cut it
    // to nothing. At 1000 bytes it still fits the buffer of extendedAttribute().
    QByteArray binary(1000, '\0');
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char(i % 256);
    setExtendedAttribute(source, "user.xdg.origin.url", "https://example.org/file");
    setExtendedAttribute(source, "user.binary", binary);
    // An attribute may exist with no value. The copy must have it as well, which is why its size
    // is later compared with 0, where a missing one would give -1.
    setExtendedAttribute(source, "user.empty", "");
    // Hidden and archive cleared: the source gets stored bits and a stamp.
    QVERIFY(FileAttributes::set(source, HiddenAttribute).ok());
    // Makes sure the source does have a stamp. Without that, finding none on the copy would prove
    // nothing.
    QVERIFY(!extendedAttribute(source, FileAttributes::ArchivedStampName).isEmpty());

    const auto copied = SingleFileCopy::copy(source, m_root + "/copy");
    QVERIFY(copied.ok());

    const QByteArray copy = m_root + "/copy";
    QCOMPARE(extendedAttribute(copy, "user.xdg.origin.url"), QByteArray("https://example.org/file"));
    QCOMPARE(extendedAttribute(copy, "user.binary"), binary);
    QCOMPARE(::getxattr(copy.constData(), "user.empty", nullptr, 0), ssize_t(0));
    // A fresh copy has no stamp: its archive bit follows the stored attributes, which set it.
    QCOMPARE(::getxattr(copy.constData(), FileAttributes::ArchivedStampName, nullptr, 0), ssize_t(-1));
    QCOMPARE(FileAttributes::read(copy).value(), HiddenAttribute | ArchiveAttribute);
}

void FileCopyTest::targetWithoutExtendedAttributes()
{
    // Mounting needs root, and ignoresPermissions() stands in for that question. Even root may be
    // refused a mount, in a container for example, hence the second skip below.
    if (!TestFiles::ignoresPermissions())
        QSKIP("mounting a ramfs, which keeps no extended attributes, needs root");
    const QByteArray mount = m_root + "/ramfs";
    TestFiles::makeFolder(mount);
    const RamfsMount ramfs(mount);
    if (!ramfs.mounted())
        QSKIP("ramfs cannot be mounted here");

    const QByteArray source = m_root + "/source";
    TestFiles::writeFile(source, "content");
    setExtendedAttribute(source, "user.note", "kept where it can be");
    // The source now has both a user attribute and stored file attributes that the target's file
    // system cannot keep.
    QVERIFY(FileAttributes::set(source, SystemAttribute | ArchiveAttribute).ok());

    // Attributes that cannot be kept must not fail the copy: the content arrives and the call
    // reports success.
    QVERIFY(SingleFileCopy::copy(source, mount + "/copy").ok());
    QCOMPARE(TestFiles::readFile(mount + "/copy"), QByteArray("content"));
    QCOMPARE(TestFiles::entries(mount), QList<QByteArray>({"copy"}));
}

void FileCopyTest::keepsHoles_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QList<qint64>>("dataAt"); // 4 KiB of data at each offset

    constexpr qint64 MiB = 1024 * 1024;
    // A hole lies between the two pieces of data, and a second one runs from 40 MiB + 4 KiB to the
    // end. That last one exists only if the copy's length is set on its own, as no write reaches
    // it.
    QTest::newRow("holes between and at the end") << 64 * MiB << QList<qint64>({0, 40 * MiB});
    // The data is the last 4096 of 67108864 bytes, so the copy has to skip a long hole before its
    // first write.
    QTest::newRow("hole at the start, data at the end") << 64 * MiB << QList<qint64>({64 * MiB - 4096});
    // With no data anywhere, a search for the first data finds none, and the copy must still come
    // out 64 MiB long.
    QTest::newRow("nothing but a hole") << 64 * MiB << QList<qint64>();
}

void FileCopyTest::keepsHoles()
{
    QFETCH(qint64, length);
    QFETCH(QList<qint64>, dataAt);

    const QByteArray source = m_root + "/disk.img";
    {
        const int fd = ::open(source.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        // Setting the length writes nothing, so the whole file starts as one hole. The loop then
        // fills 4 KiB at each offset.
        QCOMPARE(::ftruncate(fd, length), 0);
        const QByteArray data(4096, 'd');
        for (const qint64 offset : dataAt)
            QCOMPARE(::pwrite(fd, data.constData(), size_t(data.size()), offset), ssize_t(data.size()));
        ::close(fd);
    }
    // st_blocks counts units of 512 bytes whatever the file system's own block size. Two pieces of
    // 4 KiB take about 16 of them, against 131072 for a file without holes. If the source itself
    // is stored in full, the copy can show nothing.
    if (statOf(source).st_blocks * 512 >= length)
        QSKIP("this file system keeps no holes");

    QVERIFY(SingleFileCopy::copy(source, m_root + "/copy.img").ok());

    const struct stat copy = statOf(m_root + "/copy.img");
    QCOMPARE(qint64(copy.st_size), length);
    // File systems may allocate more than was written, so up to 1 MiB is allowed, still far below
    // the 64 MiB that filled holes would take.
    QVERIFY2(copy.st_blocks * 512 <= 1024 * 1024, qPrintable(QString::number(copy.st_blocks * 512) + " bytes used"));
    // Holes read as zeros, so this comparison covers them as well as the data.
    QVERIFY(TestFiles::readFile(m_root + "/copy.img") == TestFiles::readFile(source));
}

void FileCopyTest::chunksCountedAndStoppable_data()
{
    QTest::addColumn<int>("stopAfterChunks"); // 0: never
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("whole copy, told chunk by chunk") << 0 << false;
    QTest::newRow("stopped after the first chunk, no target") << 1 << false;
    QTest::newRow("stopped after the third chunk, old target stays") << 3 << true;
    // The content makes five chunks. The stop is asked for while the fifth is being reported, when
    // no data is left to copy, and the copy is expected to finish.
    QTest::newRow("a stop after the last chunk comes too late") << 5 << false;
}

void FileCopyTest::chunksCountedAndStoppable()
{
    QFETCH(int, stopAfterChunks);
    QFETCH(bool, targetExists);
    constexpr qint64 Chunk = 64 * 1024;
    const QByteArray source = m_root + "/big";
    const QByteArray target = m_root + "/copy";
    // Four full chunks of 65536 bytes and one of 100, 262244 bytes in all.
    QByteArray content(4 * Chunk + 100, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    TestFiles::writeFile(source, content);
    if (targetExists)
        TestFiles::writeFile(target, "old");

    std::stop_source stop;
    QList<qint64> told;
    // The members are given by position: the stop token, the function told about progress, and the
    // chunk size.
    SingleFileCopy::CopyControl control{stop.get_token(),
                                        [&](qint64 bytes) {
                                            told.append(bytes);
                                            // The stop is asked for inside the report, so it falls
                                            // after an exact number of chunks and does not depend
                                            // on timing. The list already holds at least one entry
                                            // here, so a value of 0 never matches.
                                            if (told.size() == stopAfterChunks)
                                                stop.request_stop();
                                        },
                                        Chunk};
    const OpenFolder folder = OpenFolder::byPath(m_root);
    const auto copied = SingleFileCopy::copy(FileAt{folder, source}, FileAt{folder, target}, false, false, control);

    if (stopAfterChunks == 0 || stopAfterChunks == 5) {
        QVERIFY(copied.ok());
        // The reports are the bytes of single chunks and not a running total. Together they give
        // the full 262244.
        QCOMPARE(told, (QList<qint64>{Chunk, Chunk, Chunk, Chunk, 100}));
        QVERIFY(TestFiles::readFile(target) == content);
    } else {
        QCOMPARE(copied.error().number, FileErrorNumber::UserInterrupt);
        // No further chunk may be reported once the stop has been asked for.
        QCOMPARE(told.size(), stopAfterChunks);
        QCOMPARE(TestFiles::exists(target), targetExists);
        if (targetExists)
            QCOMPARE(TestFiles::readFile(target), QByteArray("old"));
    }
    // No temporary file is left.
    QCOMPARE(TestFiles::entries(m_root).size(), TestFiles::exists(target) ? 2 : 1);
}

void FileCopyTest::changedSourceFails_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<SourceEdit>("edit");

    // Opened without O_TRUNC, so the length stays: "old content" becomes "NEW content", 11 bytes
    // as before, and the size cannot give the change away.
    const auto rewriteStart = [](const QByteArray& path) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        QCOMPARE(::pwrite(fd, "NEW", 3, 0), ssize_t(3));
        ::close(fd);
    };
    const auto append = [](const QByteArray& path) {
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        QCOMPARE(::write(fd, "more", 4), ssize_t(4));
        ::close(fd);
    };
    const auto truncate = [](const QByteArray& path) { QCOMPARE(::truncate(path.constData(), 2), 0); };
    // The content changes and the modification time is put back, as some tools do.
    const auto rewriteKeepingTime = [rewriteStart](const QByteArray& path) {
        const struct stat st = statOf(path);
        // Without the wait the rewrite could fall in the same clock tick as the file's last
        // change, leaving even the change time equal.
        waitForNewChangeTime(path);
        rewriteStart(path);
        // utimensat() takes the access time first and the modification time second.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    };
    // A lambda has a type of its own, and the row's value must have exactly the type of the
    // column, hence the conversion to SourceEdit.
    QTest::newRow("rewritten, new target") << false << SourceEdit(rewriteStart);
    QTest::newRow("rewritten, old target") << true << SourceEdit(rewriteStart);
    QTest::newRow("appended") << true << SourceEdit(append);
    QTest::newRow("truncated") << true << SourceEdit(truncate);
    QTest::newRow("rewritten, time put back") << true << SourceEdit(rewriteKeepingTime);
}

void FileCopyTest::changedSourceFails()
{
    QFETCH(bool, targetExists);
    QFETCH(SourceEdit, edit);

    const QByteArray source = m_root + "/source";
    const QByteArray target = m_root + "/target";
    TestFiles::writeFile(source, "old content");
    // A time of its own, so an edit shows even within one tick of the clock.
    TestFiles::setModified(source, QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7)));
    if (targetExists)
        TestFiles::writeFile(target, "previous");

    int edits = 0;
    // The hook stays in place for both copies below but edits the source only on the first call,
    // so the second copy finds the source at rest.
    CopiedHook hook([&](const QByteArray& path) {
        QCOMPARE(path, source);
        if (edits++ == 0)
            edit(path);
    });
    const auto failed = SingleFileCopy::copy(source, target);
    QVERIFY(!failed.ok());
    // The message is compared too, so that a copy failing for some other reason does not pass as a
    // detected change.
    QCOMPARE(failed.error().message, QStringLiteral("the source changed while it was copied"));
    // A missing target is expected to read as empty, so this line alone cannot tell it from an
    // empty file. The listing that follows does.
    QCOMPARE(TestFiles::readFile(target), targetExists ? QByteArray("previous") : QByteArray());
    QCOMPARE(TestFiles::entries(m_root),
             targetExists ? QList<QByteArray>({"source", "target"}) : QList<QByteArray>({"source"}));

    // Left alone, the same source copies, and the time copied is the source's.
    const struct stat st = statOf(source);
    const auto copied = SingleFileCopy::copy(source, target);
    QVERIFY(copied.ok());
    QCOMPARE(TestFiles::readFile(target), TestFiles::readFile(source));
    // The result of the copy reports seconds and nanoseconds, and both must equal the source's,
    // with nothing rounded off.
    QCOMPARE(copied.value().modified.tv_sec, st.st_mtim.tv_sec);
    QCOMPARE(copied.value().modified.tv_nsec, st.st_mtim.tv_nsec);
    QCOMPARE(copied.value().size, qint64(st.st_size));
    // One call for each copy: the failed copy was not silently tried again.
    QCOMPARE(edits, 2);
}

void FileCopyTest::temporaryNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("temporary");

    // These names are the seven bytes ".tavlo~", six letters or digits, and a mark from position
    // 13 on. Most rows below damage one of these parts and expect the name to be refused.
    const QByteArray marked = TemporaryFile::markedName("aZ09xY");
    QTest::newRow("letters and digits") << marked << true;
    QTest::newRow("as mkostemp fills it") << TemporaryFile::markedName("XXXXXX") << true;
    QTest::newRow("as newHiddenName makes it") << TemporaryFile::newHiddenName({}) << true;
    // A user's own file that only looks like one.
    QTest::newRow("no mark") << QByteArray(".tavlo~aZ09xY") << false;
    // Position 14 lies within the mark. The replacement is picked by what stands there, so the
    // byte is sure to change whatever the mark is.
    QTest::newRow("other mark") << QByteArray(marked).replace(14, 1, marked.at(14) == 'a' ? "b" : "a") << false;
    // The mark belongs to "aZ09xY" but follows "aZ09xZ". It has to depend on the six letters, or
    // this name would pass.
    QTest::newRow("mark of other letters") << QByteArray(".tavlo~aZ09xZ" + marked.mid(13)) << false;
    QTest::newRow("one letter short") << TemporaryFile::markedName("aZ09x") << false;
    QTest::newRow("one letter more") << TemporaryFile::markedName("aZ09xYz") << false;
    QTest::newRow("other character") << TemporaryFile::markedName("aZ-9xY") << false;
    // The byte E9 is a letter in Latin-1, so a test for letters that goes by the locale could let
    // it through.
    QTest::newRow("non-ASCII byte") << TemporaryFile::markedName("aZ09x\xe9") << false;
    QTest::newRow("other letter case") << QByteArray(marked).replace(1, 1, "T") << false;
    QTest::newRow("no dot") << marked.mid(1) << false;
    // The name has to end with the mark; a correct beginning is not enough.
    QTest::newRow("user file beside it") << marked + ".txt" << false;
    QTest::newRow("prefix alone") << QByteArray(".tavlo~") << false;
}

void FileCopyTest::temporaryNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, temporary);
    QCOMPARE(TemporaryFile::isTemporaryName(name), temporary);
}

void FileCopyTest::failures_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("number");

    // The folder is there and only the file is missing, which gives a different number from the
    // next row, where a folder on the way is missing.
    QTest::newRow("missing source") << QByteArray("missing") << QByteArray("x") << FileErrorNumber::FileNotFound;
    QTest::newRow("source folder missing") << QByteArray("nodir/f") << QByteArray("x") << FileErrorNumber::PathNotFound;
    QTest::newRow("target folder missing") << QByteArray("f") << QByteArray("nodir/x") << FileErrorNumber::PathNotFound;
    // A folder as target is refused. The copy is not placed inside it under the source's name.
    QTest::newRow("folder at target") << QByteArray("f") << QByteArray("dir") << FileErrorNumber::PathFileAccess;
    QTest::newRow("source is a folder") << QByteArray("dir") << QByteArray("x") << FileErrorNumber::PathFileAccess;
    // Opening a FIFO for reading normally waits for a writer, so the copy has to recognise it
    // without such a wait or this row would hang.
    QTest::newRow("source is a FIFO") << QByteArray("fifo") << QByteArray("x") << FileErrorNumber::PathFileAccess;
    // Common Linux file systems allow 255 bytes in a name, and this one has 300.
    QTest::newRow("target name too long") << QByteArray("f") << QByteArray(300, 'n') << FileErrorNumber::BadFileName;
}

void FileCopyTest::failures()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, target);
    QFETCH(int, number);

    makeEveryKind();
    const auto status = SingleFileCopy::copy(m_root + '/' + source, m_root + '/' + target);
    QVERIFY(!status.ok());
    QCOMPARE(status.error().number, number);
    QVERIFY(!status.error().message.isEmpty());
    // Nothing new anywhere, not even a temporary file.
    QCOMPARE(TestFiles::entries(m_root), QList<QByteArray>({"broken", "dir", "f", "fifo", "link", "ro"}));
    // Shows that the row with a folder as target put nothing into that folder.
    QCOMPARE(TestFiles::entries(m_root + "/dir"), QList<QByteArray>());
}

// Only a regular file counts, reached directly or through a link. A folder, a FIFO or a link that
// leads nowhere gives false, although the name itself is taken.
void FileCopyTest::targetExists_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("exists");

    QTest::newRow("file") << QByteArray("f") << true;
    QTest::newRow("read-only file") << QByteArray("ro") << true;
    QTest::newRow("link to file") << QByteArray("link") << true;
    QTest::newRow("missing") << QByteArray("missing") << false;
    QTest::newRow("folder") << QByteArray("dir") << false;
    // The answer has to come without opening the FIFO in a way that waits for another program,
    // since none ever opens this one.
    QTest::newRow("FIFO, without blocking") << QByteArray("fifo") << false;
    QTest::newRow("broken link") << QByteArray("broken") << false;
}

void FileCopyTest::targetExists()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, exists);

    makeEveryKind();
    QCOMPARE(SingleFileCopy::targetExists(m_root + '/' + name), exists);
}

// Tests compare the folder's listing with exactly these six names, so a new kind added here must
// be added to failures() too. A failed check returns only from this helper.
void FileCopyTest::makeEveryKind()
{
    TestFiles::writeFile(m_root + "/f");
    TestFiles::writeFile(m_root + "/ro");
    QCOMPARE(::chmod((m_root + "/ro").constData(), 0444), 0);
    TestFiles::makeFolder(m_root + "/dir");
    QCOMPARE(::mkfifo((m_root + "/fifo").constData(), 0644), 0);
    // A relative target is looked up from the folder that holds the link, so "f" means the file
    // beside it.
    QCOMPARE(::symlink("f", (m_root + "/link").constData()), 0);
    QCOMPARE(::symlink("missing", (m_root + "/broken").constData()), 0);
}

void FileCopyTest::newOnlyKeepsFileThatAppeared_data()
{
    QTest::addColumn<bool>("heldOpen");
    QTest::newRow("folders held open") << true;
    QTest::newRow("folders by path") << false;
}

// The target does not exist when the copy starts, so a check at the beginning is not enough: the
// step that gives the copy its name must itself refuse a name taken meanwhile. Both ways of
// reaching the folder have to keep this rule.
void FileCopyTest::newOnlyKeepsFileThatAppeared()
{
    QFETCH(bool, heldOpen);

    const QByteArray source = m_root + "/source";
    const QByteArray target = m_root + "/target";
    TestFiles::writeFile(source, "new");
    OpenFolder folder = OpenFolder::byPath(m_root);
    // O_PATH gives a descriptor that cannot be read from but serves as the starting point for
    // calls such as openat().
    if (heldOpen)
        folder.fd.reset(::open(m_root.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // byPath() leaves the descriptor unset, so this confirms that the two rows really take
    // different ways.
    QCOMPARE(folder.fd.valid(), heldOpen);

    // Another program makes the target while the copy runs.
    {
        // The hook lives only within this block. Left in place, it would make the file again
        // during the second copy, which is meant to succeed.
        CopiedHook hook([&](const QByteArray&) { TestFiles::writeFile(target, "theirs"); });
        // The last argument asks for a new file only. The calls in other tests that pass false
        // here replace an old target.
        const auto failed = SingleFileCopy::copy(FileAt{folder, source}, FileAt{folder, target}, true);
        QVERIFY(!failed.ok());
    }
    QCOMPARE(TestFiles::readFile(target), QByteArray("theirs"));
    QCOMPARE(TestFiles::entries(m_root), QList<QByteArray>({"source", "target"}));

    // With the other program's file gone, the same call must succeed, which shows that the refusal
    // came from the file and not from the option.
    QCOMPARE(::unlink(target.constData()), 0);
    QVERIFY(SingleFileCopy::copy(FileAt{folder, source}, FileAt{folder, target}, true).ok());
    QCOMPARE(TestFiles::readFile(target), QByteArray("new"));
    QCOMPARE(TestFiles::entries(m_root), QList<QByteArray>({"source", "target"}));
}

void FileCopyTest::stopDuringReadBack()
{
    // A large verified copy stopped once written: its read-back ends, and nothing of it is left.
    const QByteArray source = m_root + "/source";
    const QByteArray target = m_root + "/target";
    TestFiles::writeFile(source, QByteArray(8 * 1024 * 1024, 'x'));
    TestFiles::writeFile(target, "old");
    std::stop_source stop;
    SingleFileCopy::CopyControl control;
    control.stop = stop.get_token();
    control.verify = true;
    const OpenFolder folder = OpenFolder::byPath(m_root);
    // The hook runs after the data is written and before it is read back, so the stop reaches a
    // copy that lacks only its verification. The designated initialiser leaves the other hooks
    // unset.
    const SingleFileCopy::ScopedHooks hooks({.written = [&](const QByteArray&, int) { stop.request_stop(); }});
    const auto copied = SingleFileCopy::copy(FileAt{folder, source}, FileAt{folder, target}, false, false, control);
    QVERIFY(!copied.ok());
    QCOMPARE(copied.error().number, FileErrorNumber::UserInterrupt);
    // Although all the data had been written, the old target must remain, so the copy may take its
    // place only after the read-back.
    QCOMPARE(TestFiles::readFile(target), QByteArray("old"));
    QCOMPARE(TestFiles::entries(m_root), QList<QByteArray>({"source", "target"}));
}

void FileCopyTest::verifiedCopies_data()
{
    QTest::addColumn<bool>("verify");
    QTest::addColumn<QByteArray>("kind"); // "bytes", "empty", "holes", "recorded" (the source carries a record)
    QTest::addColumn<bool>("corrupt");    // the copy changes between its write and its read-back
    QTest::addColumn<bool>("targetExists");

    QTest::newRow("without /V: no record") << false << QByteArray("bytes") << false << true;
    // Other user attributes travel with a copy, but this one speaks of a file that was read back.
    // Without verification the copy must not carry it.
    QTest::newRow("without /V: a source's record is not taken over")
        << false << QByteArray("recorded") << false << false;
    QTest::newRow("verified: hash, size and time recorded") << true << QByteArray("bytes") << false << true;
    QTest::newRow("verified: the record is the copy's own") << true << QByteArray("recorded") << false << false;
    QTest::newRow("verified: empty file") << true << QByteArray("empty") << false << false;
    QTest::newRow("verified: holes hash as zeros") << true << QByteArray("holes") << false << false;
    QTest::newRow("read back different: fails, old target stays") << true << QByteArray("bytes") << true << true;
    // This content is longer than 1 MiB, so the bit is flipped inside the small piece of data and
    // not in a hole.
    QTest::newRow("read back different: fails, no target") << true << QByteArray("holes") << true << false;
}

void FileCopyTest::verifiedCopies()
{
    QFETCH(bool, verify);
    QFETCH(QByteArray, kind);
    QFETCH(bool, corrupt);
    QFETCH(bool, targetExists);

    const QByteArray source = m_root + "/source";
    const QByteArray target = m_root + "/target";
    QByteArray content;
    if (kind == "holes") {
        content = QByteArray(3 * 1024 * 1024, '\0');
        // Five bytes replace five, so the length stays 3 MiB and the only data lies at offset
        // 1048576.
        content.replace(1024 * 1024, 5, "data!");
    } else if (kind != "empty") {
        // 307205 bytes make four chunks of 64 KiB and a last one of 45061, so the hash has to be
        // carried across chunks and end on a short one.
        content.resize(300 * 1024 + 5);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 13 % 241);
    }
    {
        const int fd = ::open(source.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        // The length is set first, because the zeros at the end are never written and would
        // otherwise be missing from the file.
        QCOMPARE(::ftruncate(fd, content.size()), 0);
        // Only the data is written, so that the holes stay holes.
        for (qsizetype at = 0; at < content.size(); at += 4096) {
            const QByteArray block = content.mid(at, 4096);
            // A block of nothing but zeros is skipped. For "holes" only the block at 1 MiB is
            // written; for "bytes" all of them are, down to the last one of 5 bytes.
            if (block.count('\0') != block.size())
                QCOMPARE(::pwrite(fd, block.constData(), size_t(block.size()), at), ssize_t(block.size()));
        }
        ::close(fd);
    }
    // This record cannot be true of the content, so one taken over from the source would differ
    // from the one computed below.
    if (kind == "recorded")
        setExtendedAttribute(source, SingleFileCopy::VerifiedHashName, "xxh128:0 size:0 mtime:0.000000000");
    // Set after the last write, since writing moves the modification time. The 123 ms reappear as
    // 123000000 ns in the record.
    TestFiles::setModified(source, QDateTime(QDate(2021, 6, 7), QTime(8, 9, 10, 123)));
    if (targetExists)
        TestFiles::writeFile(target, "old");

    std::function<void(const QByteArray&, int)> corruption;
    if (corrupt) {
        // One bit flipped where the data is, as a bad disk would.
        const off_t at = content.size() > 1024 * 1024 ? 1024 * 1024 + 2 : 2;
        // The offset is captured by value because the function is called after this block has
        // ended. For "bytes" it is 2, where 26 becomes 27; for "holes" it is the "t" of "data!",
        // which becomes "u".
        corruption = [at](const QByteArray&, int copyFd) {
            char byte = 0;
            // pread() and pwrite() take their own offset, so the position of the copy's descriptor
            // is where it was when the copy goes on.
            QCOMPARE(::pread(copyFd, &byte, 1, at), ssize_t(1));
            byte = char(byte ^ 1);
            QCOMPARE(::pwrite(copyFd, &byte, 1, at), ssize_t(1));
        };
    }
    SingleFileCopy::CopyControl control;
    control.verify = verify;
    control.chunkBytes = 64 * 1024;
    const OpenFolder folder = OpenFolder::byPath(m_root);
    // In rows without corruption the function is empty, and an empty one has to count as no hook.
    const SingleFileCopy::ScopedHooks hooks({.written = corruption});
    const auto copied = SingleFileCopy::copy(FileAt{folder, source}, FileAt{folder, target}, false, false, control);

    if (corrupt) {
        QVERIFY(!copied.ok());
        // The message sets a failed comparison apart from a read or write error.
        QCOMPARE(copied.error().message, QStringLiteral("the copy differs from the source when read back"));
        QCOMPARE(TestFiles::exists(target), targetExists);
        if (targetExists)
            QCOMPARE(TestFiles::readFile(target), QByteArray("old"));
        // No temporary file is left.
        QCOMPARE(TestFiles::entries(m_root).size(), targetExists ? 2 : 1);
        return;
    }
    QVERIFY(copied.ok());
    QVERIFY(TestFiles::readFile(target) == content);
    const QByteArray record = extendedAttribute(target, SingleFileCopy::VerifiedHashName);
    // The result must say whether a record was stored, and the attribute read above has to agree
    // with it.
    QCOMPARE(copied.value().hashRecorded, verify);
    if (!verify) {
        QCOMPARE(record, QByteArray());
        return;
    }
    // The canonical form has a fixed byte order, so its 16 bytes give the same 32 hex digits on
    // any machine. The expected hash is taken over the whole content at once, zeros in place of
    // holes, and must equal the one the copy gathered in chunks.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(content.constData(), size_t(content.size())));
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(canonical.digest), 16).toHex();
    const struct stat st = statOf(target);
    QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(123000000));
    // The time in the record is that of the finished copy, with all nine digits after the point. A
    // record made before the time was set on the copy would not match.
    QCOMPARE(record, "xxh128:" + hex + " size:" + QByteArray::number(content.size()) +
                         " mtime:" + QByteArray::number(qint64(st.st_mtim.tv_sec)) + ".123000000");
}

void FileCopyTest::chunksSizedByTime_data()
{
    QTest::addColumn<int>("chunkMs"); // how long each chunk takes, made so by the chunk hook; 0: as fast as it goes
    QTest::newRow("a fast disk: the chunks grow") << 0;
    QTest::newRow("a busy disk: the chunks shrink") << 250;
}

void FileCopyTest::chunksSizedByTime()
{
    QFETCH(int, chunkMs);
    const QByteArray source = m_root + "/source";
    const QByteArray content(7 << 20, 'x');
    TestFiles::writeFile(source, content);
    QList<qint64> chunks;
    using Clock = std::chrono::steady_clock;
    Clock::time_point started;
    Clock::duration toThirdChunk{};
    ChunkHook slow([&](const QByteArray&) {
        if (chunkMs > 0 && chunks.size() < 4)
            std::this_thread::sleep_for(std::chrono::milliseconds(chunkMs));
    });
    SingleFileCopy::CopyControl control;
    control.chunkBytes = qint64(16) << 20;
    control.progress = [&](qint64 bytes) {
        chunks.append(bytes);
        if (chunks.size() == 3)
            toThirdChunk = Clock::now() - started;
    };
    const OpenFolder folder = OpenFolder::byPath(m_root);
    // Only a chunk done in less than 50 ms must grow the next. Three chunks
    // within 50 ms of the start say the first two were; a loaded machine that
    // took longer copies again.
    constexpr auto Quick = std::chrono::milliseconds(50);
    for (int tries = 0; tries < 20; ++tries) {
        chunks.clear();
        toThirdChunk = {};
        started = Clock::now();
        QVERIFY(SingleFileCopy::copy(FileAt{folder, source}, FileAt{folder, m_root + "/target"}, false, false, control)
                    .ok());
        if (chunkMs > 0 || chunks.size() < 3 || toThirdChunk < Quick)
            break;
    }
    QVERIFY(TestFiles::readFile(m_root + "/target") == content);
    if (chunks.isEmpty())
        QSKIP("the scratch folder's file system cloned the file, in no chunks");
    // The first chunk is small, so that even it ends soon on a slow disk.
    QCOMPARE(chunks.first(), qint64(1) << 20);
    if (chunkMs == 0) {
        if (toThirdChunk >= Quick)
            QSKIP("the machine was too busy to copy three chunks within 50 ms");
        QCOMPARE(chunks.mid(0, 3), (QList<qint64>{1 << 20, 2 << 20, 4 << 20}));
        return;
    }
    // A chunk of 250 ms is cut to 100 ms' worth, and so on down to 64 KiB.
    QVERIFY2(chunks.at(1) < chunks.at(0) && chunks.at(2) < chunks.at(1), qPrintable(QString::number(chunks.at(2))));
    QVERIFY(chunks.at(3) >= 64 << 10);
}

QTEST_GUILESS_MAIN(FileCopyTest)
#include "tst_SingleFileCopy.moc"
