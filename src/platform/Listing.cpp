#include "Listing.h"

#include "FileAttributes.h"
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool isAscii(const QByteArray& name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Byte keys whose order is the case-insensitive order of the names.
QByteArray sortKey(const QByteArray& name)
{
    return isAscii(name) ? name.toLower() : QString::fromUtf8(name).toCaseFolded().toUtf8();
}

} // namespace

Status Listing::open(const QByteArray& folder)
{
    m_entries.clear();

    UniqueFd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return Status::fromErrno(errno, folder);
    }
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd.get()));
    if (!dir)
        return Status::fromErrno(errno, folder);
    const int dirFd = fd.release();

    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    const qsizetype folderLength = path.size();

    std::vector<std::pair<QByteArray, ListingEntry>> keyed;
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (item == nullptr) {
            if (errno != 0)
                return Status::fromErrno(errno, folder);
            break;
        }
        const QByteArray name(item->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::fstatat(dirFd, item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            // A link counts only when it leads to a regular file.
            if (::fstatat(dirFd, item->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            continue;
        }

        path.truncate(folderLength);
        path += name;
        keyed.emplace_back(sortKey(name),
                           ListingEntry{name, FileAttributes::fromStat(path, st), qint64(st.st_mtim.tv_sec),
                                        quint64(st.st_dev), quint64(st.st_ino), mode_t(st.st_mode & 07777)});
    }

    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second.name < b.second.name;
    });
    m_entries.reserve(keyed.size());
    for (auto& [key, entry] : keyed)
        m_entries.push_back(std::move(entry));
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
