// Damaged copies copied again from their sources: only where the source still
// holds what was recorded, on a disk that keeps hashes with the copies and on
// one that keeps them beside (the sum file).
#include "EngineFixture.h"
#include "engine/TargetCheck.h"
#include "engine/TargetRepair.h"
#include "engine/VerifiedSums.h"
#include "log/LogLine.h"
#include "log/LogPathText.h"
#include "platform/TargetLock.h"
#include "support/RamfsMount.h"

#include <QTest>

#include <memory>
#include <unistd.h>

class TargetRepairTest : public QObject {
    Q_OBJECT

private slots:
    void copiesAgain_data();
    void copiesAgain();
};

enum class Source { AsCopied, RottedToo, Gone, TargetBusy };

void TargetRepairTest::copiesAgain_data()
{
    QTest::addColumn<bool>("besideTheCopies");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("why");
    for (const bool beside : {false, true}) {
        const char* disk = beside ? "sum file" : "extended attributes";
        QTest::addRow("%s: source as copied", disk) << beside << Source::AsCopied << QString();
        QTest::addRow("%s: source rotted too", disk)
            << beside << Source::RottedToo << QStringLiteral("its source is no longer what was copied");
        QTest::addRow("%s: source gone", disk)
            << beside << Source::Gone << QStringLiteral("its source could not be read");
    }
    QTest::addRow("another run copies there")
        << false << Source::TargetBusy << QStringLiteral("another run is copying into the target");
}

void TargetRepairTest::copiesAgain()
{
    QFETCH(bool, besideTheCopies);
    QFETCH(Source, source);
    QFETCH(QString, why);
    EngineFixture f;
    TestFiles::makeFolder(f.target);
    std::unique_ptr<RamfsMount> ramfs;
    if (besideTheCopies) {
        ramfs = std::make_unique<RamfsMount>(f.target);
        if (!ramfs->mounted())
            QSKIP("ramfs cannot be mounted here (root only)");
    }
    TestFiles::makeFolder(f.src("sub"));
    TestFiles::writeFile(f.src("sub/photo.jpg"), QByteArray(200000, 'p'));
    TestFiles::writeFile(f.src("other.txt"), "other");
    CopyOptions options;
    options.SubDir = options.Recourse = options.Verify = true;
    f.run(options);
    QCOMPARE(f.failures(), 0);
    // On ramfs the hashes are kept beside the copies; elsewhere where the disk keeps them.
    if (besideTheCopies)
        QVERIFY(TestFiles::exists(f.dst(VerifiedSums::SumFileName)));

    QVERIFY(TestFiles::rotByte(f.dst("sub/photo.jpg"), 1000));
    const TargetCheck::Result found = TargetCheck::of(QFile::decodeName(f.target), true);
    QCOMPARE(found.failedPaths, QList<QByteArray>{f.dst("sub/photo.jpg")});
    const QByteArray damaged = TestFiles::readFile(f.dst("sub/photo.jpg"));

    std::optional<TargetLock> otherRun;
    switch (source) {
    case Source::AsCopied:
        break;
    case Source::RottedToo:
        QVERIFY(TestFiles::rotByte(f.src("sub/photo.jpg"), 5));
        break;
    case Source::Gone:
        QCOMPARE(::unlink(f.src("sub/photo.jpg").constData()), 0);
        break;
    case Source::TargetBusy: {
        OpenFolder top = OpenFolder::byPath(f.target);
        top.fd = UniqueFd(::open(f.target.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        otherRun = TargetLock::take(top);
        QCOMPARE(otherRun->state(), TargetLock::State::Taken);
        break;
    }
    }
    const TargetRepair::Result repaired =
        TargetRepair::copyAgain(QFile::decodeName(f.source), QFile::decodeName(f.target), found.failedPaths);
    QCOMPARE(repaired.lines.size(), 1);
    const TargetCheck::Result after = TargetCheck::of(QFile::decodeName(f.target), true);
    if (why.isEmpty()) {
        QCOMPARE(repaired.copied, 1);
        QCOMPARE(repaired.lines.first(), QStringLiteral("Copied again: ") + LogLine::pathText(f.src("sub/photo.jpg")) +
                                             QStringLiteral("  -->  ") + LogLine::pathText(f.dst("sub/photo.jpg")));
        QCOMPARE(TestFiles::readFile(f.dst("sub/photo.jpg")), TestFiles::readFile(f.src("sub/photo.jpg")));
        // The copy carries its hash again: the next check finds nothing wrong.
        QVERIFY(after.failedPaths.isEmpty());
        QCOMPARE(after.checked, 2);
    } else {
        QCOMPARE(repaired.notCopied, 1);
        QVERIFY2(LogLine::isFailure(repaired.lines.first()) && repaired.lines.first().contains(why),
                 qPrintable(repaired.lines.first()));
        // The damaged copy is left as it was, for the user to compare.
        QCOMPARE(TestFiles::readFile(f.dst("sub/photo.jpg")), damaged);
        QCOMPARE(after.failedPaths, found.failedPaths);
    }
    // No temporary file nor mark is left behind.
    QCOMPARE(TestFiles::entries(f.dst("sub")), QList<QByteArray>{"photo.jpg"});
}

QTEST_GUILESS_MAIN(TargetRepairTest)
#include "tst_TargetRepair.moc"
