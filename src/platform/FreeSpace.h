#pragma once

#include <QByteArray>

#include <optional>

// The space free to this user on the file system that path is on, or would
// be on once made: that of its nearest existing folder. path: absolute.
struct FreeSpace {
    // The existing folder measured.
    QByteArray folder;
    qint64 bytes = 0;

    // Nothing when no folder along the path can be measured.
    static std::optional<FreeSpace> of(const QByteArray& path);
};
