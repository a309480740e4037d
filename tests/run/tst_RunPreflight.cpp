// The one start of a run, its preview and a check, in the window and without
// it: which step stops it, and what it reads from the layout's values.
#include "run/RunPreflight.h"
#include "support/FakeClock.h"
#include "support/TestFiles.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using Use = RunPreflight::Use;
using Step = RunPreflight::Outcome::Step;

class RunPreflightTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void steps_data();
    void steps();
};

void RunPreflightTest::steps_data()
{
    QTest::addColumn<int>("use");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("readDate");
    // "disk/" stands for the test's folder, whose "gone/missing" has no parent.
    const QString from = QStringLiteral("disk/src");
    const QString to = QStringLiteral("disk/dst");
    const QString gone = QStringLiteral("disk/gone/missing");
    QTest::newRow("copy, all there") << int(Use::Copy) << from << to << "1/2/2003" << int(Step::Ready) << "1/2/2003";
    QTest::newRow("empty date: yesterday") << int(Use::Copy) << from << to << "" << int(Step::Ready) << "12/13/2005";
    QTest::newRow("no date, ticked: nothing to copy")
        << int(Use::Copy) << from << to << "soon" << int(Step::NoDate) << "";
    QTest::newRow("relative From") << int(Use::Copy) << "src" << to << "" << int(Step::FoldersRefused) << "12/13/2005";
    QTest::newRow("copy, disk missing") << int(Use::Copy) << from << gone << "" << int(Step::DiskMissing)
                                        << "12/13/2005";
    QTest::newRow("preview, disk missing")
        << int(Use::Preview) << from << gone << "" << int(Step::DiskMissing) << "12/13/2005";
    QTest::newRow("check: the target alone") << int(Use::Check) << "" << gone << "" << int(Step::Ready) << "12/13/2005";
    QTest::newRow("repair: the source too")
        << int(Use::Repair) << "" << to << "" << int(Step::FoldersRefused) << "12/13/2005";
}

void RunPreflightTest::steps()
{
    QFETCH(int, use);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, date);
    QFETCH(int, step);
    QFETCH(QString, readDate);
    QTemporaryDir dir;
    const QString disk = dir.path() + u'/';
    TestFiles::makeFolder(QFile::encodeName(disk + QStringLiteral("src")));
    TestFiles::makeFolder(QFile::encodeName(disk + QStringLiteral("dst")));
    LayoutValues values;
    values.FromPath = from.startsWith(QLatin1String("disk/")) ? disk + from.mid(5) : from;
    values.ToPath = to.startsWith(QLatin1String("disk/")) ? disk + to.mid(5) : to;
    values.FileDate = date;
    values.Date = true;
    FakeClock clock;
    const RunPreflight::Outcome ready = RunPreflight::of(values, Use(use), clock, QString());
    QCOMPARE(int(ready.step), step);
    QCOMPARE(ready.date, readDate);
    QCOMPARE(ready.dateInvalid, readDate.isEmpty());
    // Options wherever the run may go on, the window's question answered.
    QCOMPARE(ready.options.has_value(), step == int(Step::Ready) || step == int(Step::DiskMissing));
    QCOMPARE(ready.text.isEmpty(), step == int(Step::Ready) || step == int(Step::NoDate));
}

QTEST_GUILESS_MAIN(RunPreflightTest)
#include "tst_RunPreflight.moc"
