/*
 * Keeps a tree of named keys and their values in two SQLite tables. open() has to succeed before
 * keys or values are touched: it checks that the file is sound and belongs to this program, makes
 * the tables in a new file and prepares the statements that later calls share. Registry turns a
 * path into a key id with findKey or createKey, then passes that id to the calls that read, write
 * or remove. Those calls begin no transaction, so a change of several steps is whole only inside
 * the caller's.
 */
#include "settings/RegistryConnection.h"

#include "settings/KeyPath.h"
#include "settings/SqliteStatus.h"
#include "settings/SqliteTransaction.h"

#include <algorithm>
#include <chrono>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Marks the file as this program's store ("Tvlo"), so another program's
// database is never taken for it.
constexpr int ApplicationId = 0x54766c6f;
constexpr int SchemaVersion = 1;

// UNIQUE (parent, folded) allows one key per folded name under a parent, and its index serves
// findChild. The root has no row: SQLite numbers the rows of an empty table from 1, which leaves 0
// free for RootKey. The data column has no declared type, so integers and text stay as they were
// bound.
const char* const Schema = R"(
CREATE TABLE registry_keys (
    id INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded BLOB NOT NULL,
    UNIQUE (parent, folded)
);
CREATE TABLE registry_values (
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded BLOB NOT NULL,
    type INTEGER NOT NULL,
    data,
    PRIMARY KEY (key, folded)
) WITHOUT ROWID;
)";

// Runs a statement that yields one integer, such as a PRAGMA.
RegistryResult<qint64> queryInteger(sqlite3* db, const char* sql)
{
    SqliteStatement statement;
    int rc = statement.prepare(db, sql);
    if (rc != SQLITE_OK)
        return sqliteStatus(rc);
    rc = statement.step();
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? RegistryStatus::Damaged : sqliteStatus(rc);
    return statement.columnInt64(0);
}

// A statement that finds at most one row: SQLITE_ROW and SQLITE_DONE both succeed.
bool foundOrNot(int rc)
{
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// Waits in short steps while the deadline allows; 0 gives up with SQLITE_BUSY.
int waitWhileBusy(void* data, int)
{
    const auto& deadline = *static_cast<const QDeadlineTimer*>(data);
    const qint64 left = deadline.remainingTime();
    if (left == 0)
        return 0;
    // Sleeps no longer than the time left: with 5000 ms left it sleeps 10, with 3 ms left it
    // sleeps 3, and a deadline that never ends (-1) also sleeps 10.
    std::this_thread::sleep_for(std::chrono::milliseconds(left < 0 ? 10 : std::min<qint64>(left, 10)));
    return 1;
}

} // namespace

RegistryConnection::RegistryConnection(const QDeadlineTimer& deadline)
    : m_deadline(deadline)
{}

RegistryStatus RegistryConnection::open(const QByteArray& path, bool readOnly)
{
    if (const int rc = readOnly ? m_db.openReadOnly(path) : m_db.open(path); rc != SQLITE_OK)
        return sqliteStatus(rc);
    // SQLite is given the address of the caller's deadline, not a copy, so moving the deadline for
    // the next call takes effect without setting the handler again. It is set before the checks
    // below so that they wait for a busy store too.
    sqlite3_busy_handler(m_db.handle(), &waitWhileBusy, const_cast<QDeadlineTimer*>(&m_deadline));

    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return RegistryStatus::Failed;
    m_device = st.st_dev;
    m_inode = st.st_ino;

    if (const RegistryStatus intact = checkIntact(); intact != RegistryStatus::Success)
        return intact;
    // Decided before anything is written, so that another program's database stays as it was.
    const RegistryResult<bool> isNew = checkOwner();
    if (!isNew.ok())
        return isNew.error();
    if (readOnly)
        return isNew.value() ? RegistryStatus::Failed : prepareStatements();
    // WAL: a commit costs one sync, and readers never wait for a writer.
    // FULL: every write is on the disk when its call returns.
    if (const int rc = m_db.exec("PRAGMA journal_mode = WAL"); rc != SQLITE_OK && rc != SQLITE_BUSY)
        return sqliteStatus(rc);
    // Unlike WAL mode, which the file itself remembers, this setting belongs to the connection and
    // has to be made at each open.
    if (const int rc = m_db.exec("PRAGMA synchronous = FULL"); rc != SQLITE_OK)
        return sqliteStatus(rc);
    if (isNew.value()) {
        if (const RegistryStatus made = makeSchema(); made != RegistryStatus::Success)
            return made;
    }
    return prepareStatements();
}

bool RegistryConnection::isAt(const QByteArray& path) const
{
    struct stat st {};
    // A new file put at the same path has another inode while this connection still holds the old
    // one open, so the answer is false and Registry::ensureOpen opens the new file.
    return ::stat(path.constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode;
}

RegistryStatus RegistryConnection::checkIntact()
{
    SqliteStatement check;
    int rc = check.prepare(m_db.handle(), "PRAGMA quick_check");
    if (rc != SQLITE_OK)
        return sqliteStatus(rc);
    rc = check.step();
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? RegistryStatus::Damaged : sqliteStatus(rc);
    // quick_check gives the single row "ok" for a sound file and rows describing problems
    // otherwise, so the first row decides.
    return check.columnBytes(0) == "ok" ? RegistryStatus::Success : RegistryStatus::Damaged;
}

RegistryResult<bool> RegistryConnection::checkOwner()
{
    // With this program's id the file is a ready store (false); with id 0 and an empty schema it
    // is new (true); anything else, such as id 0 with two tables, is Damaged.
    const RegistryResult<qint64> applicationId = queryInteger(m_db.handle(), "PRAGMA application_id");
    if (!applicationId.ok())
        return applicationId.error();
    if (applicationId.value() == ApplicationId)
        return false;
    if (applicationId.value() != 0)
        return RegistryStatus::Damaged;
    // Without an application id the file is new only while it holds no tables.
    const RegistryResult<qint64> tables = queryInteger(m_db.handle(), "SELECT count(*) FROM sqlite_schema");
    if (!tables.ok())
        return tables.error();
    if (tables.value() != 0)
        return RegistryStatus::Damaged;
    return true;
}

RegistryStatus RegistryConnection::makeSchema()
{
    // Another copy of the program may be making the same new store: decide under the write lock.
    SqliteTransaction transaction(m_db);
    if (const RegistryStatus begun = transaction.begin(SqliteTransaction::Kind::Write);
        begun != RegistryStatus::Success)
        return begun;
    const RegistryResult<bool> isNew = checkOwner();
    if (!isNew.ok())
        return isNew.error();
    if (!isNew.value())
        return transaction.commit();
    if (const int rc = m_db.exec(Schema); rc != SQLITE_OK)
        return sqliteStatus(rc);
    const QByteArray pragmas = "PRAGMA application_id = " + QByteArray::number(ApplicationId) +
                               "; PRAGMA user_version = " + QByteArray::number(SchemaVersion);
    if (const int rc = m_db.exec(pragmas.constData()); rc != SQLITE_OK)
        return sqliteStatus(rc);
    return transaction.commit();
}

RegistryStatus RegistryConnection::prepareStatements()
{
    sqlite3* db = m_db.handle();
    const std::pair<SqliteStatement*, const char*> statements[] = {
        {&m_findChild, "SELECT id FROM registry_keys WHERE parent = ?1 AND folded = ?2"},
        {&m_insertKey, "INSERT INTO registry_keys (parent, name, folded) VALUES (?1, ?2, ?3)"},
        {&m_selectValue, "SELECT type, data FROM registry_values WHERE key = ?1 AND folded = ?2"},
        // An existing value keeps the spelling of its name, as the registry does.
        {&m_upsertValue, "INSERT INTO registry_values (key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                         "ON CONFLICT (key, folded) DO UPDATE SET type = excluded.type, data = excluded.data"},
        {&m_firstChild, "SELECT 1 FROM registry_keys WHERE parent = ?1 LIMIT 1"},
        {&m_deleteValues, "DELETE FROM registry_values WHERE key = ?1"},
        {&m_deleteKey, "DELETE FROM registry_keys WHERE id = ?1"},
    };
    for (const auto& [statement, sql] : statements) {
        if (const int rc = statement->prepare(db, sql); rc != SQLITE_OK)
            return sqliteStatus(rc);
    }
    return RegistryStatus::Success;
}

RegistryStatus RegistryConnection::runStep(SqliteStatement& statement)
{
    // The result is kept first, then the statement is reset even after a failure, since a stepped
    // statement takes no new bindings until then.
    const int rc = statement.step();
    statement.reset();
    return rc == SQLITE_DONE ? RegistryStatus::Success : sqliteStatus(rc);
}

RegistryResult<std::optional<qint64>> RegistryConnection::findChild(qint64 parent, const QString& name)
{
    m_findChild.bindInt64(1, parent);
    m_findChild.bindBlob(2, KeyPath::folded(name));
    const int rc = m_findChild.step();
    std::optional<qint64> child;
    if (rc == SQLITE_ROW)
        child = m_findChild.columnInt64(0);
    // The id is read before the reset, which discards the row; the reset comes before the error
    // return so that the shared statement is ready for the next name.
    m_findChild.reset();
    if (!foundOrNot(rc))
        return sqliteStatus(rc);
    return child;
}

RegistryResult<std::optional<qint64>> RegistryConnection::findKey(const QStringList& names)
{
    // An empty list gives the root without a query. For the names A and B, findChild(0, A) might
    // give 4, and findChild(4, B) then gives the result. A missing name ends the walk as a success
    // without an id.
    std::optional<qint64> key = RootKey;
    for (const QString& name : names) {
        const RegistryResult<std::optional<qint64>> child = findChild(*key, name);
        if (!child.ok() || !child.value())
            return child;
        key = child.value();
    }
    return key;
}

RegistryResult<qint64> RegistryConnection::createKey(const QStringList& names)
{
    qint64 key = RootKey;
    for (const QString& name : names) {
        // Levels that exist are reused, so a second call with the same names adds no rows. If a
        // later level fails, the rows already inserted are undone only by the caller's rollback.
        const RegistryResult<std::optional<qint64>> found = findChild(key, name);
        if (!found.ok())
            return found.error();
        std::optional<qint64> child = found.value();
        if (!child) {
            m_insertKey.bindInt64(1, key);
            m_insertKey.bindText(2, name.toUtf8());
            m_insertKey.bindBlob(3, KeyPath::folded(name));
            if (const RegistryStatus inserted = runStep(m_insertKey); inserted != RegistryStatus::Success)
                return inserted;
            // SQLite keeps the last row id per connection, so inserts by other programs do not
            // disturb it. The new key becomes the parent for the next name.
            child = sqlite3_last_insert_rowid(m_db.handle());
        }
        key = *child;
    }
    return key;
}

RegistryResult<std::optional<RegistryConnection::StoredValue>> RegistryConnection::readValue(qint64 key,
                                                                                             const QString& name)
{
    m_selectValue.bindInt64(1, key);
    m_selectValue.bindBlob(2, KeyPath::folded(name));
    const int rc = m_selectValue.step();
    std::optional<StoredValue> value;
    if (rc == SQLITE_ROW) {
        StoredValue found;
        // The type is the kind recorded by the writer, columnType is how SQLite holds the data.
        // They can differ: a Dword may be a four-byte blob, which readDword in Registry.cpp
        // accepts.
        found.type = int(m_selectValue.columnInt64(0));
        found.columnType = m_selectValue.columnType(1);
        if (found.columnType == SQLITE_INTEGER)
            found.integer = m_selectValue.columnInt64(1);
        else
            found.bytes = m_selectValue.columnBytes(1);
        value = found;
    }
    m_selectValue.reset();
    if (!foundOrNot(rc))
        return sqliteStatus(rc);
    return value;
}

void RegistryConnection::bindValueRow(qint64 key, const QString& name, RegistryValueType type)
{
    m_upsertValue.bindInt64(1, key);
    m_upsertValue.bindText(2, name.toUtf8());
    m_upsertValue.bindBlob(3, KeyPath::folded(name));
    m_upsertValue.bindInt64(4, qint64(type));
}

RegistryStatus RegistryConnection::writeInteger(qint64 key, const QString& name, RegistryValueType type, qint64 value)
{
    bindValueRow(key, name, type);
    m_upsertValue.bindInt64(5, value);
    return runStep(m_upsertValue);
}

RegistryStatus RegistryConnection::writeText(qint64 key, const QString& name, RegistryValueType type,
                                             const QString& text)
{
    bindValueRow(key, name, type);
    m_upsertValue.bindText(5, text.toUtf8());
    return runStep(m_upsertValue);
}

RegistryResult<bool> RegistryConnection::hasSubkeys(qint64 key)
{
    m_firstChild.bindInt64(1, key);
    const int rc = m_firstChild.step();
    m_firstChild.reset();
    if (!foundOrNot(rc))
        return sqliteStatus(rc);
    return rc == SQLITE_ROW;
}

RegistryStatus RegistryConnection::removeKey(qint64 key)
{
    // The schema declares no foreign key, so the values have to be deleted here. Left behind, they
    // could turn up under another key: without AUTOINCREMENT, once the highest key, say 7, is
    // removed, the next one inserted gets id 7 again. A key without values is no error, as a
    // DELETE that matches nothing succeeds.
    m_deleteValues.bindInt64(1, key);
    if (const RegistryStatus deleted = runStep(m_deleteValues); deleted != RegistryStatus::Success)
        return deleted;
    m_deleteKey.bindInt64(1, key);
    return runStep(m_deleteKey);
}
