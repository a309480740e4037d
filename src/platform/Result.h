#pragma once

#include <optional>
#include <utility>

struct FileError;

// A value, or the error that kept an operation from producing it. Error is the
// layer's own: a FileError below the store, a RegistryStatus in it; with a
// value, error() gives a default-made Error (for a status, its success).
template <typename T, typename Error = FileError> class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::move(value))
    {}
    Result(Error error)
        : m_error(std::move(error))
    {}

    bool ok() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    // Moves the value out, for values that cannot be copied.
    T take() { return std::move(*m_value); }
    const Error& error() const { return m_error; }

private:
    std::optional<T> m_value;
    Error m_error{};
};
