/*
 * Brackets work on a connection between begin and commit, with m_open telling the destructor
 * whether a transaction is left to roll back.
 */
#include "settings/SqliteTransaction.h"

#include "settings/SqliteDatabase.h"
#include "settings/SqliteStatus.h"

#include <sqlite3.h>

SqliteTransaction::SqliteTransaction(SqliteDatabase& db)
    : m_db(db)
{}

SqliteTransaction::~SqliteTransaction()
{
    if (m_open)
        m_db.exec("ROLLBACK");
}

RegistryStatus SqliteTransaction::begin(Kind kind)
{
    // Plain BEGIN takes no lock until the database is first accessed.
    const int rc = m_db.exec(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
    m_open = rc == SQLITE_OK;
    return sqliteStatus(rc);
}

RegistryStatus SqliteTransaction::commit()
{
    const int rc = m_db.exec("COMMIT");
    // A failed COMMIT can leave the transaction open; the destructor rolls it back.
    m_open = rc != SQLITE_OK && !sqlite3_get_autocommit(m_db.handle());
    return sqliteStatus(rc);
}
