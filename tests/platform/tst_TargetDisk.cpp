/*
 * Checks two decisions with tables of cases: which kind of disk a mount is, and whether a kind can
 * store a given file name. The data slots fill the rows, and Qt Test runs the slot of the matching
 * name once per row, so a new case is a new row. The kind is worked out from a file system number,
 * a mount type and a first sector made up in memory. The name cases start from a kind directly, so
 * they do not depend on detection.
 */
#include "platform/TargetDisk.h"

#include <QTest>

// What each kind of disk can hold, told from what the system says of a
// mount, with no disk: the mounted ones are tested in tst_TargetDisks.
class TargetDiskTest : public QObject {
    Q_OBJECT

private slots:
    void kindOf_data();
    void kindOf();
    void nameRefusal_data();
    void nameRefusal();
};

namespace {

// Overwrites text.size() bytes of a zeroed sector, so it stays 512 bytes long while the text ends
// inside it: eight characters at offset 82 fill bytes 82 to 89.
QByteArray bootSector(int offset, const QByteArray& text)
{
    QByteArray sector(512, '\0');
    sector.replace(offset, text.size(), text);
    return sector;
}

} // namespace

// Kernel file systems are told by the magic number alone. The FUSE rows all share one number, so
// there the mount type must decide, and where that is only "fuseblk" the text in the sector does.
void TargetDiskTest::kindOf_data()
{
    QTest::addColumn<long>("magic");
    QTest::addColumn<QByteArray>("mountType");
    QTest::addColumn<QByteArray>("sector");
    QTest::addColumn<TargetDisk::Kind>("kind");
    constexpr long Fuse = 0x65735546;
    QTest::newRow("ext4") << 0xEF53L << QByteArray() << QByteArray() << TargetDisk::Kind::Other;
    QTest::newRow("kernel vfat") << 0x4d44L << QByteArray() << QByteArray() << TargetDisk::Kind::Fat;
    QTest::newRow("kernel exfat") << 0x2011BAB0L << QByteArray() << QByteArray() << TargetDisk::Kind::Exfat;
    QTest::newRow("kernel ntfs3") << 0x7366746eL << QByteArray() << QByteArray() << TargetDisk::Kind::Ntfs;
    QTest::newRow("cifs") << 0xFF534D42L << QByteArray() << QByteArray() << TargetDisk::Kind::WindowsShare;
    QTest::newRow("fusefat") << Fuse << QByteArray("fuse.fusefat") << QByteArray() << TargetDisk::Kind::Fat;
    QTest::newRow("lowntfs-3g") << Fuse << QByteArray("fuse.lowntfs-3g") << QByteArray() << TargetDisk::Kind::Ntfs;
    QTest::newRow("sshfs") << Fuse << QByteArray("fuse.sshfs") << QByteArray() << TargetDisk::Kind::Other;
    QTest::newRow("fuseblk exFAT") << Fuse << QByteArray("fuseblk") << bootSector(3, "EXFAT   ")
                                   << TargetDisk::Kind::Exfat;
    QTest::newRow("fuseblk NTFS") << Fuse << QByteArray("fuseblk") << bootSector(3, "NTFS    ")
                                  << TargetDisk::Kind::Ntfs;
    // The FAT label sits elsewhere than the one at offset 3 above: at 82 for FAT32 and at 54 for
    // FAT16.
    QTest::newRow("fuseblk FAT32") << Fuse << QByteArray("fuseblk") << bootSector(82, "FAT32   ")
                                   << TargetDisk::Kind::Fat;
    QTest::newRow("fuseblk FAT16") << Fuse << QByteArray("fuseblk") << bootSector(54, "FAT16   ")
                                   << TargetDisk::Kind::Fat;
    // An empty sector stands for one that could not be read. "fuseblk" alone does not tell the
    // kind, so the answer must be Other.
    QTest::newRow("fuseblk unreadable") << Fuse << QByteArray("fuseblk") << QByteArray() << TargetDisk::Kind::Other;
}

void TargetDiskTest::kindOf()
{
    QFETCH(long, magic);
    QFETCH(QByteArray, mountType);
    QFETCH(QByteArray, sector);
    QFETCH(TargetDisk::Kind, kind);
    QCOMPARE(TargetDisk::kindOf(magic, mountType, sector), kind);
}

void TargetDiskTest::nameRefusal_data()
{
    QTest::addColumn<TargetDisk::Kind>("kind");
    QTest::addColumn<QByteArray>("name");
    // Words of the reason; empty when the name is stored.
    QTest::addColumn<QString>("refusal");
    // Stops at the opening quote, so the rows do not fix which character the reason goes on to
    // name.
    const QString chars = QStringLiteral("cannot store this name: no \"");
    const QString reserved = QStringLiteral("are reserved");
    for (const char* name : {"a:b", "what?", "x*y", "a<b", "a>b", "a|b", "q\"q", "back\\slash", "tab\tname",
                             "line\nfeed", "dot.", "space "})
        QTest::newRow(qPrintable(QStringLiteral("exFAT ") + QString::fromUtf8(name).toHtmlEscaped()))
            << TargetDisk::Kind::Exfat << QByteArray(name) << chars;
    // The byte e9 opens a longer UTF-8 sequence, but the name ends there.
    QTest::newRow("exFAT not UTF-8") << TargetDisk::Kind::Exfat << QByteArray("caf\xe9") << QStringLiteral("UTF-8");
    QTest::newRow("exFAT plain") << TargetDisk::Kind::Exfat << QByteArray("Photo 2026.jpg") << QString();
    QTest::newRow("exFAT unicode") << TargetDisk::Kind::Exfat << QByteArray("fjord \xc3\xa6\xc3\xb8\xc3\xa5")
                                   << QString();
    QTest::newRow("exFAT CON") << TargetDisk::Kind::Exfat << QByteArray("CON") << QString();
    QTest::newRow("FAT CON") << TargetDisk::Kind::Fat << QByteArray("CON") << reserved;
    QTest::newRow("FAT con.txt") << TargetDisk::Kind::Fat << QByteArray("con.txt") << reserved;
    // Only the part before the first dot counts, in either letter case: Lpt9 is what gets this
    // name refused.
    QTest::newRow("FAT Lpt9.tar.gz") << TargetDisk::Kind::Fat << QByteArray("Lpt9.tar.gz") << reserved;
    QTest::newRow("FAT COM0") << TargetDisk::Kind::Fat << QByteArray("COM0") << QString();
    QTest::newRow("FAT CONSOLE") << TargetDisk::Kind::Fat << QByteArray("CONSOLE") << QString();
    QTest::newRow("FAT leading dot") << TargetDisk::Kind::Fat << QByteArray(".hidden") << QString();
    QTest::newRow("NTFS NUL") << TargetDisk::Kind::Ntfs << QByteArray("nul.c") << reserved;
    QTest::newRow("NTFS colon") << TargetDisk::Kind::Ntfs << QByteArray("a:b") << chars;
    QTest::newRow("ext4 anything") << TargetDisk::Kind::Other << QByteArray("a:b*c?.") << QString();
}

void TargetDiskTest::nameRefusal()
{
    QFETCH(TargetDisk::Kind, kind);
    QFETCH(QByteArray, name);
    QFETCH(QString, refusal);
    const QString why = TargetDisk::ofKind(kind).nameRefusal(name);
    // An empty expectation needs its own check, since contains() is true for an empty string and
    // would let an unwanted refusal pass.
    QVERIFY2(refusal.isEmpty() ? why.isEmpty() : why.contains(refusal), qPrintable(why));
}

QTEST_GUILESS_MAIN(TargetDiskTest)
#include "tst_TargetDisk.moc"
