#pragma once

#include "platform/FileError.h"
#include "platform/OpenFolder.h"

#include <QByteArray>

#include <ctime>
#include <map>

// The hashes of verified copies (/V) on a disk that keeps no extended
// attributes (FAT, exFAT, some shares), in two files at the top of the
// target folder: SumFileName in the form `xxh128sum -c` reads ("HASH  PATH"
// lines, the path relative to that folder), so that a standard tool checks
// the copies on any machine; and TimesFileName, which adds the size and
// modification time each hash belongs to, so that tavlo --check can tell a
// file changed since it was copied from one that rotted.
class VerifiedSums {
public:
    static constexpr char SumFileName[] = "tavlo.xxh128";
    static constexpr char TimesFileName[] = "tavlo.xxh128.times";

    struct Record {
        // XXH3-128 in its canonical (big-endian) bytes.
        QByteArray canonicalHash;
        qint64 size = 0;
        struct timespec modified {};
    };

    // The records kept in folder (held open); none when it keeps none or they cannot be read.
    static VerifiedSums read(const OpenFolder& folder);
    // True when name, in the top target folder, is one of the two files.
    static bool isOwnFile(const QByteArray& name);

    // path: relative to the top target folder.
    void set(const QByteArray& path, const Record& record);
    void remove(const QByteArray& path);
    // The record of path and, for a folder, of every file under it.
    void removeUnder(const QByteArray& path, bool isFolder);
    const Record* find(const QByteArray& path) const;
    bool empty() const { return m_records.empty(); }
    // True once set() or remove() changed what was read.
    bool changed() const { return m_changed; }

    // Writes both files into folder, each to a temporary file renamed over
    // the old one, the times first: --check reads only those. Records of
    // files no longer in folder are left out; with none left, both files go.
    Status write(const OpenFolder& folder) const;
    // Records of names with a line break, whose lines in SumFileName
    // xxh128sum cannot read: tavlo --check alone checks those files.
    int withLineBreaks() const;
    static bool withLineBreak(const QByteArray& path);

private:
    std::map<QByteArray, Record> m_records;
    bool m_changed = false;
};
