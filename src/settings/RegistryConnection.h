#pragma once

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
// their case-folded form. Callers wrap the calls in a transaction.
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
    // SQLITE_CORRUPT or SQLITE_NOTADB when the file is damaged or is not a
    // store of this program (another program's database included).
    int open(const QByteArray& path);
    SqliteDatabase& database() { return m_db; }

    // True while path is still the file this connection opened (another
    // program may have moved it aside or deleted it).
    bool isAt(const QByteArray& path) const;

    int findKey(const QStringList& names, std::optional<qint64>& key);
    // Finds the key, making it and every missing key along the path.
    int createKey(const QStringList& names, qint64& key);
    int readValue(qint64 key, const QString& name, std::optional<StoredValue>& value);
    int writeInteger(qint64 key, const QString& name, RegistryValueType type, qint64 value);
    int writeText(qint64 key, const QString& name, RegistryValueType type, const QString& text);
    int hasSubkeys(qint64 key, bool& result);
    // Removes the key's row and its values; the caller checks for subkeys.
    int removeKey(qint64 key);

private:
    int checkIntact();
    // isNew: an empty file to make the tables in. Fails for another program's database.
    int checkOwner(bool& isNew);
    int makeSchema();
    int prepareStatements();
    int findChild(qint64 parent, const QString& name, std::optional<qint64>& child);
    // Binds all but the data (parameter 5), which the caller binds before running it.
    void bindValueRow(qint64 key, const QString& name, RegistryValueType type);
    int runStep(SqliteStatement& statement);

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
