#pragma once

#include <QByteArray>

struct sqlite3;

// Owns one SQLite connection and closes it when it goes out of scope. Its
// calls give SQLite's own result codes, which RegistryConnection turns into
// statuses (sqliteStatus).
class SqliteDatabase {
public:
    SqliteDatabase() = default;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // Opens or creates the database file; returns an SQLite result code.
    int open(const QByteArray& path);
    // Opens an existing database file for reading only, changing no byte of
    // it and making no file beside it where none is (a journal of another
    // program's that is there is read).
    int openReadOnly(const QByteArray& path);
    void close();
    sqlite3* handle() const { return m_db; }

    // Runs fixed SQL text that takes no parameters.
    int exec(const char* sql);

private:
    int openWith(const QByteArray& name, int flags);

    sqlite3* m_db = nullptr;
};
