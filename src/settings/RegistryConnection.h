#pragma once

#include "settings/RegistryStatus.h"
#include "settings/RegistryValueType.h"
#include "settings/SqliteDatabase.h"
#include "settings/SqliteStatement.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

// One open settings database with its prepared statements. Keys form a tree
// of rows; key 0 is the root. Names are kept as first written and found by
// their case-folded form. Callers wrap the calls in a transaction. Each call
// gives a status (see sqliteStatus), alone or with its value.
class RegistryConnection {
public:
    // A stored value as found, before any reading rules are applied.
    struct StoredValue {
        int type = 0;
        int columnType = 0;
        qint64 integer = 0;
        QByteArray bytes;
    };

    static constexpr qint64 RootKey = 0;

    // A busy store is waited for until deadline, which the caller moves for each call.
    explicit RegistryConnection(const QDeadlineTimer& deadline);

    // Opens the store at path and makes its tables when the file is new.
    // Damaged when the file is damaged or is not a store of this program
    // (another program's database included). With readOnly nothing is written
    // (see SqliteDatabase::openReadOnly), and a file without the tables fails.
    [[nodiscard]] RegistryStatus open(const QByteArray& path, bool readOnly = false);
    SqliteDatabase& database() { return m_db; }

    // True while path is still the file this connection opened (another
    // program may have moved it aside or deleted it).
    bool isAt(const QByteArray& path) const;

    // The key's id; none when a key along the path is missing.
    RegistryResult<std::optional<qint64>> findKey(const QStringList& names);
    // Finds the key, making it and every missing key along the path.
    RegistryResult<qint64> createKey(const QStringList& names);
    // The value as stored; none when the key holds no value of that name.
    RegistryResult<std::optional<StoredValue>> readValue(qint64 key, const QString& name);
    [[nodiscard]] RegistryStatus writeInteger(qint64 key, const QString& name, RegistryValueType type, qint64 value);
    [[nodiscard]] RegistryStatus writeText(qint64 key, const QString& name, RegistryValueType type,
                                           const QString& text);
    RegistryResult<bool> hasSubkeys(qint64 key);
    // Removes the key's row and its values; the caller checks for subkeys.
    [[nodiscard]] RegistryStatus removeKey(qint64 key);

private:
    [[nodiscard]] RegistryStatus checkIntact();
    // True for an empty file to make the tables in; Damaged for another program's database.
    RegistryResult<bool> checkOwner();
    [[nodiscard]] RegistryStatus makeSchema();
    [[nodiscard]] RegistryStatus prepareStatements();
    RegistryResult<std::optional<qint64>> findChild(qint64 parent, const QString& name);
    // Binds all but the data (parameter 5), which the caller binds before running it.
    void bindValueRow(qint64 key, const QString& name, RegistryValueType type);
    // Runs a statement that yields no row, and makes it ready to run again.
    [[nodiscard]] RegistryStatus runStep(SqliteStatement& statement);

    SqliteDatabase m_db;
    // Declared after m_db: statements are finalised before the connection closes.
    SqliteStatement m_findChild;
    SqliteStatement m_insertKey;
    SqliteStatement m_selectValue;
    SqliteStatement m_upsertValue;
    SqliteStatement m_firstChild;
    SqliteStatement m_deleteValues;
    SqliteStatement m_deleteKey;
    const QDeadlineTimer& m_deadline;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
