#include "engine/TreeWalk.h"

#include "engine/ListingHelper.h"
#include "platform/FileAttributes.h"
#include "platform/Listing.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// The entries of a listing among which the walk finds its subfolders and
// links to folders: neither hidden nor system ones.
std::vector<const ListingEntry*> walked(const Listing& listing)
{
    return listing.select(NamePattern(QStringLiteral("*.*")), FolderAttribute);
}

// Picks names through walked, as visit does, so both get the same names in the same order for a
// listing.
std::vector<QByteArray> subfoldersOf(const Listing& listing)
{
    std::vector<QByteArray> names;
    for (const ListingEntry* entry : walked(listing)) {
        if (entry->attributes & FolderAttribute)
            names.push_back(entry->name);
    }
    return names;
}

} // namespace

TreeWalk::TreeWalk(Visitor& visitor, bool subfolders, bool readAhead)
    : m_visitor(visitor)
    , m_subfolders(subfolders)
    , m_helper(std::make_unique<ListingHelper>(subfolders && readAhead, subfoldersOf))
{}

TreeWalk::~TreeWalk() = default;

void TreeWalk::walk(std::unique_ptr<Listing> listing, const Status& listed, const QByteArray& source,
                    const QByteArray& target)
{
    m_path.clear();
    visit(std::move(listing), listed, Folder{source, target, {}, 0, {}, {}, false, false, false, {}});
}

void TreeWalk::visit(std::unique_ptr<Listing> listing, const Status& listed, Folder folder)
{
    folder.sourceHeld = listing->folder();
    struct stat st {};
    const bool sourceFound = folder.sourceHeld->fd.valid() && ::fstat(folder.sourceHeld->fd.get(), &st) == 0;
    const std::pair<quint64, quint64> id(st.st_dev, st.st_ino);
    if (sourceFound) {
        if (std::find(m_path.begin(), m_path.end(), id) != m_path.end())
            return;
        m_path.push_back(id);
        folder.sourceMode = st.st_mode;
    }
    struct PathPopper {
        std::vector<std::pair<quint64, quint64>>* path;
        ~PathPopper()
        {
            if (path)
                path->pop_back();
        }
    } popper{sourceFound ? &m_path : nullptr};

    if (!m_visitor.enter(folder, *listing))
        return;
    if (!listed.ok()) {
        m_visitor.unreadable(folder, listed.error());
        return;
    }
    std::vector<QByteArray> subfolders;
    std::vector<QByteArray> caseTwins;
    // Links to folders, each with the number of subfolders before it.
    std::vector<std::pair<size_t, QByteArray>> folderLinks;
    for (const ListingEntry* entry : walked(*listing)) {
        if (entry->attributes & FolderAttribute) {
            subfolders.push_back(entry->name);
            caseTwins.push_back(listing->caseTwinOf(*entry));
        } else if (entry->link == ListingEntry::Link::ToFolder)
            folderLinks.emplace_back(subfolders.size(), entry->name);
    }
    // The helper reads the subfolders while the files here are copied.
    m_helper->enterLevel(folder.sourceHeld, subfolders);
    struct LevelLeaver {
        ListingHelper& helper;
        ~LevelLeaver() { helper.leaveLevel(); }
    } leaver{*m_helper};
    if (!m_visitor.files(folder, *listing) || !m_subfolders)
        return;
    listing.reset();
    visitSubfolders(folder, subfolders, caseTwins, folderLinks);
}

void TreeWalk::visitSubfolders(Folder& folder, const std::vector<QByteArray>& subfolders,
                               const std::vector<QByteArray>& caseTwins,
                               const std::vector<std::pair<size_t, QByteArray>>& folderLinks)
{
    auto folderLink = folderLinks.cbegin();
    const auto linksUpTo = [&](size_t subfolder) {
        for (; folderLink != folderLinks.cend() && folderLink->first <= subfolder; ++folderLink)
            m_visitor.folderLink(folder, folderLink->second);
    };
    for (size_t i = 0; i < subfolders.size(); ++i) {
        linksUpTo(i);
        Status subfolderListed;
        std::unique_ptr<Listing> subfolderListing = m_helper->open(i, subfolderListed);
        visit(std::move(subfolderListing), subfolderListed,
              Folder{folder.source + subfolders[i] + '/',
                     folder.target + subfolders[i] + '/',
                     {},
                     0,
                     folder.targetHeld,
                     {},
                     false,
                     false,
                     false,
                     caseTwins[i],
                     &folder});
    }
    linksUpTo(subfolders.size());
}
