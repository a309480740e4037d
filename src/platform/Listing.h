#pragma once

#include "platform/FileError.h"
#include "platform/NamePattern.h"
#include "platform/OpenFolder.h"

#include <QByteArray>

#include <memory>
#include <sys/types.h>
#include <vector>

struct ListingEntry {
    // What a symbolic link leads to; a link to a FIFO, socket or device counts as leading elsewhere.
    enum class Link : char { None, ToFile, ToFolder, Dangling, Elsewhere };

    QByteArray name;
    int attributes = 0;
    qint64 modifiedSeconds = 0;
    quint64 device = 0;
    quint64 inode = 0;
    // The permission bits.
    mode_t mode = 0;
    qint64 size = 0;
    // A file with further names (hard links, or this entry is a symbolic link
    // to it), through which a copy elsewhere may change its attributes.
    bool shared = false;
    Link link = Link::None;
    // A link's own modification time and size (its target text's length).
    // For a link to a file the fields above are the file's, as it is copied;
    // for any other link they are the link's own, and its attributes those of
    // a link (see linkItself()).
    qint64 linkModifiedSeconds = 0;
    qint64 linkSize = 0;
    // The name equals the one of the entry before it but for letter case: a
    // disk that folds case holds only one of them.
    bool caseTwin = false;
    // The part of a second of the modification time (with modifiedSeconds;
    // for a link itself, of its own time).
    qint32 modifiedNanoseconds = 0;
    qint32 linkModifiedNanoseconds = 0;

    // The entry as the link itself, not what it leads to: the attributes that
    // a link has (FileAttributes::ofLink), its own time and size, and no
    // identity shared with a file.
    ListingEntry linkItself() const;
};

// The entries of one folder, read once, sorted by name without regard to
// letter case (ties by byte order), so every walk is the same. FIFOs,
// sockets and devices never come: opening a FIFO can block. Every symbolic
// link comes, with what it leads to: a link to a file as that file, any
// other as a link alone, never with the folder bit, so that no walk follows
// a link to a folder (which can make it loop).
class Listing {
public:
    // A missing folder lists nothing; a folder that exists but cannot be read
    // fails. cache: the attribute bits kept from earlier walks (none: read them all).
    Status open(const QByteArray& folder, std::shared_ptr<AttributeCache> cache = nullptr);
    // The same for the subfolder name of parent, with parent's cache; a link
    // there is not followed.
    Status open(const OpenFolder& parent, const QByteArray& name);

    // The folder listed, held open for the files in it; its fd is invalid when
    // the folder was missing.
    const SharedFolder& folder() const { return m_folder; }

    // The entries listed.
    size_t size() const { return m_entries.size(); }

    // The entries whose names match pattern, in order. Hidden, system and
    // folder entries come only when their bit is in the mask.
    std::vector<const ListingEntry*> select(const NamePattern& pattern, int attributeMask) const;

    // For an entry of this listing that is a case twin: the first name of
    // its kind ("Photo.jpg" before "photo.jpg"); else empty.
    QByteArray caseTwinOf(const ListingEntry& entry) const;

private:
    Status read(QByteArray path, int fd, std::shared_ptr<AttributeCache> cache);

    SharedFolder m_folder;
    std::vector<ListingEntry> m_entries;
};
