/*
 * Reduces SQLite's result codes to the store's statuses.
 */
#include "settings/SqliteStatus.h"

#include <sqlite3.h>

RegistryStatus sqliteStatus(int code)
{
    if (code == SQLITE_OK)
        return RegistryStatus::Success;
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT (517) becomes SQLITE_BUSY (5).
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return RegistryStatus::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return RegistryStatus::Busy;
    default:
        return RegistryStatus::Failed;
    }
}
