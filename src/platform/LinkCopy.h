#pragma once

#include "platform/FileError.h"
#include "platform/OpenFolder.h"

#include <QByteArray>

#include <ctime>

// Copies a symbolic link as a link: the copy holds the same target text and
// is never followed. It is made under a temporary name in the target's folder,
// given the source link's times and renamed over the target, so the target is
// either left as it was or replaced whole; a link or file at the target is
// replaced, never written through, and a folder there makes the copy fail.
// Links take no permission bits and, on Linux, no user extended attributes,
// so nothing else is copied.
namespace LinkCopy {

struct CopiedLink {
    // The source link's modification time, and its size (the text's length).
    struct timespec modified {};
    qint64 size = 0;
};

// With newOnly the target is known not to exist: an entry that appears there
// meanwhile is kept and the copy fails. With verify the copy's text is read
// back and compared with the source's before it takes the target's place.
Result<CopiedLink> copy(const FileAt& source, const FileAt& target, bool newOnly = false, bool verify = false);

// True when a regular file or a symbolic link is at target (a link is not
// followed): what a copied link would replace.
bool targetExists(const FileAt& target);
// The attributes of what is at target, a link's own when it is one.
Result<int> targetAttributes(const FileAt& target);

} // namespace LinkCopy
