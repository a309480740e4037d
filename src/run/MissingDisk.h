#pragma once

#include <QString>

#include <optional>

// A To folder whose parent is missing too is most likely on a disk that is
// not mounted tonight: made anyway, the copy would fill the system disk.
namespace MissingDisk {

// The warning for toPath (a full path), or nothing when the folder or its
// parent is there.
std::optional<QString> problem(const QString& toPath);

} // namespace MissingDisk
