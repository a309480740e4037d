#pragma once

#include <QByteArray>

struct sqlite3;
struct sqlite3_stmt;

// Owns one prepared statement. Every value reaches SQLite as a bound parameter.
// Its calls give SQLite's own result codes, as SqliteDatabase's do.
class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    int prepare(sqlite3* db, const char* sql);
    bool prepared() const { return m_statement != nullptr; }
    // Makes the statement ready to run again with new parameters.
    void reset();

    // Parameters count from 1, as in SQLite.
    int bindInt64(int index, qint64 value);
    int bindText(int index, const QByteArray& utf8);
    int bindBlob(int index, const QByteArray& bytes);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();

    int columnType(int column) const;
    qint64 columnInt64(int column) const;
    // The column's bytes, embedded NUL characters included.
    QByteArray columnBytes(int column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
};
