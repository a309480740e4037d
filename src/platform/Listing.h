#pragma once

#include "FileError.h"
#include "NamePattern.h"

#include <QByteArray>

#include <vector>

struct ListingEntry {
    QByteArray name;
    int attributes = 0;
    qint64 modifiedSeconds = 0;
    quint64 device = 0;
    quint64 inode = 0;
};

// The entries of one folder that match a pattern, sorted by name without
// regard to letter case (ties by byte order), so every walk is the same.
// Hidden, system and folder entries come only when their bit is in the mask.
// FIFOs, sockets, devices, broken links and links to folders never come:
// opening a FIFO can block and a link to a folder can make a walk loop.
class Listing {
public:
    // A missing folder lists nothing; a folder that exists but cannot be read fails.
    Status open(const QByteArray& folder, const NamePattern& pattern, int attributeMask);
    // The next entry, or nullptr at the end.
    const ListingEntry* next();

private:
    std::vector<ListingEntry> m_entries;
    size_t m_next = 0;
};
