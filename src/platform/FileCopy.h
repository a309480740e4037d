#pragma once

#include "FileError.h"

#include <QByteArray>

namespace FileCopy {

// Copies a regular file (links followed) to target through a temporary file
// in the target's folder that is renamed over the target at the end, so the
// target is either left as it was or replaced whole. The copy keeps the
// source's permission bits (plus owner write), its times and its stored
// hidden and system bits, and gets the archive bit. A link at target is
// replaced, never written through; a folder at target makes the copy fail.
Status copy(const QByteArray& source, const QByteArray& target);

// True when target is a regular file (links followed) that opens for reading
// without blocking.
bool targetExists(const QByteArray& target);

} // namespace FileCopy
