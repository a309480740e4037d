#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>

#include <fcntl.h>
#include <memory>

class AttributeCache;

// A folder held open, so that the files in it are reached by name from the
// folder (the *at() calls) instead of by a whole path the kernel walks again
// for every call, and without the process's current folder. Copies in flight
// share it with the walk, which may have moved on.
struct OpenFolder {
    // The folder's path, ending in "/", for messages and for what needs a path.
    QByteArray path;
    // Invalid when the folder could not be opened: then the whole path serves.
    UniqueFd fd;
    // The permission bits that a file made here loses (the umask), or -1 when
    // not known (a default ACL decides, or nobody looked).
    int newFileMask = -1;
    // For a source folder: the attribute bits kept from earlier walks of its
    // tree, which the listings of its subfolders use too; none elsewhere.
    std::shared_ptr<AttributeCache> attributeCache;

    // A folder reached by its path alone.
    static OpenFolder byPath(const QByteArray& folder)
    {
        return {folder.endsWith('/') ? folder : folder + '/', {}, -1, nullptr};
    }

    int at() const { return fd.valid() ? fd.get() : AT_FDCWD; }
    // The name by which at() reaches path, a file in this folder.
    const char* nameOf(const QByteArray& filePath) const
    {
        return fd.valid() ? filePath.constData() + path.size() : filePath.constData();
    }
};
using SharedFolder = std::shared_ptr<const OpenFolder>;

// A file as an open folder and its path in it.
struct FileAt {
    const OpenFolder& folder;
    const QByteArray& path;

    int at() const { return folder.at(); }
    const char* name() const { return folder.nameOf(path); }
};
