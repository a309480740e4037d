#pragma once

#include "FileError.h"
#include "UniqueFd.h"

#include <QByteArray>

// A new file in a given folder that becomes the target only once it is
// complete, so a target is either the old file or the whole new one, never a
// half-written one. Where the file system allows it, the file has no name
// until then (O_TMPFILE): a crash leaves nothing behind, and a new target
// costs no rename. Elsewhere it has a short hidden name and is renamed.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    Status create(const QByteArray& folder);
    int fd() const { return m_fd.get(); }

    // Closes the file and puts it in the place of target, replacing what is there.
    Status replace(const QByteArray& target);

private:
    Status linkUnderNewName(QByteArray& name) const;

    UniqueFd m_fd;
    QByteArray m_folder;
    // The file's name while it has one, else empty.
    QByteArray m_path;
};
