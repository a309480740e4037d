/*
 * Checks a settings store of nested keys and typed values kept in one SQLite file: how entries are
 * named, written, read and deleted, and what becomes of the file when it is damaged, replaced,
 * locked, out of space or opened read-only. Test slots drive a Registry on a path inside a
 * temporary folder that init makes anew and cleanup removes, so no data row sees another's file.
 * Row counts, stored spellings and foreign value types go through RawStore, a second connection to
 * the same file. Expected values travel through the data tables as QVariant and become
 * SettingValue in fromVariant, while the toString overloads word them when a comparison fails.
 * Where a lasting effect matters, a fresh Registry on the same path reads it back.
 */
#include "platform/NativePath.h"
#include "settings/Registry.h"
#include "settings/RegistryStatus.h"
#include "settings/RegistryValueType.h"
#include "settings/SettingsKeys.h"
#include "settings/SqliteDatabase.h"
#include "settings/SqliteStatement.h"
#include "settings/SqliteStatus.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

// QCOMPARE finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// RegistryStatus and not move into the unnamed one below. QTest releases the text with delete[],
// which is why each branch returns a qstrdup copy and not the literal itself.
char* toString(RegistryStatus status)
{
    switch (status) {
    case RegistryStatus::Success:
        return qstrdup("Success");
    case RegistryStatus::KeyNotFound:
        return qstrdup("KeyNotFound");
    case RegistryStatus::KeyHasSubkeys:
        return qstrdup("KeyHasSubkeys");
    case RegistryStatus::BadKeyPath:
        return qstrdup("BadKeyPath");
    case RegistryStatus::Detached:
        return qstrdup("Detached");
    case RegistryStatus::Abandoned:
        return qstrdup("Abandoned");
    case RegistryStatus::Busy:
        return qstrdup("Busy");
    case RegistryStatus::Failed:
        return qstrdup("Failed");
    case RegistryStatus::Damaged:
        return qstrdup("Damaged");
    }
    // Reached only by a value outside the listed enumerators. The switch has no default, so a
    // compiler that warns about unhandled enumerators can point out a status added later.
    return qstrdup("unknown status");
}

// Puts the kind in front of the content, so that a failed comparison tells the number 5 from the
// text "5": they print as number 5 and text "5". As above, QTest takes ownership of the returned
// copy.
char* toString(const SettingValue& value)
{
    const QString text = value.isNumber() ? QStringLiteral("number ") + value.toText()
                                          : QStringLiteral("text \"") + value.toText() + QLatin1Char('"');
    return qstrdup(text.toUtf8().constData());
}

namespace {

// Only a QVariant holding exactly an int becomes a number; any other type goes through toString
// and becomes text. QVariant(7) gives the number 7 and a null QString gives empty text, but a
// qlonglong would give text, so number rows must be written with int.
SettingValue fromVariant(const QVariant& value)
{
    if (value.typeId() == QMetaType::Int)
        return value.toInt();
    return value.toString();
}

// SettingsRoot already ends with a separator, so a key name is appended to it directly. Text
// appended to LayoutKey without a separator makes a sibling key, not a subkey.
const QString LayoutKey = SettingsRoot + QStringLiteral("Layout 1");

// Direct access to the database file, for what the store's own calls cannot show.
class RawStore {
public:
    // A failed QCOMPARE marks the test as failed and returns from this constructor only; the
    // calling test then runs on with the object.
    explicit RawStore(const QString& path) { QCOMPARE(m_db.open(toNativePath(path)), SQLITE_OK); }

    // The table name is joined into the SQL because SQLite cannot bind an identifier as a
    // parameter; callers pass literals. A failure gives -1, which no real count can equal, so it
    // shows up in the caller's comparison.
    qint64 count(const char* table)
    {
        SqliteStatement statement;
        const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
        if (statement.prepare(m_db.handle(), sql.constData()) != SQLITE_OK || statement.step() != SQLITE_ROW)
            return -1;
        return statement.columnInt64(0);
    }

    // Reads the name column of the given table in whatever order SQLite returns it, so callers
    // should look for a name and not rely on its position. A statement that cannot be prepared
    // gives an empty list.
    QStringList names(const char* table)
    {
        SqliteStatement statement;
        const QByteArray sql = QByteArray("SELECT name FROM ") + table;
        QStringList result;
        if (statement.prepare(m_db.handle(), sql.constData()) != SQLITE_OK)
            return result;
        // Any result but SQLITE_ROW ends the loop, an error as well as the normal end, so the list
        // holds the names read up to then.
        while (statement.step() == SQLITE_ROW)
            result.append(QString::fromUtf8(statement.columnBytes(0)));
        return result;
    }

    // Gives the store's only value another type and data, as another tool might.
    void retypeOnlyValue(int type, const QVariant& data)
    {
        SqliteStatement statement;
        QCOMPARE(statement.prepare(m_db.handle(), "UPDATE registry_values SET type = ?1, data = ?2"), SQLITE_OK);
        // The QVariant's type picks the bind call, and with it the form in which SQLite is handed
        // the data: bytes as a blob, qlonglong as an integer, the rest as UTF-8 text. An int in
        // data would therefore be bound as text, so number rows have to use qlonglong.
        statement.bindInt64(1, type);
        if (data.typeId() == QMetaType::QByteArray)
            statement.bindBlob(2, data.toByteArray());
        else if (data.typeId() == QMetaType::LongLong)
            statement.bindInt64(2, data.toLongLong());
        else
            statement.bindText(2, data.toString().toUtf8());
        QCOMPARE(statement.step(), SQLITE_DONE);
        // The update has no WHERE clause and changes whatever rows there are. This check holds the
        // caller to the precondition that the store has exactly one value.
        QCOMPARE(count("registry_values"), 1);
    }

private:
    SqliteDatabase m_db;
};

// The bytes of a real store holding a few values.
QByteArray storeBytes()
{
    // Fifty values of 200 letters give about 10000 characters of data, enough for the file to span
    // several pages, which the rows that cut or overwrite it need. The digit goes straight after
    // LayoutKey, so the five keys are Layout 10 to Layout 14, with ten values each.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/registry.db");
    {
        // The inner block ends the Registry's life before the file is read, so the bytes are taken
        // once the store has been let go.
        Registry registry(path);
        for (int i = 0; i < 50; ++i)
            (void)registry.SetStringValue(LayoutKey + QString::number(i % 5), QStringLiteral("Value%1").arg(i),
                                          QString(200, QLatin1Char('a' + i % 26)));
    }
    return TestFiles::readFile(toNativePath(path));
}

QByteArray foreignDatabaseBytes()
{
    // Builds a sound SQLite database that merely lacks the store's tables. It tells the case of a
    // foreign file apart from that of a broken one, which SQLite itself would reject.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/other.db");
    {
        SqliteDatabase db;
        db.open(toNativePath(path));
        db.exec("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('keep me')");
    }
    return TestFiles::readFile(toNativePath(path));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with init before and cleanup
// after each data row. A slot whose name ends in _data fills the table for the slot of the same
// name without the ending, so the two must be renamed together.
class RegistryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missingValueGivesDefault_data();
    void missingValueGivesDefault();
    void roundTrip_data();
    void roundTrip();
    void lastWriteDecidesTheKind();
    void writeCreatesEveryKeyAlongThePath();
    void keyExistsMakesNothing();
    void deleteRemovesKeyAndItsValues();
    void deleteLeavesKeyWithSubkeysWhole();
    void trailingSeparatorNamesSameKey();
    void pathWithEmptyNameNamesNoKey_data();
    void pathWithEmptyNameNamesNoKey();
    void namesIgnoreCase_data();
    void namesIgnoreCase();
    void hostileNamesAreData_data();
    void hostileNamesAreData();
    void otherStoredKindsReadAsDefault_data();
    void otherStoredKindsReadAsDefault();
    void trimAtNull_data();
    void trimAtNull();
    void sqliteCodesBecomeStatuses_data();
    void sqliteCodesBecomeStatuses();

    void damagedStoreIsSetAside_data();
    void damagedStoreIsSetAside();
    void earlierDamagedCopyIsKept();
    void storeReplacedMeanwhileIsFollowed();
    void folderInPlaceOfStore();
    void fullDiskKeepsOldValues();
    void busyStoreIsWaitedForOnceInABudget();
    void transactionIsAllOrNone();
    void detachedStoreIsLeftAlone();
    void readOnlyStoreIsLeftAsItIs();

private:
    // The folders between the temporary folder and the file do not exist at first. A first write
    // that succeeds thus also shows that Registry makes them, and a test that puts its own file
    // there has to make them itself. Valid only between init and cleanup, since it reads m_dir.
    QString storePath() const { return m_dir->path() + QStringLiteral("/config/Grenholt/Tavlo/registry.db"); }
    void writeStoreFile(const QByteArray& content);

    // Owns the folder of the current row; resetting it deletes the folder with its content.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Empty unless a test has mounted a file system inside m_dir. It is a member and not a local
    // so that cleanup can unmount even when the test stopped at a failed check.
    QByteArray m_mountPoint;
};

// Gives each data row a folder of its own, so that a store, a set-aside copy or a log from one row
// cannot change the result of the next.
void RegistryTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The unmount has to come before the folder is deleted, because a folder that is still a mount
// point cannot be removed. MNT_DETACH takes the mount out of the tree at once even if a file on it
// is still open.
void RegistryTest::cleanup()
{
    if (!m_mountPoint.isEmpty()) {
        ::umount2(m_mountPoint.constData(), MNT_DETACH);
        m_mountPoint.clear();
    }
    m_dir.reset();
}

// Plants a file where the store belongs, before or after a Registry has used the path. The folders
// are made first because no Registry may have run yet; mkpath also succeeds when they already
// exist.
void RegistryTest::writeStoreFile(const QByteArray& content)
{
    QVERIFY(QDir().mkpath(QFileInfo(storePath()).absolutePath()));
    TestFiles::writeFile(toNativePath(storePath()), content);
}

void RegistryTest::missingValueGivesDefault_data()
{
    // A null existingKey stands for no store at all, so those rows must use QString() and not an
    // empty literal: the test asks isNull, not isEmpty.
    QTest::addColumn<QString>("existingKey");
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<QVariant>("defaultValue");

    QTest::newRow("no store yet, number") << QString() << LayoutKey << QVariant(7);
    QTest::newRow("no store yet, text") << QString() << LayoutKey << QVariant(QStringLiteral("*.*"));
    QTest::newRow("parent exists only") << SettingsRoot << LayoutKey << QVariant(-1);
    QTest::newRow("key exists, value not") << LayoutKey << LayoutKey << QVariant(QString());
}

void RegistryTest::missingValueGivesDefault()
{
    QFETCH(QString, existingKey);
    QFETCH(QString, keyPath);
    QFETCH(QVariant, defaultValue);

    Registry registry(storePath());
    if (!existingKey.isNull())
        QCOMPARE(registry.SetDwordValue(existingKey, QStringLiteral("Other"), 1), RegistryStatus::Success);
    const bool storeExists = !existingKey.isNull();
    // Taken after the setup write, so keys made by that write are part of the baseline. Without a
    // store there is no table to count, and the file's continued absence is checked instead.
    const qint64 keysBefore = storeExists ? RawStore(storePath()).count("registry_keys") : 0;

    QCOMPARE(registry.GetValue(keyPath, QStringLiteral("FilePattern"), fromVariant(defaultValue)),
             fromVariant(defaultValue));
    // Asks one level below the key as well, so the lookup has to cope with a missing parent and
    // not only with a missing last name.
    QCOMPARE(registry.GetValue(keyPath + QStringLiteral("\\Deeper"), QStringLiteral("FilePattern"),
                               fromVariant(defaultValue)),
             fromVariant(defaultValue));
    // Reading never creates a key, nor a store.
    QCOMPARE(TestFiles::exists(toNativePath(storePath())), storeExists);
    if (storeExists)
        QCOMPARE(RawStore(storePath()).count("registry_keys"), keysBefore);
}

void RegistryTest::roundTrip_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("expected");

    // With n left at -1 the text ends at its first NUL, so rows with a NUL inside must pass the
    // length. For "abc  \0def " that is 3 + 2 + 1 + 3 + 1 = 10 characters; removing the last space
    // and then cutting at the NUL leaves "abc  ".
    const auto text = [](const char16_t* s, qsizetype n = -1) { return QVariant(QString::fromUtf16(s, n)); };
    QTest::newRow("number, text default") << QVariant(42) << text(u"fallback") << QVariant(42);
    QTest::newRow("smallest number") << QVariant(INT_MIN) << QVariant(0) << QVariant(INT_MIN);
    QTest::newRow("largest number") << QVariant(INT_MAX) << QVariant(0) << QVariant(INT_MAX);
    QTest::newRow("text") << text(u"/home/ann/TestSource") << QVariant(0) << text(u"/home/ann/TestSource");
    QTest::newRow("digits stay text") << text(u"12") << QVariant(0) << text(u"12");
    // Guards against treating empty text as a missing value, which would give back "fallback".
    QTest::newRow("empty text is a value") << text(u"") << text(u"fallback") << text(u"");
    QTest::newRow("trailing spaces removed") << text(u"abc   ") << QVariant(0) << text(u"abc");
    QTest::newRow("spaces only") << text(u"   ") << QVariant(0) << text(u"");
    QTest::newRow("leading spaces and tab kept") << text(u"  abc\t") << QVariant(0) << text(u"  abc\t");
    QTest::newRow("cut at NUL") << text(u"abc\0def", 7) << QVariant(0) << text(u"abc");
    // Trailing spaces go first, then the text is cut: spaces before the NUL stay.
    QTest::newRow("spaces before NUL") << text(u"abc  \0def ", 10) << QVariant(0) << text(u"abc  ");
    QTest::newRow("not ASCII") << text(u"Blåbær – 日本 😀") << QVariant(0) << text(u"Blåbær – 日本 😀");
}

void RegistryTest::roundTrip()
{
    QFETCH(QVariant, written);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, expected);

    Registry registry(storePath());
    // The QVariant's type selects the setter: int rows go through SetDwordValue, the rest through
    // SetStringValue. That is why "digits stay text" passes u"12" and not 12.
    const RegistryStatus status =
        written.typeId() == QMetaType::Int
            ? registry.SetDwordValue(LayoutKey, QStringLiteral("FileDate"), written.toInt())
            : registry.SetStringValue(LayoutKey, QStringLiteral("FileDate"), written.toString());
    QCOMPARE(status, RegistryStatus::Success);
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("FileDate"), fromVariant(defaultValue)),
             fromVariant(expected));
    // Nothing is cached: a store opened afresh reads the same.
    QCOMPARE(Registry(storePath()).GetValue(LayoutKey, QStringLiteral("FileDate"), fromVariant(defaultValue)),
             fromVariant(expected));
}

// Writes text, number and text again under one name. Each read passes a default of the other kind,
// so the result must follow what is stored and not the type of the default. The single row at the
// end shows that a change of kind replaces the value and does not add a second one beside it.
void RegistryTest::lastWriteDecidesTheKind()
{
    Registry registry(storePath());
    QCOMPARE(registry.SetStringValue(MainKey, QStringLiteral("Layout"), QStringLiteral("3")), RegistryStatus::Success);
    QCOMPARE(registry.SetDwordValue(MainKey, QStringLiteral("Layout"), 4), RegistryStatus::Success);
    QCOMPARE(registry.GetValue(MainKey, QStringLiteral("Layout"), QStringLiteral("x")), SettingValue(4));
    QCOMPARE(registry.SetStringValue(MainKey, QStringLiteral("Layout"), QStringLiteral("5")), RegistryStatus::Success);
    QCOMPARE(registry.GetValue(MainKey, QStringLiteral("Layout"), 0), SettingValue(QStringLiteral("5")));
    QCOMPARE(RawStore(storePath()).count("registry_values"), 1);
}

void RegistryTest::writeCreatesEveryKeyAlongThePath()
{
    Registry registry(storePath());
    QCOMPARE(registry.SetDwordValue(QStringLiteral("A\\B\\C\\D"), QStringLiteral("V"), 1), RegistryStatus::Success);
    // The path A\B\C\D has four names, so one write makes four keys: A, A\B, A\B\C and A\B\C\D.
    QCOMPARE(RawStore(storePath()).count("registry_keys"), 4);
    // The keys along the path are real keys: each has a subkey, so none can be deleted.
    for (const char* path : {"A", "A\\B", "A\\B\\C"})
        QCOMPARE(registry.DeleteKey(QString::fromLatin1(path)), RegistryStatus::KeyHasSubkeys);
    QCOMPARE(registry.SetDwordValue(QStringLiteral("A\\B"), QStringLiteral("W"), 2), RegistryStatus::Success);
    // Still four: writing to A\B uses the key made on the way to D and does not make another.
    QCOMPARE(RawStore(storePath()).count("registry_keys"), 4);
    QCOMPARE(registry.GetValue(QStringLiteral("A\\B\\C\\D"), QStringLiteral("V"), 0), SettingValue(1));
}

void RegistryTest::keyExistsMakesNothing()
{
    Registry registry(storePath());
    // No store yet: no key, and no store made by asking.
    QVERIFY(!registry.keyExists(LayoutKey));
    QVERIFY(!QFileInfo::exists(storePath()));
    QCOMPARE(registry.SetDwordValue(LayoutKey + QStringLiteral("\\Nested"), QStringLiteral("V"), 1),
             RegistryStatus::Success);
    // A key along a path exists, also without values of its own, in any letter case.
    QVERIFY(registry.keyExists(LayoutKey));
    QVERIFY(registry.keyExists(LayoutKey.toUpper()));
    QVERIFY(!registry.keyExists(LayoutKey + QStringLiteral("\\Other")));
    // A path with an empty name inside is answered with false, since keyExists has no status with
    // which to report a malformed path.
    QVERIFY(!registry.keyExists(QStringLiteral("A\\\\B")));
    // A path with n separators names n + 1 keys, and Nested adds one, hence n + 2. The queries
    // above, among them one in other letter case, must not have added to that.
    QCOMPARE(RawStore(storePath()).count("registry_keys"), LayoutKey.count(u'\\') + 2);
}

void RegistryTest::deleteRemovesKeyAndItsValues()
{
    Registry registry(storePath());
    QCOMPARE(registry.SetDwordValue(SettingsRoot, QStringLiteral("SubDir"), 1), RegistryStatus::Success);
    QCOMPARE(registry.SetDwordValue(LayoutKey, QStringLiteral("SubDir"), 1), RegistryStatus::Success);
    QCOMPARE(registry.SetStringValue(LayoutKey, QStringLiteral("FromPath"), QStringLiteral("/src")),
             RegistryStatus::Success);

    QCOMPARE(registry.DeleteKey(LayoutKey), RegistryStatus::Success);
    // SubDir exists under both the parent and the deleted key. This read and the next show that
    // the deletion went by key and not by value name.
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("SubDir"), 0), SettingValue(0));
    QCOMPARE(registry.GetValue(SettingsRoot, QStringLiteral("SubDir"), 0), SettingValue(1));
    // A key made again under the same name starts empty.
    QCOMPARE(registry.SetDwordValue(LayoutKey, QStringLiteral("Date"), 1), RegistryStatus::Success);
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("FromPath"), QStringLiteral("none")),
             SettingValue(QStringLiteral("none")));

    QCOMPARE(registry.DeleteKey(SettingsRoot + QStringLiteral("Missing")), RegistryStatus::KeyNotFound);
    // The empty path stands for the root above all the keys. It is refused like a key with
    // subkeys, so an empty string passed by mistake does not wipe the store.
    QCOMPARE(registry.DeleteKey(QString()), RegistryStatus::KeyHasSubkeys);
    // Three values were written first; deleting LayoutKey took two and the later Date added one,
    // so 3 - 2 + 1 = 2. A higher count would mean that rows of the deleted key stayed behind.
    QCOMPARE(RawStore(storePath()).count("registry_values"), 2);
}

// A refused deletion must change nothing: the key's own values survive along with the nested ones.
// To remove a tree, callers delete from the deepest key upwards, as the last steps do.
void RegistryTest::deleteLeavesKeyWithSubkeysWhole()
{
    Registry registry(storePath());
    const QString nested = LayoutKey + QStringLiteral("\\Nested");
    QCOMPARE(registry.SetDwordValue(LayoutKey, QStringLiteral("SubDir"), 1), RegistryStatus::Success);
    QCOMPARE(registry.SetStringValue(nested, QStringLiteral("FromPath"), QStringLiteral("/src")),
             RegistryStatus::Success);

    QCOMPARE(registry.DeleteKey(LayoutKey), RegistryStatus::KeyHasSubkeys);
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("SubDir"), 0), SettingValue(1));
    QCOMPARE(registry.GetValue(nested, QStringLiteral("FromPath"), 0), SettingValue(QStringLiteral("/src")));

    QCOMPARE(registry.DeleteKey(nested), RegistryStatus::Success);
    QCOMPARE(registry.DeleteKey(LayoutKey), RegistryStatus::Success);
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("SubDir"), 0), SettingValue(0));
}

void RegistryTest::trailingSeparatorNamesSameKey()
{
    Registry registry(storePath());
    // The same path with its single trailing separator taken off. Values are written through one
    // spelling and read through the other, in both directions, so neither may lead to a key of its
    // own.
    const QString withoutSeparator = SettingsRoot.chopped(1);
    // A layout with an empty name is the root of the settings.
    QCOMPARE(registry.SetDwordValue(SettingsRoot + QString(), QStringLiteral("SubDir"), 1), RegistryStatus::Success);
    QCOMPARE(registry.GetValue(withoutSeparator, QStringLiteral("SubDir"), 0), SettingValue(1));
    QCOMPARE(registry.SetDwordValue(withoutSeparator, QStringLiteral("SubDir"), 2), RegistryStatus::Success);
    QCOMPARE(registry.GetValue(SettingsRoot, QStringLiteral("SubDir"), 0), SettingValue(2));

    QCOMPARE(registry.SetDwordValue(LayoutKey, QStringLiteral("SubDir"), 3), RegistryStatus::Success);
    QCOMPARE(registry.DeleteKey(LayoutKey + QLatin1Char('\\')), RegistryStatus::Success);
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("SubDir"), 0), SettingValue(0));
}

void RegistryTest::pathWithEmptyNameNamesNoKey_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("two separators inside") << QStringLiteral("Software\\\\Grenholt");
    QTest::newRow("leading separator") << QStringLiteral("\\Software");
    // SettingsRoot ends with one separator, which is allowed; the added one leaves an empty name
    // between the two.
    QTest::newRow("two separators at the end") << SettingsRoot + QLatin1Char('\\');
    QTest::newRow("separators only") << QStringLiteral("\\\\");
}

void RegistryTest::pathWithEmptyNameNamesNoKey()
{
    QFETCH(QString, path);
    Registry registry(storePath());
    // Both of these keys are what a lenient parser would reach by dropping the empty names, so a
    // wrongly accepted path would find or overwrite a value that is really there.
    QCOMPARE(registry.SetDwordValue(QStringLiteral("Software\\Grenholt"), QStringLiteral("V"), 1),
             RegistryStatus::Success);
    QCOMPARE(registry.SetDwordValue(SettingsRoot, QStringLiteral("V"), 1), RegistryStatus::Success);
    RawStore raw(storePath());
    const qint64 keys = raw.count("registry_keys");

    // A read has only its result to answer with, so a bad path looks like a missing value. The
    // calls that return a status say BadKeyPath.
    QCOMPARE(registry.GetValue(path, QStringLiteral("V"), 0), SettingValue(0));
    QCOMPARE(registry.SetDwordValue(path, QStringLiteral("V"), 2), RegistryStatus::BadKeyPath);
    QCOMPARE(registry.SetStringValue(path, QStringLiteral("V"), QStringLiteral("x")), RegistryStatus::BadKeyPath);
    QCOMPARE(registry.DeleteKey(path), RegistryStatus::BadKeyPath);
    QCOMPARE(raw.count("registry_keys"), keys);
    // Still 1 and not 2: the refused writes did not fall through to the nearest valid key.
    QCOMPARE(registry.GetValue(SettingsRoot, QStringLiteral("V"), 0), SettingValue(1));
}

void RegistryTest::namesIgnoreCase_data()
{
    QTest::addColumn<QString>("writeKey");
    QTest::addColumn<QString>("writeName");
    QTest::addColumn<QString>("readKey");
    QTest::addColumn<QString>("readName");
    QTest::addColumn<bool>("same");

    QTest::newRow("ASCII") << MainKey << QStringLiteral("MainLeft") << QStringLiteral("SOFTWARE\\grenholt\\TAVLO\\main")
                           << QStringLiteral("mainLEFT") << true;
    QTest::newRow("A with diaeresis") << SettingsRoot + QStringLiteral("Ärlig") << QStringLiteral("Öl")
                                      << SettingsRoot + QStringLiteral("äRLIG") << QStringLiteral("öL") << true;
    // Sigma has two small forms, σ and ς, and one capital, Σ. Lowering the letters one by one
    // would turn Σ into σ and miss ς, so names have to be compared by case folding, which brings
    // all three together.
    QTest::newRow("Greek final sigma") << SettingsRoot + QStringLiteral("ΟΔΟΣ") << QStringLiteral("Σ")
                                       << SettingsRoot + QStringLiteral("οδος") << QStringLiteral("ς") << true;
    QTest::newRow("Cyrillic") << SettingsRoot + QStringLiteral("Дача") << QStringLiteral("Имя")
                              << SettingsRoot + QStringLiteral("ДАЧА") << QStringLiteral("имя") << true;
    // Only case is ignored. Ä and A remain different letters, so the two paths are separate keys
    // although the value name is the same.
    QTest::newRow("accent is not case") << SettingsRoot + QStringLiteral("Ärlig") << QStringLiteral("Ol")
                                        << SettingsRoot + QStringLiteral("Arlig") << QStringLiteral("Ol") << false;
}

void RegistryTest::namesIgnoreCase()
{
    QFETCH(QString, writeKey);
    QFETCH(QString, writeName);
    QFETCH(QString, readKey);
    QFETCH(QString, readName);
    QFETCH(bool, same);

    Registry registry(storePath());
    QCOMPARE(registry.SetDwordValue(writeKey, writeName, 11), RegistryStatus::Success);
    QCOMPARE(registry.GetValue(readKey, readName, -1), SettingValue(same ? 11 : -1));
    QCOMPARE(registry.SetDwordValue(readKey, readName, 12), RegistryStatus::Success);
    // For equal names the second write replaced 11 with 12. For different names it went to a value
    // of its own, so the first still reads 11 and the store ends with two rows, not one.
    QCOMPARE(registry.GetValue(writeKey, writeName, -1), SettingValue(same ? 12 : 11));
    RawStore raw(storePath());
    QCOMPARE(raw.count("registry_values"), same ? 1 : 2);
    // The name keeps the spelling it was first written with.
    QVERIFY(raw.names("registry_values").contains(writeName));
}

void RegistryTest::hostileNamesAreData_data()
{
    // The name column serves as key name, value name and written text at once. The expected text
    // is a column of its own because text is cut at a NUL while names are not.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expectedText");

    const auto row = [](const char* tag, const QString& name, const QString& expected) {
        QTest::newRow(tag) << name << expected;
    };
    row("single quote", QStringLiteral("O'Brien"), QStringLiteral("O'Brien"));
    row("double quote", QStringLiteral("say \"hi\""), QStringLiteral("say \"hi\""));
    row("SQL text", QStringLiteral("x'); DROP TABLE registry_values; --"),
        QStringLiteral("x'); DROP TABLE registry_values; --"));
    row("LIKE wildcards", QStringLiteral("100%_*"), QStringLiteral("100%_*"));
    row("dot dot", QStringLiteral(".."), QStringLiteral(".."));
    row("file path", QStringLiteral("../../../etc/passwd"), QStringLiteral("../../../etc/passwd"));
    // As a name, a\0b stays whole and so must not meet the neighbour a that the test writes; as
    // text it is cut to a.
    row("NUL inside", QString::fromUtf16(u"a\0b", 3), QStringLiteral("a"));
    row("not ASCII", QStringLiteral("Æøå 日本 😀"), QStringLiteral("Æøå 日本 😀"));
    row("long", QString(4000, QLatin1Char('k')), QString(4000, QLatin1Char('k')));
}

void RegistryTest::hostileNamesAreData()
{
    QFETCH(QString, name);
    QFETCH(QString, expectedText);

    Registry registry(storePath());
    // Neighbours a careless query could match or overwrite.
    QCOMPARE(registry.SetStringValue(SettingsRoot + QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("n")),
             RegistryStatus::Success);
    QCOMPARE(registry.SetStringValue(SettingsRoot + QStringLiteral("x"), QStringLiteral("1000"), QStringLiteral("n")),
             RegistryStatus::Success);

    const QString key = SettingsRoot + name;
    QCOMPARE(registry.SetStringValue(key, name, name), RegistryStatus::Success);
    // The same name under another key, with a number, so that a lookup by name alone would mix up
    // the two values.
    QCOMPARE(registry.SetDwordValue(SettingsRoot, name, 5), RegistryStatus::Success);
    QCOMPARE(registry.GetValue(key, name, 0), SettingValue(expectedText));
    QCOMPARE(registry.GetValue(SettingsRoot, name, 0), SettingValue(5));
    QCOMPARE(registry.GetValue(SettingsRoot + QStringLiteral("a"), QStringLiteral("a"), 0),
             SettingValue(QStringLiteral("n")));
    QCOMPARE(registry.GetValue(SettingsRoot + QStringLiteral("x"), QStringLiteral("1000"), 0),
             SettingValue(QStringLiteral("n")));
    // Two neighbours plus the two values written under the odd name. Fewer would mean that two
    // names had been taken for one.
    QCOMPARE(RawStore(storePath()).count("registry_values"), 4);
    QCOMPARE(registry.DeleteKey(key), RegistryStatus::Success);
    QCOMPARE(registry.GetValue(key, name, 0), SettingValue(0));
    // Names never reach the file system.
    const QList<QByteArray> files = TestFiles::entries(toNativePath(QFileInfo(storePath()).absolutePath()));
    // Side files that SQLite keeps next to a database share its name as a prefix, so the check is
    // on the prefix and not on a single file.
    for (const QByteArray& file : files)
        QVERIFY2(file.startsWith("registry.db"), file.constData());
}

void RegistryTest::otherStoredKindsReadAsDefault_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("expected");

    // The registry's numbers of types that the program never writes, as another tool may store them.
    const int expand = 2;
    const int binary = 3;
    const int multiText = 7;
    const int qword = 11;
    const int dword = int(RegistryValueType::Dword);
    const QVariant text = QStringLiteral("%HOME%/x");
    QTest::newRow("expanded text, number default") << expand << text << QVariant(3) << QVariant(3);
    // Even with a text default, which the stored characters would fit, the default comes back: the
    // stored type decides, not whether the data could be converted.
    QTest::newRow("expanded text, text default")
        << expand << text << QVariant(QStringLiteral("d")) << QVariant(QStringLiteral("d"));
    QTest::newRow("binary") << binary << QVariant(QByteArray("\x01\x02", 2)) << QVariant(3) << QVariant(3);
    QTest::newRow("multi text") << multiText << text << QVariant(3) << QVariant(3);
    QTest::newRow("64-bit number") << qword << QVariant(qlonglong(1)) << QVariant(3) << QVariant(3);
    QTest::newRow("unknown type") << 99 << text << QVariant(3) << QVariant(3);
    QTest::newRow("number holding text") << dword << text << QVariant(3) << QVariant(3);
    // 2 to the power of 40 does not fit in 32 bits. It counts as unreadable and is not cut down to
    // its low bits, which would give 0.
    QTest::newRow("number too large") << dword << QVariant(qlonglong(1) << 40) << QVariant(3) << QVariant(3);
    // 0xFFFFFFFE is 4294967294, too large for an int but within 32 bits, so its bits are taken as
    // signed: 4294967294 - 4294967296 = -2.
    QTest::newRow("number stored unsigned") << dword << QVariant(qlonglong(0xFFFFFFFE)) << QVariant(3) << QVariant(-2);
    // The bytes are taken with the lowest first, so 2a 00 00 80 is 0x8000002a, which as a signed
    // int is -2147483606. The explicit length keeps the zero bytes in the array.
    QTest::newRow("number as four bytes")
        << dword << QVariant(QByteArray("\x2a\x00\x00\x80", 4)) << QVariant(3) << QVariant(int(0x8000002a));
    // Text held as a blob is still read as text, and the cut at the NUL applies on reading too:
    // the five bytes give "ab".
    QTest::newRow("text stored as bytes") << int(RegistryValueType::String) << QVariant(QByteArray("ab\0c ", 5))
                                          << QVariant(3) << QVariant(QStringLiteral("ab"));
}

void RegistryTest::otherStoredKindsReadAsDefault()
{
    QFETCH(int, type);
    QFETCH(QVariant, data);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, expected);

    Registry registry(storePath());
    QCOMPARE(registry.SetStringValue(LayoutKey, QStringLiteral("Path"), QStringLiteral("plain")),
             RegistryStatus::Success);
    // The temporary RawStore is gone at the end of this statement, so its connection does not
    // linger beside the registry's. The Registry stays open across the change and has to read the
    // new row from the file.
    RawStore(storePath()).retypeOnlyValue(type, data);
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("Path"), fromVariant(defaultValue)), fromVariant(expected));
}

void RegistryTest::trimAtNull_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString();
    // The trailing space stays: this function only cuts at the NUL, and removing spaces is a
    // separate part of writing text.
    QTest::newRow("no NUL") << QStringLiteral("abc ") << QStringLiteral("abc ");
    // Nothing stands before the NUL, so the result is empty. QString compares null and empty as
    // equal, so the row does not say which of the two is returned.
    QTest::newRow("NUL first") << QString::fromUtf16(u"\0abc", 4) << QString();
    QTest::newRow("NUL last") << QString::fromUtf16(u"abc\0", 4) << QStringLiteral("abc");
    QTest::newRow("first of several") << QString::fromUtf16(u"a\0b\0c", 5) << QStringLiteral("a");
}

void RegistryTest::trimAtNull()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Registry::TrimAtNull(text), expected);
}

void RegistryTest::sqliteCodesBecomeStatuses_data()
{
    // An extended SQLite code carries its primary code in the low eight bits: SQLITE_BUSY_RECOVERY
    // is 261, and 261 & 0xFF is 5, SQLITE_BUSY. A mapping that compared whole codes would miss the
    // extended ones.
    QTest::addColumn<int>("code");
    QTest::addColumn<RegistryStatus>("expected");
    // Extended codes, as the store's connections give them, count by their primary code.
    QTest::newRow("ok") << SQLITE_OK << RegistryStatus::Success;
    QTest::newRow("busy") << SQLITE_BUSY << RegistryStatus::Busy;
    QTest::newRow("busy, recovery") << SQLITE_BUSY_RECOVERY << RegistryStatus::Busy;
    QTest::newRow("locked, shared cache") << SQLITE_LOCKED_SHAREDCACHE << RegistryStatus::Busy;
    QTest::newRow("corrupt") << SQLITE_CORRUPT << RegistryStatus::Damaged;
    QTest::newRow("corrupt index") << SQLITE_CORRUPT_INDEX << RegistryStatus::Damaged;
    QTest::newRow("not a database") << SQLITE_NOTADB << RegistryStatus::Damaged;
    // A full disk, a write error and a file that cannot be opened say nothing about the content,
    // so they must not count as Damaged, the status for files that are unsound.
    QTest::newRow("disk full") << SQLITE_FULL << RegistryStatus::Failed;
    QTest::newRow("write error") << SQLITE_IOERR_WRITE << RegistryStatus::Failed;
    QTest::newRow("cannot open") << SQLITE_CANTOPEN << RegistryStatus::Failed;
    // Only a finished call counts as success here; SQLITE_ROW is no error in SQLite, yet it still
    // maps to Failed.
    QTest::newRow("row, where none was looked for") << SQLITE_ROW << RegistryStatus::Failed;
}

void RegistryTest::sqliteCodesBecomeStatuses()
{
    QFETCH(int, code);
    QFETCH(RegistryStatus, expected);
    QCOMPARE(sqliteStatus(code), expected);
}

void RegistryTest::damagedStoreIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("text file") << QByteArray("[Main]\nMainLeft=100\n").repeated(200);
    QByteArray noise(16384, '\0');
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (char& c : noise)
        c = char(random.bounded(256));
    QTest::newRow("random bytes") << noise;

    const QByteArray store = storeBytes();
    // The next rows rely on this size: the overwritten range ends at byte 5119 and has to lie
    // inside the file.
    QVERIFY(store.size() > 8192);
    // The odd 100 bytes make the cut fall inside a page: a file of 20480 bytes is cut at 10340,
    // between 8192 and 12288.
    QTest::newRow("store cut short") << store.left(store.size() / 2 + 100);
    QByteArray scribbled = store;
    // Overwrites bytes 4104 to 5119. The first 4096 bytes, with SQLite's file header, stay intact,
    // so the file still looks like a database and the damage must be found further in.
    for (qsizetype i = 4096 + 8; i < 4096 + 1024; ++i)
        scribbled[i] = char(0xA5);
    QTest::newRow("page overwritten") << scribbled;
    // SQLite opens this file without complaint, so the store has to notice for itself that the
    // tables are not its own.
    QTest::newRow("another program's database") << foreignDatabaseBytes();
    // SQLite takes an empty file for a new database, but here it is set aside like the others, and
    // the copy is then empty too.
    QTest::newRow("empty file") << QByteArray();
}

void RegistryTest::damagedStoreIsSetAside()
{
    QFETCH(QByteArray, content);
    writeStoreFile(content);

    Registry registry(storePath());
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("Value0"), 5), SettingValue(5));
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("Value0"), QStringLiteral("d")),
             SettingValue(QStringLiteral("d")));
    // Checked before the first write, so reading alone must have moved the file. The comparison is
    // byte for byte: the evidence is kept exactly as it was found, without repairs.
    QCOMPARE(TestFiles::readFile(toNativePath(storePath() + QStringLiteral(".damaged"))), content);

    QCOMPARE(registry.SetDwordValue(MainKey, QStringLiteral("MainLeft"), 1500), RegistryStatus::Success);
    // Read through a new Registry, which shows that a working store now stands at the old path and
    // is not taken for damaged in its turn.
    QCOMPARE(Registry(storePath()).GetValue(MainKey, QStringLiteral("MainLeft"), 0), SettingValue(1500));
    QCOMPARE(TestFiles::readFile(toNativePath(storePath() + QStringLiteral(".damaged"))), content);
}

void RegistryTest::earlierDamagedCopyIsKept()
{
    writeStoreFile("first damaged store");
    // The temporary Registry sets the first file aside, makes a new store and is gone by the end
    // of the line, so the next line overwrites a file that this test no longer has open.
    QCOMPARE(Registry(storePath()).SetDwordValue(MainKey, QStringLiteral("Layout"), 1), RegistryStatus::Success);
    TestFiles::writeFile(toNativePath(storePath()), "second damaged store");
    QCOMPARE(Registry(storePath()).GetValue(MainKey, QStringLiteral("Layout"), -1), SettingValue(-1));

    const QByteArray aside = toNativePath(storePath() + QStringLiteral(".damaged"));
    QCOMPARE(TestFiles::readFile(aside), QByteArray("first damaged store"));
    // The first copy keeps the plain ending and the next gets a number, starting at 2. Reusing the
    // name would destroy the older copy.
    QCOMPARE(TestFiles::readFile(aside + ".2"), QByteArray("second damaged store"));
}

void RegistryTest::storeReplacedMeanwhileIsFollowed()
{
    Registry first(storePath());
    QCOMPARE(first.SetDwordValue(MainKey, QStringLiteral("MainTop"), 1), RegistryStatus::Success);
    // Another copy of the program finds the store damaged and sets it aside...
    {
        Registry other(storePath());
        QCOMPARE(other.GetValue(MainKey, QStringLiteral("MainTop"), 0), SettingValue(1));
    }
    // On POSIX systems a rename does not disturb open files, so a connection that first already
    // holds would go on using the renamed file without any error. Registry must therefore notice
    // that the path now leads to another file, or first's later writes would be lost to the
    // others.
    QVERIFY(::rename(toNativePath(storePath()).constData(), toNativePath(storePath() + ".damaged").constData()) == 0);
    Registry other(storePath());
    QCOMPARE(other.SetDwordValue(MainKey, QStringLiteral("MainTop"), 2), RegistryStatus::Success);
    // ...and the first copy's writes go to the new store, not to the old file.
    QCOMPARE(first.SetDwordValue(MainKey, QStringLiteral("MainLeft"), 3), RegistryStatus::Success);
    QCOMPARE(other.GetValue(MainKey, QStringLiteral("MainLeft"), 0), SettingValue(3));
    // The old file holds 1 for this value and the new store 2, so reading 2 proves that first has
    // changed over for reads as well.
    QCOMPARE(first.GetValue(MainKey, QStringLiteral("MainTop"), 0), SettingValue(2));
}

// A folder cannot be opened as a database, which is a failure to open and not damage. Reads fall
// back to the default and writes report Failed.
void RegistryTest::folderInPlaceOfStore()
{
    QVERIFY(QDir().mkpath(storePath()));
    Registry registry(storePath());
    QCOMPARE(registry.GetValue(MainKey, QStringLiteral("MainLeft"), 9), SettingValue(9));
    QCOMPARE(registry.SetDwordValue(MainKey, QStringLiteral("MainLeft"), 1), RegistryStatus::Failed);
    QCOMPARE(registry.SetStringValue(MainKey, QStringLiteral("Name"), QStringLiteral("x")), RegistryStatus::Failed);
    QCOMPARE(registry.DeleteKey(MainKey), RegistryStatus::Failed);
    // Not a damaged store: nothing is moved.
    QVERIFY(QFileInfo(storePath()).isDir());
    QVERIFY(!TestFiles::exists(toNativePath(storePath() + QStringLiteral(".damaged"))));
}

void RegistryTest::fullDiskKeepsOldValues()
{
    // Mounting needs privileges the test run may not have; skipping keeps that from counting as a
    // failure.
    if (::geteuid() != 0)
        QSKIP("Needs root to mount a small tmpfs");
    const QByteArray disk = toNativePath(m_dir->path() + QStringLiteral("/disk"));
    TestFiles::makeFolder(disk);
    if (::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP(qPrintable(QStringLiteral("Cannot mount a tmpfs: ") + QString::fromLocal8Bit(strerror(errno))));
    // Recorded only once the mount has succeeded, and before any check that could end the test,
    // because cleanup unmounts exactly what is named here.
    m_mountPoint = disk;

    const QString path = fromNativePath(disk) + QStringLiteral("/registry.db");
    Registry registry(path);
    // Both values are written while there is still room; they are what must survive the failed
    // write below.
    QCOMPARE(registry.SetStringValue(LayoutKey, QStringLiteral("FromPath"), QStringLiteral("/src")),
             RegistryStatus::Success);
    QCOMPARE(registry.SetDwordValue(LayoutKey, QStringLiteral("SubDir"), 1), RegistryStatus::Success);

    // Fill what is left of the disk.
    const QByteArray filler = disk + "/filler";
    {
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray block(4096, 'f');
        // Writes blocks until the file system takes no more. A short write still returns a
        // positive count, so the loop goes on into the last partial space and ends at 0 or at an
        // error.
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        ::close(fd);
    }
    // 100000 characters need far more room than the store could find inside its own files, so the
    // write must fail part of the way through and be undone.
    QCOMPARE(registry.SetStringValue(LayoutKey, QStringLiteral("FromPath"), QString(100000, QLatin1Char('x'))),
             RegistryStatus::Failed);
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("FromPath"), 0), SettingValue(QStringLiteral("/src")));
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("SubDir"), 0), SettingValue(1));
    QVERIFY(!TestFiles::exists(toNativePath(path + QStringLiteral(".damaged"))));

    QCOMPARE(::unlink(filler.constData()), 0);
    // The same Registry object writes again once there is room, so the failure must not have left
    // it with an open transaction or in a lasting error state.
    QCOMPARE(registry.SetStringValue(LayoutKey, QStringLiteral("FromPath"), QStringLiteral("/new")),
             RegistryStatus::Success);
    QCOMPARE(Registry(path).GetValue(LayoutKey, QStringLiteral("FromPath"), 0), SettingValue(QStringLiteral("/new")));
}

void RegistryTest::busyStoreIsWaitedForOnceInABudget()
{
    Registry registry(storePath());
    QCOMPARE(registry.SetDwordValue(MainKey, QStringLiteral("MainLeft"), 7), RegistryStatus::Success);
    SqliteDatabase other;
    QCOMPARE(other.open(toNativePath(storePath())), SQLITE_OK);
    // Holds the write lock from a second connection until the ROLLBACK, so writes by the registry
    // cannot get through meanwhile.
    QCOMPARE(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);

    // Ten writes share one budget: the first waits it out, the others find it spent.
    QElapsedTimer timer;
    timer.start();
    {
        // The limit is in milliseconds and lasts as long as this object, so it needs a name: an
        // unnamed temporary would end at once. checkWritable meets the lock first and uses up the
        // 300 ms.
        const Registry::Budget budget(registry, 300);
        QCOMPARE(registry.checkWritable(), RegistryStatus::Busy);
        for (int i = 0; i < 10; ++i)
            QCOMPARE(registry.SetDwordValue(MainKey, QStringLiteral("MainLeft"), i), RegistryStatus::Busy);
    }
    // Eleven calls that each waited their own 300 ms would take 3300 ms, so a bound of 1500 tells
    // a shared budget from separate ones and leaves room for a slow machine. The lower bound after
    // it shows that the wait did take place.
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(timer.elapsed() >= 300);

    // Once the other program lets go, the next call gets through.
    QCOMPARE(other.exec("ROLLBACK"), SQLITE_OK);
    QCOMPARE(registry.checkWritable(), RegistryStatus::Success);
    // Still 7, so none of the writes of 0 to 9 that reported Busy was carried out late.
    QCOMPARE(registry.GetValue(MainKey, QStringLiteral("MainLeft"), -1), SettingValue(7));
}

void RegistryTest::transactionIsAllOrNone()
{
    Registry registry(storePath());
    QCOMPARE(registry.SetDwordValue(LayoutKey, QStringLiteral("SubDir"), 1), RegistryStatus::Success);
    {
        Registry::Transaction outer(registry);
        (void)registry.SetDwordValue(LayoutKey, QStringLiteral("SubDir"), 0);
        {
            Registry::Transaction inner(registry);
            (void)registry.SetStringValue(LayoutKey, QStringLiteral("FromPath"), QStringLiteral("/new"));
            // The inner commit reports Success although nothing is final yet: a nested transaction
            // only joins the outer one, whose end decides for both.
            QCOMPARE(inner.commit(), RegistryStatus::Success);
        }
        // Another connection sees none of it before the outermost commit.
        QCOMPARE(Registry(storePath()).GetValue(LayoutKey, QStringLiteral("SubDir"), -1), SettingValue(1));
        // Given up: nothing of it stays.
    }
    // The outer transaction was destroyed without a commit, which undoes its own write and also
    // the one that the inner transaction had committed.
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("SubDir"), -1), SettingValue(1));
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("FromPath"), -1), SettingValue(-1));

    {
        Registry::Transaction transaction(registry);
        (void)registry.SetDwordValue(LayoutKey, QStringLiteral("SubDir"), 0);
        (void)registry.SetStringValue(LayoutKey, QStringLiteral("FromPath"), QStringLiteral("/new"));
        QCOMPARE(transaction.commit(), RegistryStatus::Success);
    }
    Registry other(storePath());
    QCOMPARE(other.GetValue(LayoutKey, QStringLiteral("SubDir"), -1), SettingValue(0));
    QCOMPARE(other.GetValue(LayoutKey, QStringLiteral("FromPath"), -1), SettingValue(QStringLiteral("/new")));

    // A transaction that cannot begin fails every write in it, and the commit.
    SqliteDatabase holder;
    QCOMPARE(holder.open(toNativePath(storePath())), SQLITE_OK);
    QCOMPARE(holder.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    {
        const Registry::Budget budget(registry, 100);
        // A constructor cannot return a status, so a failed start is kept and reported by the
        // writes and by commit. Without that, the writes could go through one by one outside a
        // transaction.
        Registry::Transaction transaction(registry);
        QCOMPARE(registry.SetDwordValue(LayoutKey, QStringLiteral("SubDir"), 1), RegistryStatus::Busy);
        QCOMPARE(transaction.commit(), RegistryStatus::Busy);
    }
    QCOMPARE(holder.exec("ROLLBACK"), SQLITE_OK);
    // 0 comes from the transaction committed above. A 1 would mean that the write refused as Busy
    // had reached the file after all.
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("SubDir"), -1), SettingValue(0));
}

// After detach the object answers without touching the file: reads give the default, and writes,
// deletions and commits give Detached. The last check goes through a new Registry because the
// detached one can no longer show what is stored.
void RegistryTest::detachedStoreIsLeftAlone()
{
    Registry registry(storePath());
    QCOMPARE(registry.SetDwordValue(LayoutKey, QStringLiteral("SubDir"), 1), RegistryStatus::Success);
    registry.detach();
    QCOMPARE(registry.GetValue(LayoutKey, QStringLiteral("SubDir"), -1), SettingValue(-1));
    QCOMPARE(registry.SetDwordValue(LayoutKey, QStringLiteral("SubDir"), 0), RegistryStatus::Detached);
    QCOMPARE(registry.DeleteKey(LayoutKey), RegistryStatus::Detached);
    {
        Registry::Transaction transaction(registry);
        (void)registry.SetDwordValue(LayoutKey, QStringLiteral("SubDir"), 0);
        QCOMPARE(transaction.commit(), RegistryStatus::Detached);
    }
    QCOMPARE(Registry(storePath()).GetValue(LayoutKey, QStringLiteral("SubDir"), -1), SettingValue(1));
}

void RegistryTest::readOnlyStoreIsLeftAsItIs()
{
    const QString key = QStringLiteral("Software\\Grenholt\\Tavlo\\Nightly");
    // No store: the defaults, and no folder or file made.
    {
        Registry readOnly(storePath(), Registry::Mode::ReadOnly);
        // A missing store counts as readable, because the defaults are then the right answer. It
        // differs from a damaged store, for which the same call gives Failed at the end of this
        // test.
        QCOMPARE(readOnly.checkReadable(), RegistryStatus::Success);
        QCOMPARE(readOnly.GetValue(key, QStringLiteral("ToPath"), QStringLiteral("default")).toText(),
                 QStringLiteral("default"));
        QCOMPARE(readOnly.SetStringValue(key, QStringLiteral("ToPath"), QStringLiteral("x")), RegistryStatus::Detached);
        QVERIFY(!QFileInfo::exists(QFileInfo(storePath()).absolutePath()));
    }
    // A store: read, with another program holding it open (its log beside it) and without.
    auto writer = std::make_unique<Registry>(storePath());
    QCOMPARE(writer->SetStringValue(key, QStringLiteral("ToPath"), QStringLiteral("/backup")), RegistryStatus::Success);
    for (bool held : {true, false}) {
        if (!held)
            writer.reset();
        // The listing would show a log or other side file made or removed by the read-only store,
        // and the bytes would show a change in the database file itself. Both are taken after the
        // writer's state has been settled for this pass.
        const QStringList before = QDir(QFileInfo(storePath()).absolutePath()).entryList(QDir::Files);
        const QByteArray bytes = TestFiles::readFile(QFile::encodeName(storePath()));
        {
            Registry readOnly(storePath(), Registry::Mode::ReadOnly);
            QCOMPARE(readOnly.checkReadable(), RegistryStatus::Success);
            QCOMPARE(readOnly.GetValue(key, QStringLiteral("ToPath"), QString()).toText(), QStringLiteral("/backup"));
        }
        QCOMPARE(QDir(QFileInfo(storePath()).absolutePath()).entryList(QDir::Files), before);
        QCOMPARE(TestFiles::readFile(QFile::encodeName(storePath())), bytes);
    }
    // A damaged store is refused, and stays where it is.
    writeStoreFile("not a database at all, but long enough to be looked at as one");
    // The counterpart of damagedStoreIsSetAside: in this mode the file is neither renamed nor
    // replaced, so the only trace of the damage is the Failed status, and damagedAside has no path
    // to give.
    Registry readOnly(storePath(), Registry::Mode::ReadOnly);
    QCOMPARE(readOnly.checkReadable(), RegistryStatus::Failed);
    QVERIFY(readOnly.damagedAside().isEmpty());
    QCOMPARE(QDir(QFileInfo(storePath()).absolutePath()).entryList(QDir::Files), QStringList{"registry.db"});
}

// Runs the slots under a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in a source file and not in a header, so moc's output has to be included after it.
QTEST_GUILESS_MAIN(RegistryTest)
#include "tst_Registry.moc"
