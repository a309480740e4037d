#pragma once

#include <QByteArray>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <vector>

// The stored attribute bits (hidden, system, archive: FileAttributes::storedAt)
// that the walks of one folder tree read, kept between runs, so that a run
// over files it saw before looks at each of them once, with its stat. A file
// whose change time is the one recorded has the same extended attributes and
// modification time: the kernel moves the change time with either, and
// nobody can set it back. So a kept entry is only used for the same inode with
// the same change time, on the tree's own file system, and only where that
// file system is one known to keep change times so (ext4, XFS, Btrfs,
// tmpfs). A file changed less than a second before it was read is not kept:
// a change right after the read, within the same tick of a coarse clock,
// could leave its change time as it was.
class AttributeCache {
public:
    // One file's bits as read, by inode and change time.
    struct Kept {
        quint64 inode = 0;
        qint64 changed = 0; // nanoseconds since the epoch
        int bits = 0;

        bool operator==(const Kept&) const = default;
    };

    // What one listing read, given to add() at its end.
    struct Seen {
        Seen();
        // When the reading began, in nanoseconds since the epoch.
        qint64 begun = 0;
        std::vector<Kept> files;
    };

    // At most this many trees keep their files in the cache folder; the longest unused go.
    static constexpr int MostTrees = 32;
    // A tree beyond this many files keeps the first so many.
    static constexpr size_t MostFiles = 2'000'000;

    // The user's cache folder for these files.
    static QString userFolder();

    // The bits kept in cacheFolder for the walk of folder (a path ending in
    // "/"), with or without its subfolders; nothing when cacheFolder is empty
    // or the folder's file system is not one that keeps change times so.
    static std::shared_ptr<AttributeCache> load(const QString& cacheFolder, const QByteArray& folder, bool subfolders);

    // The stored bits of the entry name of the open folder folderFd (path is
    // its whole path), whose stat is st: the kept ones when it is unchanged
    // since, else read; noted in seen either way, for the next walk.
    int storedAt(int folderFd, const char* name, const QByteArray& path, const struct stat& st, Seen& seen) const;

    // How many files it holds from earlier walks.
    size_t keptFiles() const { return m_kept->size(); }

    // The same kept bits for a walk beside the run's (its first look): what
    // that walk sees is not kept, and it saves nothing.
    std::shared_ptr<AttributeCache> lookingOnly() const;

    // Takes what a listing saw; from any thread.
    void add(Seen&& seen);

    // After a run's walk that went its whole way: what it saw replaces what
    // was kept, when different. A failure only costs the next walk its reads.
    void save();

private:
    AttributeCache(QString file, QByteArray header, dev_t device);

    std::optional<int> find(quint64 inode, qint64 changed) const;

    const QString m_file;
    // What identifies the tree in its file: its file system, folder and walk.
    const QByteArray m_header;
    const dev_t m_device;
    // Read at load, sorted by inode; never changed after, so a walk looking only shares them.
    std::shared_ptr<const std::vector<Kept>> m_kept = std::make_shared<const std::vector<Kept>>();
    // False for a cache looking only (lookingOnly).
    bool m_keepsSeen = true;
    std::mutex m_lock;
    // A deque: a large tree's files, added a folder at a time, are never moved to a larger block.
    std::deque<Kept> m_seen;
};
