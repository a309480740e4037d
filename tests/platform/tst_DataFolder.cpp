// Where "List.txt" and "Log.dat" go: the program's folder when it can really
// be written, else the user's data folder, made when missing.
#include "platform/DataFolder.h"
#include "support/ScratchFolder.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>

// Runs DataFolder::choose on a program folder and a data folder set up for each row, then checks
// which path comes back and what is left on disk. Rows with asRoot prepare the folder and choose
// in this process; the others do both inside TestFiles::runUnprivileged and get the path back as
// bytes. Both ways end in the same checks. init renews the scratch root before each row, and a row
// whose rights cannot be had is skipped.
class DataFolderTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_root = m_scratch.renew(); }

    void choice_data();
    void choice();

private:
    ScratchFolder m_scratch;
    QByteArray m_root;
};

void DataFolderTest::choice_data()
{
    QTest::addColumn<bool>("asRoot"); // else as a user that permission bits bind
    QTest::addColumn<int>("appMode");
    // Takes effect only together with asRoot, as the mount is made in that branch.
    QTest::addColumn<bool>("readOnlyMount"); // the program's folder on a read-only file system
    QTest::addColumn<bool>("dataExists");
    QTest::addColumn<bool>("keepsAppFolder");

    QTest::newRow("writable program folder keeps its files") << false << 0755 << false << false << true;
    QTest::newRow("read-only program folder: data folder made") << false << 0555 << false << false << false;
    QTest::newRow("read-only program folder: data folder kept") << false << 0555 << false << true << false;
    // Mode bits alone would tell the opposite in these two.
    QTest::newRow("root writes a 0555 program folder") << true << 0555 << false << false << true;
    QTest::newRow("read-only mount open to all") << true << 0777 << true << false << false;
}

void DataFolderTest::choice()
{
    QFETCH(bool, asRoot);
    QFETCH(int, appMode);
    QFETCH(bool, readOnlyMount);
    QFETCH(bool, dataExists);
    QFETCH(bool, keepsAppFolder);

    const QByteArray app = m_root + "/tavlo";
    const QByteArray data = m_root + "/home/.local/share/Grenholt/Tavlo";
    const QString appFolder = QFile::decodeName(app);
    const QString dataFolder = QFile::decodeName(data);
    // Open to all, so that the unprivileged user can create both the program folder and the home
    // folder below it.
    QCOMPARE(::chmod(m_root.constData(), 0777), 0);
    if (dataExists) {
        QVERIFY(QDir().mkpath(dataFolder));
        TestFiles::writeFile(data + "/Log.dat", "earlier run\r\n");
    }

    QString chosen;
    if (asRoot) {
        if (!TestFiles::ignoresPermissions())
            QSKIP("needs root, which permission bits do not bind");
        TestFiles::makeFolder(app);
        // Unmounts on every way out of the branch, including the early returns of QCOMPARE and
        // QSKIP. The path is filled in only after a successful mount, so nothing is unmounted when
        // there was none.
        struct Unmount {
            QByteArray path;
            ~Unmount()
            {
                if (!path.isEmpty())
                    ::umount(path.constData());
            }
        } unmount;
        if (readOnlyMount) {
            if (::mount("tmpfs", app.constData(), "tmpfs", MS_RDONLY, "mode=0777") != 0)
                QSKIP("a read-only tmpfs cannot be mounted here");
            unmount.path = app;
        }
        // chmod fails on a read-only file system, so it must succeed exactly when nothing was
        // mounted. This also proves that the mount really refuses changes.
        QCOMPARE(::chmod(app.constData(), mode_t(appMode)) == 0, !readOnlyMount);
        chosen = DataFolder::choose(appFolder, dataFolder);
        QCOMPARE(TestFiles::entries(app), QList<QByteArray>());
    } else {
        // The program's folder is the user's own, as an install of their own would be.
        const auto report = TestFiles::runUnprivileged([&]() -> QByteArray {
            // The umask can narrow the mode given to mkdir, so chmod sets the exact one
            // afterwards. A failure text returned here becomes the chosen path, which matches
            // neither folder.
            if (::mkdir(app.constData(), 0700) != 0 || ::chmod(app.constData(), mode_t(appMode)) != 0)
                return "setting up failed";
            return DataFolder::choose(appFolder, dataFolder).toUtf8();
        });
        if (!report)
            QSKIP("cannot switch to the unprivileged user 65534");
        chosen = QString::fromUtf8(*report);
        // The test file is gone.
        QCOMPARE(TestFiles::entries(app), QList<QByteArray>());
    }

    QCOMPARE(chosen, keepsAppFolder ? appFolder : dataFolder);
    // Rows that keep the program folder never have dataExists set, so any home folder found here
    // was made by choose.
    if (keepsAppFolder)
        QVERIFY2(!TestFiles::exists(m_root + "/home"), "a data folder was made that is not used");
    else
        QVERIFY(QFileInfo(dataFolder).isDir());
    if (dataExists)
        QCOMPARE(TestFiles::readFile(data + "/Log.dat"), QByteArray("earlier run\r\n"));
}

QTEST_GUILESS_MAIN(DataFolderTest)
#include "tst_DataFolder.moc"
