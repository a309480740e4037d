// The mount points the system declares, and which of them have a disk mounted now.
#include "platform/MountPoints.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

class MountPointsTest : public QObject {
    Q_OBJECT

private slots:
    void declaredAndMounted_data();
    void declaredAndMounted();
};

void MountPointsTest::declaredAndMounted_data()
{
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<bool>("unmounted");
    QTest::newRow("in fstab, nothing mounted") << QByteArray("/media/backup") << true;
    QTest::newRow("with a trailing slash") << QByteArray("/media/backup/") << true;
    QTest::newRow("a space written as \\040") << QByteArray("/media/photo disk") << true;
    QTest::newRow("a systemd mount unit's Where=") << QByteArray("/srv/archive") << true;
    QTest::newRow("in fstab and mounted") << QByteArray("/home") << false;
    QTest::newRow("a folder below a mount point") << QByteArray("/media/backup/sub") << false;
    QTest::newRow("declared nowhere") << QByteArray("/media/other") << false;
    QTest::newRow("swap and comments declare nothing") << QByteArray("none") << false;
    QTest::newRow("the root is always mounted") << QByteArray("/") << false;
}

void MountPointsTest::declaredAndMounted()
{
    QFETCH(QByteArray, folder);
    QFETCH(bool, unmounted);
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    TestFiles::writeFile(root + "/fstab", "# <file system> <mount point> <type>\n"
                                          "UUID=1 / ext4 defaults 0 1\n"
                                          "UUID=2 /home ext4 defaults 0 2\n"
                                          "UUID=3 none swap sw 0 0\n"
                                          "LABEL=BACKUP /media/backup/ exfat noauto,user 0 0\n"
                                          "\tLABEL=PHOTO\t/media/photo\\040disk vfat noauto 0 0\n");
    TestFiles::makeFolder(root + "/units");
    TestFiles::writeFile(root + "/units/srv-archive.mount", "[Mount]\nWhat=/dev/sdb1\nWhere=/srv/archive\n");
    TestFiles::writeFile(root + "/units/other.service", "[Service]\nWhere=/media/other\n");
    TestFiles::writeFile(root + "/mountinfo", "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                              "23 22 8:2 / /home rw,relatime shared:2 - ext4 /dev/sda2 rw\n");
    const MountPoints::ScopedTables tables({root + "/fstab", {root + "/units"}, root + "/mountinfo"});
    QCOMPARE(MountPoints::read().unmounted(folder), unmounted);
}

QTEST_GUILESS_MAIN(MountPointsTest)
#include "tst_MountPoints.moc"
