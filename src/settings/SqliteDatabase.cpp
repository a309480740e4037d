#include "settings/SqliteDatabase.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

SqliteDatabase::~SqliteDatabase()
{
    close();
}

int SqliteDatabase::open(const QByteArray& path)
{
    return openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

int SqliteDatabase::openReadOnly(const QByteArray& path)
{
    // Without a write-ahead log beside it nobody writes the store now: read
    // as immutable, no shared-memory file and no log are made for the read.
    QByteArray uri = "file:" + QUrl::toPercentEncoding(QString::fromLocal8Bit(path), "/");
    if (!QFileInfo::exists(QString::fromLocal8Bit(path + "-wal")))
        uri += "?immutable=1";
    else
        uri += "?mode=ro";
    return openWith(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

int SqliteDatabase::openWith(const QByteArray& name, int flags)
{
    close();
    const int rc = sqlite3_open_v2(name.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open still hands back a handle that must be closed.
        close();
        return rc;
    }
    sqlite3_extended_result_codes(m_db, 1);
    return SQLITE_OK;
}

void SqliteDatabase::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

int SqliteDatabase::exec(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
}
