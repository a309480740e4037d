// The check on its own thread ends the event loop it runs, whole or stopped
// through that loop, as a Cancel or a stop signal stops it.
#include "platform/SingleFileCopy.h"
#include "run/TargetCheckTask.h"
#include "support/ScratchFolder.h"
#include "support/TestFiles.h"

#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

class TargetCheckTaskTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_root = m_scratch.renew(); }
    void endsWhole();
    void stopsInTheMiddleOfAFile();

private:
    ScratchFolder m_scratch;
    QByteArray m_root;
};

void TargetCheckTaskTest::endsWhole()
{
    for (const char* name : {"a", "b"})
        TestFiles::writeFile(m_root + "/" + name, name);
    TargetCheckTask task;
    const TargetCheck::Result result = task.run(QFile::decodeName(m_root), false);
    QVERIFY(!result.stopped);
    QCOMPARE(result.withoutHash, 2);
    QCOMPARE(task.filesSeen(), 2);
}

void TargetCheckTaskTest::stopsInTheMiddleOfAFile()
{
    // A hole of 4 GiB with a hash record that fits its size and time: read
    // whole it would take seconds, so the stop from the loop's first turn
    // comes while it is read.
    const QByteArray large = m_root + "/large";
    TestFiles::writeFile(large, "");
    QCOMPARE(::truncate(large.constData(), off_t(4) << 30), 0);
    struct stat st {};
    QCOMPARE(::stat(large.constData(), &st), 0);
    const QByteArray record = SingleFileCopy::formatVerifiedHash(QByteArray(16, '\0'), st.st_size, st.st_mtim);
    if (::setxattr(large.constData(), SingleFileCopy::VerifiedHashName, record.constData(), size_t(record.size()), 0) !=
        0)
        QSKIP("the scratch folder's file system takes no user extended attributes");

    TargetCheckTask task;
    QTimer::singleShot(0, [&task] { task.stop(); });
    QElapsedTimer timer;
    timer.start();
    const TargetCheck::Result result = task.run(QFile::decodeName(m_root), false);
    QVERIFY(result.stopped);
    QCOMPARE(result.checked, 0);
    QCOMPARE(result.failedPaths, QList<QByteArray>());
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_GUILESS_MAIN(TargetCheckTaskTest)
#include "tst_TargetCheckTask.moc"
