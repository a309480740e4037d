// The free space of a target is measured on its nearest existing folder.
#include "platform/FreeSpace.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

// Builds a folder holding one file and checks which folder FreeSpace::of measures for paths at and
// below it.
class FreeSpaceTest : public QObject {
    Q_OBJECT

private slots:
    void nearestExistingFolder_data();
    void nearestExistingFolder();
};

void FreeSpaceTest::nearestExistingFolder_data()
{
    QTest::addColumn<QByteArray>("path");     // below the scratch folder
    QTest::addColumn<QByteArray>("measured"); // the folder measured, below it too
    QTest::newRow("existing folder") << QByteArray("/dst") << QByteArray("/dst");
    // The slash is dropped from the reported folder.
    QTest::newRow("trailing slash") << QByteArray("/dst/") << QByteArray("/dst");
    // None of a, b and c exists, so the search climbs three levels to /dst.
    QTest::newRow("missing folders") << QByteArray("/dst/a/b/c") << QByteArray("/dst");
    // The file exists but is no folder, so the search must climb past it.
    QTest::newRow("below a file") << QByteArray("/dst/file/x") << QByteArray("/dst");
}

void FreeSpaceTest::nearestExistingFolder()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, measured);

    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    TestFiles::makeFolder(root + "/dst");
    TestFiles::writeFile(root + "/dst/file");

    const std::optional<FreeSpace> free = FreeSpace::of(root + path);
    QVERIFY(free);
    QCOMPARE(free->folder, root + measured);
    // The amount depends on the machine, and a full disk may give 0.
    QVERIFY(free->bytes >= 0);
}

QTEST_GUILESS_MAIN(FreeSpaceTest)
#include "tst_FreeSpace.moc"
