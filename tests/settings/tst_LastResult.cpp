// A layout's last result in the settings store: the stored text read back,
// damaged values refused, and no key made for a layout never saved.
#include "settings/LastResult.h"
#include "settings/Registry.h"
#include "settings/SettingsKeys.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

class LastResultTest : public QObject {
    Q_OBJECT

private slots:
    void readBack_data();
    void readBack();
    void damagedValuesAreNone_data();
    void damagedValuesAreNone();
    void earlierTextRemovedNone();
    void unsavedLayoutGetsNoKey();
};

void LastResultTest::readBack_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<quint64>("failures");
    QTest::addColumn<quint64>("removed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("done") << int(LastResult::End::Done) << quint64(0) << quint64(0)
                          << "2026-12-16T21:00:00Z done 0 3 4096 0";
    QTest::newRow("cancelled") << int(LastResult::End::Cancelled) << quint64(0) << quint64(0)
                               << "2026-12-16T21:00:00Z cancelled 0 3 4096 0";
    QTest::newRow("failed") << int(LastResult::End::Failed) << quint64(2) << quint64(0)
                            << "2026-12-16T21:00:00Z failed 2 3 4096 0";
    QTest::newRow("files removed") << int(LastResult::End::Done) << quint64(0) << quint64(4)
                                   << "2026-12-16T21:00:00Z done 0 3 4096 4";
}

void LastResultTest::readBack()
{
    QFETCH(int, end);
    QFETCH(quint64, failures);
    QFETCH(quint64, removed);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    Registry registry(dir.filePath(QStringLiteral("registry.db")));
    QCOMPARE(registry.SetStringValue(SettingsRoot + QStringLiteral("Nightly"), QStringLiteral("FromPath"),
                                     QStringLiteral("/src")),
             RegistryStatus::Success);
    // Ended at 22:00 an hour east of Greenwich: kept in UTC.
    const LastResult result{QDateTime(QDate(2026, 12, 16), QTime(22, 0), QTimeZone(3600)),
                            LastResult::End(end),
                            failures,
                            3,
                            4096,
                            removed};
    LastResult::store(registry, QStringLiteral("Nightly"), result);
    QCOMPARE(registry.GetValue(SettingsRoot + QStringLiteral("Nightly"), LastResult::ValueName, QString()).toText(),
             stored);
    // Any letter case names the layout, as the store's keys compare.
    const std::optional<LastResult> read = LastResult::read(registry, QStringLiteral("NIGHTLY"));
    QVERIFY(read);
    QCOMPARE(read->stored(), stored);
    QCOMPARE(read->ended, result.ended);
    QCOMPARE(read->failures, failures);
    QCOMPARE(read->filesRemoved, removed);
    QCOMPARE(read->text().endsWith(QLatin1String(", 4 removed")), removed == 4);
}

void LastResultTest::damagedValuesAreNone_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << "";
    QTest::newRow("no date") << "yesterday done 0 3 4096";
    QTest::newRow("unknown outcome") << "2026-12-16T21:00:00Z fine 0 3 4096";
    QTest::newRow("negative count") << "2026-12-16T21:00:00Z done 0 -3 4096";
    QTest::newRow("a field short") << "2026-12-16T21:00:00Z done 0 3";
    QTest::newRow("a field more") << "2026-12-16T21:00:00Z done 0 3 4096 9 1";
    QTest::newRow("removed no number") << "2026-12-16T21:00:00Z done 0 3 4096 x";
}

void LastResultTest::damagedValuesAreNone()
{
    QFETCH(QString, stored);
    QVERIFY(!LastResult::fromStored(stored));
}

// Kept by a version before the removed files were counted.
void LastResultTest::earlierTextRemovedNone()
{
    const std::optional<LastResult> read = LastResult::fromStored(QStringLiteral("2026-12-16T21:00:00Z done 0 3 4096"));
    QVERIFY(read);
    QCOMPARE(read->filesCopied, quint64(3));
    QCOMPARE(read->filesRemoved, quint64(0));
}

void LastResultTest::unsavedLayoutGetsNoKey()
{
    QTemporaryDir dir;
    Registry registry(dir.filePath(QStringLiteral("registry.db")));
    const LastResult result{QDateTime::currentDateTimeUtc(), LastResult::End::Done, 0, 1, 1};
    for (const QString& name : {QStringLiteral("Never saved"), QStringLiteral("Main"), QString()})
        LastResult::store(registry, name, result);
    QVERIFY(!registry.keyExists(SettingsRoot + QStringLiteral("Never saved")));
    // Main gets no result even though store was called for it, and the next check shows that no
    // key was left behind.
    QVERIFY(!LastResult::read(registry, QStringLiteral("Main")));
    QVERIFY(!registry.keyExists(SettingsRoot + QStringLiteral("Main")));
}

QTEST_GUILESS_MAIN(LastResultTest)
#include "tst_LastResult.moc"
