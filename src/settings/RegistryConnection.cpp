#include "settings/RegistryConnection.h"

#include "settings/KeyPath.h"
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
SqliteResult<qint64> queryInteger(sqlite3* db, const char* sql)
{
    SqliteStatement statement;
    int rc = statement.prepare(db, sql);
    if (rc != SQLITE_OK)
        return SqliteError{rc};
    rc = statement.step();
    if (rc != SQLITE_ROW)
        return SqliteError{rc == SQLITE_DONE ? SQLITE_CORRUPT : rc};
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
    std::this_thread::sleep_for(std::chrono::milliseconds(left < 0 ? 10 : std::min<qint64>(left, 10)));
    return 1;
}

} // namespace

RegistryConnection::RegistryConnection(const QDeadlineTimer& deadline)
    : m_deadline(deadline)
{}

int RegistryConnection::open(const QByteArray& path, bool readOnly)
{
    int rc = readOnly ? m_db.openReadOnly(path) : m_db.open(path);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_busy_handler(m_db.handle(), &waitWhileBusy, const_cast<QDeadlineTimer*>(&m_deadline));

    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return SQLITE_CANTOPEN;
    m_device = st.st_dev;
    m_inode = st.st_ino;

    if ((rc = checkIntact()) != SQLITE_OK)
        return rc;
    // Decided before anything is written, so that another program's database stays as it was.
    const SqliteResult<bool> isNew = checkOwner();
    if (!isNew.ok())
        return isNew.code();
    if (readOnly)
        return isNew.value() ? SQLITE_CANTOPEN : prepareStatements();
    // WAL: a commit costs one sync, and readers never wait for a writer.
    // FULL: every write is on the disk when its call returns.
    if ((rc = m_db.exec("PRAGMA journal_mode = WAL")) != SQLITE_OK && rc != SQLITE_BUSY)
        return rc;
    if ((rc = m_db.exec("PRAGMA synchronous = FULL")) != SQLITE_OK)
        return rc;
    if (isNew.value() && (rc = makeSchema()) != SQLITE_OK)
        return rc;
    return prepareStatements();
}

bool RegistryConnection::isAt(const QByteArray& path) const
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode;
}

int RegistryConnection::checkIntact()
{
    SqliteStatement check;
    int rc = check.prepare(m_db.handle(), "PRAGMA quick_check");
    if (rc != SQLITE_OK)
        return rc;
    rc = check.step();
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    return check.columnBytes(0) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

SqliteResult<bool> RegistryConnection::checkOwner()
{
    const SqliteResult<qint64> applicationId = queryInteger(m_db.handle(), "PRAGMA application_id");
    if (!applicationId.ok())
        return SqliteError{applicationId.code()};
    if (applicationId.value() == ApplicationId)
        return false;
    if (applicationId.value() != 0)
        return SqliteError{SQLITE_NOTADB};
    // Without an application id the file is new only while it holds no tables.
    const SqliteResult<qint64> tables = queryInteger(m_db.handle(), "SELECT count(*) FROM sqlite_schema");
    if (!tables.ok())
        return SqliteError{tables.code()};
    if (tables.value() != 0)
        return SqliteError{SQLITE_NOTADB};
    return true;
}

int RegistryConnection::makeSchema()
{
    // Another copy of the program may be making the same new store: decide under the write lock.
    SqliteTransaction transaction(m_db);
    int rc = transaction.begin(SqliteTransaction::Kind::Write);
    if (rc != SQLITE_OK)
        return rc;
    const SqliteResult<bool> isNew = checkOwner();
    if (!isNew.ok())
        return isNew.code();
    if (!isNew.value())
        return transaction.commit();
    if ((rc = m_db.exec(Schema)) != SQLITE_OK)
        return rc;
    const QByteArray pragmas = "PRAGMA application_id = " + QByteArray::number(ApplicationId) +
                               "; PRAGMA user_version = " + QByteArray::number(SchemaVersion);
    if ((rc = m_db.exec(pragmas.constData())) != SQLITE_OK)
        return rc;
    return transaction.commit();
}

int RegistryConnection::prepareStatements()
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
            return rc;
    }
    return SQLITE_OK;
}

int RegistryConnection::runStep(SqliteStatement& statement)
{
    const int rc = statement.step();
    statement.reset();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

SqliteResult<std::optional<qint64>> RegistryConnection::findChild(qint64 parent, const QString& name)
{
    m_findChild.bindInt64(1, parent);
    m_findChild.bindBlob(2, KeyPath::folded(name));
    const int rc = m_findChild.step();
    std::optional<qint64> child;
    if (rc == SQLITE_ROW)
        child = m_findChild.columnInt64(0);
    m_findChild.reset();
    if (!foundOrNot(rc))
        return SqliteError{rc};
    return child;
}

SqliteResult<std::optional<qint64>> RegistryConnection::findKey(const QStringList& names)
{
    std::optional<qint64> key = RootKey;
    for (const QString& name : names) {
        const SqliteResult<std::optional<qint64>> child = findChild(*key, name);
        if (!child.ok() || !child.value())
            return child;
        key = child.value();
    }
    return key;
}

SqliteResult<qint64> RegistryConnection::createKey(const QStringList& names)
{
    qint64 key = RootKey;
    for (const QString& name : names) {
        const SqliteResult<std::optional<qint64>> found = findChild(key, name);
        if (!found.ok())
            return SqliteError{found.code()};
        std::optional<qint64> child = found.value();
        if (!child) {
            m_insertKey.bindInt64(1, key);
            m_insertKey.bindText(2, name.toUtf8());
            m_insertKey.bindBlob(3, KeyPath::folded(name));
            if (const int rc = runStep(m_insertKey); rc != SQLITE_OK)
                return SqliteError{rc};
            child = sqlite3_last_insert_rowid(m_db.handle());
        }
        key = *child;
    }
    return key;
}

SqliteResult<std::optional<RegistryConnection::StoredValue>> RegistryConnection::readValue(qint64 key,
                                                                                           const QString& name)
{
    m_selectValue.bindInt64(1, key);
    m_selectValue.bindBlob(2, KeyPath::folded(name));
    const int rc = m_selectValue.step();
    std::optional<StoredValue> value;
    if (rc == SQLITE_ROW) {
        StoredValue found;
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
        return SqliteError{rc};
    return value;
}

void RegistryConnection::bindValueRow(qint64 key, const QString& name, RegistryValueType type)
{
    m_upsertValue.bindInt64(1, key);
    m_upsertValue.bindText(2, name.toUtf8());
    m_upsertValue.bindBlob(3, KeyPath::folded(name));
    m_upsertValue.bindInt64(4, qint64(type));
}

int RegistryConnection::writeInteger(qint64 key, const QString& name, RegistryValueType type, qint64 value)
{
    bindValueRow(key, name, type);
    m_upsertValue.bindInt64(5, value);
    return runStep(m_upsertValue);
}

int RegistryConnection::writeText(qint64 key, const QString& name, RegistryValueType type, const QString& text)
{
    bindValueRow(key, name, type);
    m_upsertValue.bindText(5, text.toUtf8());
    return runStep(m_upsertValue);
}

SqliteResult<bool> RegistryConnection::hasSubkeys(qint64 key)
{
    m_firstChild.bindInt64(1, key);
    const int rc = m_firstChild.step();
    m_firstChild.reset();
    if (!foundOrNot(rc))
        return SqliteError{rc};
    return rc == SQLITE_ROW;
}

int RegistryConnection::removeKey(qint64 key)
{
    m_deleteValues.bindInt64(1, key);
    if (const int rc = runStep(m_deleteValues); rc != SQLITE_OK)
        return rc;
    m_deleteKey.bindInt64(1, key);
    return runStep(m_deleteKey);
}
