#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

// Error numbers callers test. FileNotFound and PathNotFound (the log store
// tells a missing file from a missing folder) and UserInterrupt (a copy stopped
// on request, which is no failure) are relied on; BadFileName and
// PermissionDenied set two common causes apart, and PathFileAccess stands for
// every other failure. The number is never shown: the message says the cause.
namespace FileErrorNumber {
constexpr int UserInterrupt = 18;
constexpr int BadFileName = 52;
constexpr int FileNotFound = 53;
constexpr int PermissionDenied = 70;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
// A whole copy that did not take its target's place, as the target could not
// be moved aside first (SingleFileCopy's keepOld): nothing was replaced.
constexpr int OldTargetNotKept = 1001;
} // namespace FileErrorNumber

struct FileError {
    int number = 0;
    QString message;

    // Maps an errno value of an operation on path to a number and a message.
    // ENOENT becomes FileNotFound when the path's folder exists, else PathNotFound.
    static FileError fromErrno(int errorCode, const QByteArray& path);
};

// Success, or the error of a failed operation.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(FileError error)
        : m_error(std::move(error))
    {}

    bool ok() const { return !m_error.has_value(); }
    const FileError& error() const { return *m_error; }

    static Status fromErrno(int errorCode, const QByteArray& path) { return FileError::fromErrno(errorCode, path); }

private:
    std::optional<FileError> m_error;
};
