#pragma once

#include "settings/RegistryStatus.h"

class SqliteDatabase;

// One transaction; rolled back unless committed.
class SqliteTransaction {
public:
    enum class Kind { Read, Write };

    explicit SqliteTransaction(SqliteDatabase& db);
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    ~SqliteTransaction();

    // A write transaction takes the write lock at once, so two writers wait
    // for each other in the busy handler instead of failing on the upgrade.
    [[nodiscard]] RegistryStatus begin(Kind kind);
    [[nodiscard]] RegistryStatus commit();

private:
    SqliteDatabase& m_db;
    bool m_open = false;
};
