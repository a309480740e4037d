#pragma once

#include <optional>
#include <utility>

// The SQLite result code of a failed call on the store's database.
struct SqliteError {
    int code = 0;
};

// A value, or the SQLite result code of the failure that kept a call from producing it.
template <typename T> class [[nodiscard]] SqliteResult {
public:
    SqliteResult(T value)
        : m_value(std::move(value))
    {}
    SqliteResult(SqliteError error)
        : m_error(error)
    {}

    bool ok() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    // SQLITE_OK (0) when there is a value.
    int code() const { return m_error.code; }

private:
    std::optional<T> m_value;
    SqliteError m_error;
};
