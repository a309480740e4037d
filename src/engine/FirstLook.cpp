#include "engine/FirstLook.h"

#include "engine/History.h"
#include "engine/RunCounts.h"
#include "platform/AttributeCache.h"
#include "platform/Listing.h"

#include <memory>

FirstLook::FirstLook(const QByteArray& source, const QByteArray& target, const CopyOptions& options,
                     TargetDisk::Kind disk, std::shared_ptr<AttributeCache> cache, RunCounts& counts,
                     std::stop_token runStop)
    : m_target(target)
    , m_rules(options, disk)
    , m_pattern(options.FilePattern)
    , m_counts(counts)
    , m_runStop(std::move(runStop))
{
    m_thread = std::jthread([this, source, cache = std::move(cache), subfolders = options.subfolders()](
                                std::stop_token stop) mutable { look(stop, std::move(cache), source, subfolders); });
}

FirstLook::~FirstLook() = default;

void FirstLook::waitForEnd()
{
    if (m_thread.joinable())
        m_thread.join();
}

void FirstLook::look(const std::stop_token& stop, std::shared_ptr<AttributeCache> cache, const QByteArray& source,
                     bool subfolders)
{
    m_stop = stop;
    m_mounts = SourceMounts(source);
    auto listing = std::make_unique<Listing>();
    const Status listed = listing->open(source, std::move(cache));
    {
        TreeWalk walk(*this, subfolders, /*readAhead*/ true);
        walk.walk(std::move(listing), listed, source, m_target);
    }
    if (!stopped())
        m_counts.wholeFound();
}

bool FirstLook::enter(TreeWalk::Folder& folder, Listing&)
{
    return !stopped() && !History::isHistoryFolder(m_target, folder.target) && !m_mounts.unmounted(folder.source);
}

bool FirstLook::files(TreeWalk::Folder& folder, const Listing& listing)
{
    for (const ListingEntry* entry : listing.select(m_pattern, FileRules::ListedAttributes)) {
        if (stopped())
            return false;
        std::optional<ListingEntry> link;
        switch (m_rules.handlingOf(*entry, folder.target)) {
        case FileRules::Handling::AsFile:
            break;
        case FileRules::Handling::AsLink:
            link = entry->linkItself();
            break;
        case FileRules::Handling::TellDangling:
        case FileRules::Handling::Leave:
            continue;
        }
        const ListingEntry& decided = link ? *link : *entry;
        if (FileRules::passesSource(m_rules.decide(decided, folder.target + decided.name)))
            m_counts.addToWhole(decided.size);
    }
    return true;
}
