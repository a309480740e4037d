#pragma once

#include "FileError.h"
#include "UniqueFd.h"

#include <QByteArray>

// A new file with a short hidden name in a given folder, removed again unless
// renamed over its target with replace(). Writers use it so that a target is
// either the old file or the complete new one, never a half-written one.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    Status create(const QByteArray& folder);
    int fd() const { return m_fd.get(); }
    const QByteArray& path() const { return m_path; }

    // Closes the file and renames it over target.
    Status replace(const QByteArray& target);

private:
    UniqueFd m_fd;
    QByteArray m_path;
};
