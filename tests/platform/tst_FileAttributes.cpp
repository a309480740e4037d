// Attributes on real files: mode, name, stored DOS attributes and the archive rule.
#include "platform/DosAttributes.h"
#include "platform/FileAttributes.h"
#include "support/ScratchFolder.h"
#include "support/TestFiles.h"

#include <QTest>
#include <QtEndian>

#include <cerrno>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// The stamp's value: seconds and nanoseconds, little-endian.
QByteArray stampValue(qint64 seconds, quint32 nanoseconds)
{
    char value[12];
    // The fields are placed by offset, 8 bytes and then 4, so no struct padding can get into the
    // 12 bytes.
    qToLittleEndian(seconds, value);
    qToLittleEndian(nanoseconds, value + 8);
    return QByteArray(value, sizeof value);
}

// Returns the raw attribute, or an empty array on any failure: no such path, nothing stored, or a
// value over 256 bytes. The tests take empty as nothing stored.
QByteArray storedBlob(const QByteArray& path)
{
    char buffer[256];
    const ssize_t size = ::getxattr(path.constData(), DosAttribName, buffer, sizeof buffer);
    return size < 0 ? QByteArray() : QByteArray(buffer, size);
}

// If stat fails, the zeroed struct gives mode 0, which matches none of the modes the tests expect.
// The mask drops the file type.
mode_t modeOf(const QByteArray& path)
{
    struct stat st {};
    ::stat(path.constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

// Checks FileAttributes from two sides: what read reports after set, and what is really on disk as
// mode bits and extended attributes. The tests that store something need a scratch folder whose
// file system takes user extended attributes.
class FileAttributesTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_root = m_scratch.renew(); }

    void readPlainFilesAndFolders();
    void readOnlyThroughMode();
    void hiddenAndSystemStored();
    void archiveRule();
    void readsOldStamp();
    void keepsSambaCreateTime();
    void missingPathFails();

private:
    ScratchFolder m_scratch;
    QByteArray m_root;
};

void FileAttributesTest::readPlainFilesAndFolders()
{
    TestFiles::writeFile(m_root + "/plain");
    TestFiles::writeFile(m_root + "/.dot");
    TestFiles::makeFolder(m_root + "/folder");
    QCOMPARE(FileAttributes::read(m_root + "/plain").value(), int(ArchiveAttribute));
    // The leading dot alone makes the file hidden; nothing was stored for it.
    QCOMPARE(FileAttributes::read(m_root + "/.dot").value(), HiddenAttribute | ArchiveAttribute);
    QCOMPARE(FileAttributes::read(m_root + "/folder/").value(), FolderAttribute | ArchiveAttribute);
    // Reading stores nothing.
    QVERIFY(storedBlob(m_root + "/plain").isEmpty());
}

void FileAttributesTest::readOnlyThroughMode()
{
    const QByteArray path = m_root + "/ro";
    TestFiles::writeFile(path);
    QCOMPARE(::chmod(path.constData(), 0664), 0);
    QVERIFY(FileAttributes::set(path, ReadOnlyAttribute | ArchiveAttribute).ok());
    // Setting read-only takes away all write bits, 0664 to 0444. Clearing it gives back the
    // owner's only, so the result below is 0644 and the group's write bit is not restored.
    QCOMPARE(modeOf(path), mode_t(0444));
    QCOMPARE(FileAttributes::read(path).value(), ReadOnlyAttribute | ArchiveAttribute);
    QVERIFY(FileAttributes::set(path, ArchiveAttribute).ok());
    QCOMPARE(modeOf(path), mode_t(0644));
    // Nothing needed storing for a plain archived file.
    QVERIFY(storedBlob(path).isEmpty());
}

void FileAttributesTest::hiddenAndSystemStored()
{
    const QByteArray path = m_root + "/f";
    TestFiles::writeFile(path);
    QVERIFY(FileAttributes::set(path, HiddenAttribute | SystemAttribute | ArchiveAttribute).ok());
    // 0x26 is hidden 0x02, system 0x04 and archive 0x20. The create time is zero, as there was
    // none to keep.
    QCOMPARE(storedBlob(path), QByteArray::fromHex("3078323600 00 0500 0500 0000 01000000 26000000 0000000000000000"));
    QCOMPARE(FileAttributes::read(path).value(), HiddenAttribute | SystemAttribute | ArchiveAttribute);
    // set replaces the whole combination, so the bits left out must disappear.
    QVERIFY(FileAttributes::set(path, ArchiveAttribute).ok());
    QCOMPARE(FileAttributes::read(path).value(), int(ArchiveAttribute));
}

void FileAttributesTest::archiveRule()
{
    const QByteArray path = m_root + "/doc";
    TestFiles::writeFile(path);
    // A fixed time lets the later steps move the file by exactly one second.
    TestFiles::setModified(path, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    QVERIFY(FileAttributes::set(path, 0).ok());
    QCOMPARE(FileAttributes::read(path).value(), 0);
    // The zero has to be stored, because a file with nothing stored counts as archived.
    QCOMPARE(DosAttributes::decode(storedBlob(path))->attributes, quint32(0));

    // Content changed after the bit was cleared: archived again, without any write to the stored bits.
    TestFiles::setModified(path, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 6)));
    // The stamp still says 03:04:05 while the file says 03:04:06, and that difference alone turns
    // the bit on.
    QCOMPARE(FileAttributes::read(path).value(), int(ArchiveAttribute));

    // Clearing again records the new time.
    QVERIFY(FileAttributes::set(path, 0).ok());
    QCOMPARE(FileAttributes::read(path).value(), 0);

    // Setting the bit stores it and drops the record.
    QVERIFY(FileAttributes::set(path, ArchiveAttribute).ok());
    QCOMPARE(DosAttributes::decode(storedBlob(path))->attributes, quint32(ArchiveAttribute));
    // With no buffer getxattr only asks for the size; -1 means that the attribute is gone.
    QCOMPARE(::getxattr(path.constData(), FileAttributes::ArchivedStampName, nullptr, 0), ssize_t(-1));

    // A bit cleared by another program (no record of ours) stays clear.
    const QByteArray samba = QByteArray::fromHex("0000 0500 0500 0000 0100 0000 0000 0000 0000 0000 0000 0000");
    // Written directly, not through set, so no stamp accompanies the cleared bit.
    QCOMPARE(::setxattr(path.constData(), DosAttribName, samba.constData(), size_t(samba.size()), 0), 0);
    QCOMPARE(FileAttributes::read(path).value(), 0);

    // Cleared with the time of a copy made before the last edit: that edit still counts.
    struct timespec copied {};
    copied.tv_sec = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)).toSecsSinceEpoch();
    copied.tv_nsec = 250000000;
    // The given time is stamped in place of the file's own: 03:04:05.25 against the file's
    // 03:04:06, so the file still reads as archived.
    QVERIFY(FileAttributes::set(path, 0, copied).ok());
    char stamp[64] = {};
    const ssize_t size = ::getxattr(path.constData(), FileAttributes::ArchivedStampName, stamp, sizeof stamp);
    // A failed getxattr would give size -1; the zeroed buffer then makes an empty array and the
    // comparison fails.
    QCOMPARE(QByteArray(stamp, size), stampValue(copied.tv_sec, 250000000));
    QCOMPARE(FileAttributes::read(path).value(), int(ArchiveAttribute));
}

void FileAttributesTest::readsOldStamp()
{
    // Earlier builds wrote the stamp as text under a longer name: it still
    // tells a changed file, and the next clearing replaces it.
    const QByteArray path = m_root + "/old";
    TestFiles::writeFile(path);
    const QDateTime modified(QDate(2024, 1, 2), QTime(3, 4, 5));
    TestFiles::setModified(path, modified);
    QVERIFY(FileAttributes::set(path, ArchiveAttribute).ok());
    // Leaves the file with only the old kind of stamp. The second call finds the new stamp already
    // removed, hence ENODATA is accepted. A failing QCOMPARE in here leaves the lambda, not the
    // test.
    const auto setOld = [&](const QByteArray& text) {
        QCOMPARE(::removexattr(path.constData(), FileAttributes::ArchivedStampName) == 0 || errno == ENODATA, true);
        QCOMPARE(::setxattr(path.constData(), FileAttributes::OldArchivedStampName, text.constData(),
                            size_t(text.size()), 0),
                 0);
    };
    // Stores the cleared bit, so that the reads below depend on the stamp alone.
    QVERIFY(FileAttributes::set(path, 0).ok());

    setOld(QByteArray::number(modified.toSecsSinceEpoch()) + ".000000000");
    QCOMPARE(FileAttributes::read(path).value(), 0);
    // One second before the file's time: the stamp no longer matches, so the file counts as
    // changed.
    setOld(QByteArray::number(modified.toSecsSinceEpoch() - 1) + ".000000000");
    QCOMPARE(FileAttributes::read(path).value(), int(ArchiveAttribute));

    QVERIFY(FileAttributes::set(path, 0).ok());
    QCOMPARE(::getxattr(path.constData(), FileAttributes::OldArchivedStampName, nullptr, 0), ssize_t(-1));
    // Still clear with the old name gone, so the stamp under the new name must be in place.
    QCOMPARE(FileAttributes::read(path).value(), 0);
}

void FileAttributesTest::keepsSambaCreateTime()
{
    const QByteArray path = m_root + "/s";
    TestFiles::writeFile(path);
    const QByteArray samba = QByteArray::fromHex("0000 0500 0500 0000 1100 0000 2200 0000 0b62 10ea 858c dd01");
    QCOMPARE(::setxattr(path.constData(), DosAttribName, samba.constData(), size_t(samba.size()), 0), 0);
    QCOMPARE(FileAttributes::read(path).value(), HiddenAttribute | ArchiveAttribute);
    // Dropping the archive bit turns the stored 0x22 into 0x02; the blob is rewritten, and the
    // create time must survive that.
    QVERIFY(FileAttributes::set(path, HiddenAttribute).ok());
    const auto stored = DosAttributes::decode(storedBlob(path));
    QCOMPARE(stored->attributes, quint32(HiddenAttribute));
    QCOMPARE(stored->createTime.value_or(0), quint64(0x01dd8c85ea10620bULL));
}

void FileAttributesTest::missingPathFails()
{
    // A missing last part gives FileNotFound; a missing folder on the way, as in the next line,
    // gives PathNotFound.
    QCOMPARE(FileAttributes::read(m_root + "/missing").error().number, FileErrorNumber::FileNotFound);
    QCOMPARE(FileAttributes::set(m_root + "/no/such", 0).error().number, FileErrorNumber::PathNotFound);
}

QTEST_GUILESS_MAIN(FileAttributesTest)
#include "tst_FileAttributes.moc"
