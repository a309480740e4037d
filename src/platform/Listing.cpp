#include "platform/Listing.h"

#include "platform/AttributeCache.h"
#include "platform/FileAttributes.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Byte keys whose order is the case-insensitive order of the names. A name
// already in lower case is its own key, shared rather than copied.
QByteArray sortKey(const QByteArray& name)
{
    bool upper = false;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromUtf8(name).toCaseFolded().toUtf8();
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    return upper ? name.toLower() : name;
}

// The attributes of the entry name of the open folder dirFd, whose whole path
// is path and whose stat is st; with cache, the stored ones kept where they are.
int attributesOf(int dirFd, const QByteArray& name, const QByteArray& path, const struct stat& st,
                 const AttributeCache* cache, AttributeCache::Seen* seen)
{
    return FileAttributes::fromStatAlone(path, st) |
           (cache ? cache->storedAt(dirFd, name.constData(), path, st, *seen)
                  : FileAttributes::storedAt(dirFd, name.constData(), path, st));
}

// The entry name of the open folder dirFd with its sort key, unless it is of a
// kind that never comes or has gone since it was listed. path is scratch
// space that starts with the folder's path. An entry that cannot be looked at
// sets error (a folder that can be listed but not searched: none can).
std::optional<std::pair<QByteArray, ListingEntry>> describe(int dirFd, const QByteArray& folderPath,
                                                            const QByteArray& name, QByteArray& path, int& error,
                                                            const AttributeCache* cache = nullptr,
                                                            AttributeCache::Seen* seen = nullptr)
{
    struct stat st {};
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            error = errno;
        return std::nullopt;
    }
    path.truncate(folderPath.size());
    path += name;
    if (S_ISLNK(st.st_mode)) {
        const struct stat own = st;
        ListingEntry::Link link = ListingEntry::Link::Dangling;
        if (::fstatat(dirFd, name.constData(), &st, 0) == 0)
            link = S_ISREG(st.st_mode)   ? ListingEntry::Link::ToFile
                   : S_ISDIR(st.st_mode) ? ListingEntry::Link::ToFolder
                                         : ListingEntry::Link::Elsewhere;
        ListingEntry entry{name,
                           0,
                           qint64(st.st_mtim.tv_sec),
                           quint64(st.st_dev),
                           quint64(st.st_ino),
                           mode_t(st.st_mode & 07777),
                           qint64(st.st_size),
                           true,
                           link,
                           qint64(own.st_mtim.tv_sec),
                           qint64(own.st_size)};
        entry.modifiedNanoseconds = qint32(st.st_mtim.tv_nsec);
        entry.linkModifiedNanoseconds = qint32(own.st_mtim.tv_nsec);
        // Only the file a link leads to is copied in its place; of any other
        // link nothing is read through it.
        if (link == ListingEntry::Link::ToFile)
            entry.attributes = attributesOf(dirFd, name, path, st, cache, seen);
        else
            entry = entry.linkItself();
        return std::pair(sortKey(name), std::move(entry));
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return std::nullopt;
    ListingEntry entry{name,
                       attributesOf(dirFd, name, path, st, cache, seen),
                       qint64(st.st_mtim.tv_sec),
                       quint64(st.st_dev),
                       quint64(st.st_ino),
                       mode_t(st.st_mode & 07777),
                       qint64(st.st_size),
                       S_ISREG(st.st_mode) && st.st_nlink > 1};
    entry.modifiedNanoseconds = qint32(st.st_mtim.tv_nsec);
    return std::pair(sortKey(name), std::move(entry));
}

} // namespace

ListingEntry ListingEntry::linkItself() const
{
    ListingEntry own = *this;
    own.attributes = FileAttributes::ofLink(name);
    own.modifiedSeconds = linkModifiedSeconds;
    own.modifiedNanoseconds = linkModifiedNanoseconds;
    own.size = linkSize;
    own.device = 0;
    own.inode = 0;
    own.mode = 0777;
    own.shared = false;
    return own;
}

Status Listing::open(const QByteArray& folder, std::shared_ptr<AttributeCache> cache)
{
    return read(folder, ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), std::move(cache));
}

Status Listing::open(const OpenFolder& parent, const QByteArray& name)
{
    const int fd = ::openat(parent.at(), parent.fd.valid() ? name.constData() : (parent.path + name).constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP)
        errno = ENOTDIR; // a link now stands where the folder was listed
    return read(parent.path + name, fd, parent.attributeCache);
}

Status Listing::read(QByteArray folder, int openedFd, std::shared_ptr<AttributeCache> cache)
{
    const int openError = errno;
    m_entries.clear();
    if (!folder.endsWith('/'))
        folder += '/';
    auto held = std::make_shared<OpenFolder>(OpenFolder{folder, UniqueFd(openedFd), -1, std::move(cache)});
    m_folder = held;
    if (!held->fd.valid()) {
        if (openError == ENOENT || openError == ENOTDIR)
            return {};
        return Status::fromErrno(openError, folder);
    }
    // The listing reads through its own descriptor; the folder's stays open.
    UniqueFd readFd(::fcntl(held->fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!readFd.valid())
        return Status::fromErrno(errno, folder);
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(readFd.get()));
    if (!dir)
        return Status::fromErrno(errno, folder);
    readFd.release();
    const int dirFd = held->fd.get();

    std::vector<QByteArray> names;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (item == nullptr) {
            if (errno != 0)
                return Status::fromErrno(errno, folder);
            break;
        }
        const QByteArray name(item->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }

    std::vector<std::pair<QByteArray, ListingEntry>> keyed;
    keyed.reserve(names.size());
    QByteArray path = folder;
    AttributeCache* const kept = held->attributeCache.get();
    AttributeCache::Seen seen;
    // A folder not read whole is not read: a walk that took it for all its
    // entries would leave some out in silence, and a mirror would remove their copies.
    int error = 0;
    for (const QByteArray& name : names) {
        if (auto entry = describe(dirFd, folder, name, path, error, kept, &seen))
            keyed.push_back(std::move(*entry));
        if (error != 0)
            return Status::fromErrno(error, folder);
    }
    if (kept)
        kept->add(std::move(seen));

    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second.name < b.second.name;
    });
    m_entries.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size(); ++i) {
        keyed[i].second.caseTwin = i > 0 && keyed[i].first == keyed[i - 1].first;
        m_entries.push_back(std::move(keyed[i].second));
    }
    return {};
}

std::vector<const ListingEntry*> Listing::select(const NamePattern& pattern, int attributeMask) const
{
    const int excluded = (HiddenAttribute | SystemAttribute | FolderAttribute) & ~attributeMask;
    std::vector<const ListingEntry*> selected;
    selected.reserve(m_entries.size());
    for (const ListingEntry& entry : m_entries) {
        if (!(entry.attributes & excluded) && pattern.matches(entry.name))
            selected.push_back(&entry);
    }
    return selected;
}

QByteArray Listing::caseTwinOf(const ListingEntry& entry) const
{
    if (!entry.caseTwin)
        return {};
    // Twins sort next to each other; the first of them has no twin before it.
    auto at = m_entries.begin() + (&entry - m_entries.data());
    while (at != m_entries.begin() && at->caseTwin)
        --at;
    return at->name;
}
