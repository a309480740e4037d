// Two programs write the one store at once: every value of both is there after.
#include "platform/NativePath.h"
#include "settings/Registry.h"
#include "settings/RegistryStatus.h"
#include "settings/SettingsKeys.h"
#include "settings/SqliteDatabase.h"
#include "settings/SqliteStatement.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

class RegistryWritersTest : public QObject {
    Q_OBJECT

private slots:
    void concurrentWritersLoseNothing();
};

void RegistryWritersTest::concurrentWritersLoseNothing()
{
    constexpr int Count = 300;
    const auto keyOf = [](int i) { return SettingsRoot + QStringLiteral("Shared\\K") + QString::number(i % 20); };
    QTemporaryDir dir;
    const QString storePath = dir.path() + QStringLiteral("/config/Grenholt/Tavlo/registry.db");

    Registry registry(storePath);
    QCOMPARE(registry.SetDwordValue(SettingsRoot, QStringLiteral("Started"), 1), RegistryStatus::Success);
    QProcess writer;
    writer.start(QStringLiteral(REGISTRY_WRITER), {storePath, QStringLiteral("child"), QString::number(Count)});
    QVERIFY2(writer.waitForReadyRead(60000), qPrintable(writer.errorString()));
    QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));

    int failed = 0;
    for (int i = 0; i < Count; ++i)
        failed += registry.SetDwordValue(keyOf(i), QStringLiteral("parent") + QString::number(i), i) !=
                  RegistryStatus::Success;
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(failed, 0);

    for (int i = 0; i < Count; ++i) {
        for (const QString& who : {QStringLiteral("parent"), QStringLiteral("child")})
            QCOMPARE(registry.GetValue(keyOf(i), who + QString::number(i), -1), SettingValue(i));
    }
    // The twenty shared keys (and the four above them) made once, although both writers made them.
    SqliteDatabase raw;
    QCOMPARE(raw.open(toNativePath(storePath)), SQLITE_OK);
    SqliteStatement keys;
    QCOMPARE(keys.prepare(raw.handle(), "SELECT count(*) FROM registry_keys"), SQLITE_OK);
    QCOMPARE(keys.step(), SQLITE_ROW);
    QCOMPARE(keys.columnInt64(0), 4 + 20);
}

QTEST_MAIN(RegistryWritersTest)
#include "tst_RegistryWriters.moc"
