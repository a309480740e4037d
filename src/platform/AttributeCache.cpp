#include "platform/AttributeCache.h"

#include "platform/FileAttributes.h"
#include "platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <xxhash.h>

namespace {

constexpr char Magic[] = "TavloAC1";
// inode, change time, bits
constexpr qsizetype KeptSize = 8 + 8 + 4;
constexpr qint64 SettledNanoseconds = 1'000'000'000;

qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// File systems that move a file's change time with every change of its extended attributes.
bool keepsChangeTimes(const struct statfs& disk)
{
    switch (disk.f_type) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        // An unlisted file system makes load() return no cache, since an unchanged change time
        // would prove nothing there.
        return false;
    }
}

template <typename T> void append(QByteArray& data, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    data.append(bytes, sizeof(T));
}

template <typename T> T take(const char*& at)
{
    // Reads without needing alignment and without a bounds check: parse() compares the whole size
    // before it takes any entry.
    const T value = qFromLittleEndian<T>(at);
    at += sizeof(T);
    return value;
}

// The file: the header, the count of files, each file's inode, change time
// and bits, all little-endian, then an XXH3-64 of the files' part.
std::vector<AttributeCache::Kept> parse(const QByteArray& data, const QByteArray& header)
{
    // The 16 bytes are the count and the checksum, 8 each, so even a file without entries has
    // them.
    if (data.size() < header.size() + 16 || !data.startsWith(header))
        return {};
    const char* at = data.constData() + header.size();
    const quint64 count = take<quint64>(at);
    // The count is bounded before it is multiplied, so a damaged one cannot overflow the product.
    // Two entries, for example, need exactly 16 + 2 * 20 = 56 bytes after the header.
    if (count > AttributeCache::MostFiles || header.size() + 16 + qsizetype(count) * KeptSize != data.size())
        return {};
    const char* trailer = at + qsizetype(count) * KeptSize;
    if (XXH3_64bits(at, size_t(trailer - at)) != qFromLittleEndian<quint64>(trailer))
        return {};
    std::vector<AttributeCache::Kept> kept(count);
    for (AttributeCache::Kept& file : kept) {
        file.inode = take<quint64>(at);
        file.changed = take<qint64>(at);
        file.bits = take<qint32>(at);
    }
    // Sorted when written; a file that is not is not this program's.
    if (!std::is_sorted(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.inode < b.inode; }))
        return {};
    return kept;
}

struct HashStateFree {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

// Writes the files in pieces, so that a large tree needs no second copy of them in memory.
bool write(QSaveFile& file, const QByteArray& header, const std::deque<AttributeCache::Kept>& kept)
{
    const std::unique_ptr<XXH3_state_t, HashStateFree> hash(XXH3_createState());
    if (!hash || XXH3_64bits_reset(hash.get()) != XXH_OK)
        return false;
    QByteArray piece = header;
    append(piece, quint64(kept.size()));
    if (file.write(piece) != piece.size())
        return false;
    piece.clear();
    // Hashes, writes and empties the piece. The header and the count went out before the first
    // call, so the checksum covers the entries alone, as parse() expects.
    const auto writeFiles = [&] {
        XXH3_64bits_update(hash.get(), piece.constData(), size_t(piece.size()));
        const bool written = file.write(piece) == piece.size();
        piece.clear();
        return written;
    };
    for (const AttributeCache::Kept& one : kept) {
        append(piece, one.inode);
        append(piece, one.changed);
        append(piece, qint32(one.bits));
        // With 20 bytes an entry, a piece goes out after 3277 entries, at 65540 bytes.
        if (piece.size() >= 64 * 1024 && !writeFiles())
            return false;
    }
    if (!writeFiles())
        return false;
    append(piece, quint64(XXH3_64bits_digest(hash.get())));
    return file.write(piece) == piece.size();
}

void removeLongestUnused(const QString& folder)
{
    // QDir::Time puts the newest first, so the files from index MostTrees on are those unused for
    // longest.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.cache")}, QDir::Files, QDir::Time);
    for (qsizetype i = AttributeCache::MostTrees; i < files.size(); ++i)
        QFile::remove(files.at(i).filePath());
}

} // namespace

QString AttributeCache::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Grenholt/Tavlo/Attributes");
}

std::shared_ptr<AttributeCache> AttributeCache::load(const QString& cacheFolder, const QByteArray& folder,
                                                     bool subfolders)
{
    if (cacheFolder.isEmpty())
        return nullptr;
    const UniqueFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct statfs disk {};
    struct stat st {};
    if (!fd.valid() || ::fstatfs(fd.get(), &disk) != 0 || !keepsChangeTimes(disk) || ::fstat(fd.get(), &st) != 0)
        return nullptr;

    QByteArray header(Magic);
    quint64 fsid = 0;
    static_assert(sizeof disk.f_fsid == sizeof fsid);
    std::memcpy(&fsid, &disk.f_fsid, sizeof fsid);
    append(header, fsid);
    append(header, quint64(st.st_ino));
    append(header, quint8(subfolders));
    append(header, quint32(folder.size()));
    header += folder;
    const QString file =
        cacheFolder + '/' + QString::number(XXH3_64bits(header.constData(), size_t(header.size())), 16) + ".cache";

    std::shared_ptr<AttributeCache> cache(new AttributeCache(file, header, st.st_dev));
    if (QFile stored(file); stored.open(QIODevice::ReadOnly))
        cache->m_kept = std::make_shared<const std::vector<Kept>>(parse(stored.readAll(), header));
    return cache;
}

std::shared_ptr<AttributeCache> AttributeCache::lookingOnly() const
{
    std::shared_ptr<AttributeCache> view(new AttributeCache(m_file, m_header, m_device));
    view->m_kept = m_kept;
    view->m_keepsSeen = false;
    return view;
}

AttributeCache::AttributeCache(QString file, QByteArray header, dev_t device)
    : m_file(std::move(file))
    , m_header(std::move(header))
    , m_device(device)
{}

AttributeCache::Seen::Seen()
{
    // Taken before the listing reads anything, as storedAt() measures from here whether a file had
    // settled.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    begun = nanoseconds(now);
}

std::optional<int> AttributeCache::find(quint64 inode, qint64 changed) const
{
    const std::vector<Kept>& kept = *m_kept;
    const auto at = std::lower_bound(kept.begin(), kept.end(), inode,
                                     [](const Kept& file, quint64 wanted) { return file.inode < wanted; });
    if (at == kept.end() || at->inode != inode || at->changed != changed)
        return std::nullopt;
    return at->bits;
}

int AttributeCache::storedAt(int folderFd, const char* name, const QByteArray& path, const struct stat& st,
                             Seen& seen) const
{
    // Inode numbers are unique only within one file system, so an entry on another one mounted
    // inside the tree is read directly and not noted.
    if (st.st_dev != m_device)
        return FileAttributes::storedAt(folderFd, name, path, st);
    const quint64 inode = st.st_ino;
    const qint64 changed = nanoseconds(st.st_ctim);
    if (const auto kept = find(inode, changed)) {
        // Noted again although already kept: save() writes only what this run saw, and the entry
        // would otherwise be lost.
        seen.files.push_back({inode, changed, *kept});
        return *kept;
    }
    const int bits = FileAttributes::storedAt(folderFd, name, path, st);
    // Measured from the listing's start, not from this read, which can only leave out more. With a
    // start at 10.0 s, a file changed at 9.4 s is not noted, one changed at 8.9 s is; the bits are
    // returned in both cases.
    if (changed < seen.begun - SettledNanoseconds)
        seen.files.push_back({inode, changed, bits});
    return bits;
}

void AttributeCache::add(Seen&& seen)
{
    if (!m_keepsSeen)
        return;
    const std::lock_guard lock(m_lock);
    const size_t room = MostFiles - std::min(MostFiles, m_seen.size());
    m_seen.insert(m_seen.end(), seen.files.begin(), seen.files.begin() + qsizetype(std::min(room, seen.files.size())));
}

void AttributeCache::save()
{
    if (!m_keepsSeen)
        return;
    std::deque<Kept> seen;
    {
        const std::lock_guard lock(m_lock);
        seen.swap(m_seen);
    }
    std::sort(seen.begin(), seen.end(), [](const Kept& a, const Kept& b) {
        return a.inode != b.inode ? a.inode < b.inode : a.changed < b.changed;
    });
    seen.erase(std::unique(seen.begin(), seen.end(), [](const Kept& a, const Kept& b) { return a.inode == b.inode; }),
               seen.end());
    if (std::equal(seen.begin(), seen.end(), m_kept->begin(), m_kept->end())) {
        // Used again: not among the longest unused.
        ::utimensat(AT_FDCWD, QFile::encodeName(m_file).constData(), nullptr, 0);
        return;
    }
    const QString folder = QFileInfo(m_file).path();
    QDir().mkpath(folder);
    QSaveFile file(m_file);
    if (file.open(QIODevice::WriteOnly) && write(file, m_header, seen) && file.commit())
        removeLongestUnused(folder);
}
