#include "ListingHelper.h"

#include "Listing.h"

namespace {

// Listings read ahead and not yet taken, each with its folder held open. The
// helper reads the siblings of folders above while the walk is deep in a
// subtree, so it needs room for some (with 8 a repeat run took a third longer
// than with 32: measured); the bound on their entries keeps memory flat.
constexpr size_t MaxHeld = 32;
constexpr size_t MaxHeldEntries = 65536;

} // namespace

struct ListingHelper::Level {
    enum class State : char { Free, Reading, Read, Taken };

    SharedFolder parent;
    std::vector<QByteArray> names;
    std::vector<State> states;
    std::vector<std::unique_ptr<Listing>> listings;
    std::vector<Status> statuses;
    // The walk has come to the subfolders before this one.
    size_t next = 0;
    // The walk has left the level: what is still read there is dropped.
    bool left = false;
};

ListingHelper::ListingHelper(bool readAhead)
    : m_readAhead(readAhead)
{}

ListingHelper::~ListingHelper()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void ListingHelper::enterLevel(SharedFolder parent, std::vector<QByteArray> names)
{
    const bool readsAhead = m_readAhead && !names.empty();
    auto level = std::make_shared<Level>();
    level->parent = std::move(parent);
    level->states.assign(names.size(), Level::State::Free);
    level->listings.resize(names.size());
    level->statuses.resize(names.size());
    level->names = std::move(names);
    {
        std::lock_guard lock(m_mutex);
        m_levels.push_back(std::move(level));
    }
    // A walk that meets no subfolder starts no thread.
    if (readsAhead && !m_thread.joinable())
        m_thread = std::thread([this] { work(); });
    m_changed.notify_all();
}

std::unique_ptr<Listing> ListingHelper::open(size_t index, Status& status)
{
    std::unique_lock lock(m_mutex);
    const std::shared_ptr<Level> level = m_levels.back();
    level->next = index + 1;
    for (;;) {
        switch (level->states[index]) {
        case Level::State::Free: {
            level->states[index] = Level::State::Taken;
            lock.unlock();
            auto listing = std::make_unique<Listing>();
            status = listing->open(*level->parent, level->names[index]);
            return listing;
        }
        case Level::State::Read:
            level->states[index] = Level::State::Taken;
            --m_held;
            m_heldEntries -= level->listings[index]->size();
            lock.unlock();
            m_changed.notify_all();
            status = level->statuses[index];
            return std::move(level->listings[index]);
        case Level::State::Reading: {
            // Rather than wait for the helper, read a folder that comes later.
            std::shared_ptr<Level> later;
            size_t laterIndex = 0;
            if (roomToHold() && nextToRead(later, laterIndex))
                readAhead(lock, later, laterIndex);
            else
                m_changed.wait(lock);
            break;
        }
        case Level::State::Taken:
            return nullptr; // not reached: the walk visits each subfolder once
        }
    }
}

void ListingHelper::leaveLevel()
{
    std::lock_guard lock(m_mutex);
    Level& level = *m_levels.back();
    level.left = true;
    for (size_t i = 0; i < level.states.size(); ++i) {
        if (level.states[i] == Level::State::Read) {
            --m_held;
            m_heldEntries -= level.listings[i]->size();
            level.listings[i].reset();
        }
    }
    m_levels.pop_back();
}

bool ListingHelper::roomToHold() const
{
    return m_held < MaxHeld && m_heldEntries < MaxHeldEntries;
}

bool ListingHelper::nextToRead(std::shared_ptr<Level>& level, size_t& index) const
{
    for (auto candidate = m_levels.rbegin(); candidate != m_levels.rend(); ++candidate) {
        const Level& at = **candidate;
        for (size_t i = at.next; i < at.states.size(); ++i) {
            if (at.states[i] == Level::State::Free) {
                level = *candidate;
                index = i;
                return true;
            }
        }
    }
    return false;
}

void ListingHelper::readAhead(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Level>& level, size_t index)
{
    level->states[index] = Level::State::Reading;
    lock.unlock();
    auto listing = std::make_unique<Listing>();
    const Status status = listing->open(*level->parent, level->names[index]);
    lock.lock();
    if (level->left)
        return; // the level's states no longer count
    level->listings[index] = std::move(listing);
    level->statuses[index] = status;
    level->states[index] = Level::State::Read;
    ++m_held;
    m_heldEntries += level->listings[index]->size();
    m_changed.notify_all();
}

void ListingHelper::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::shared_ptr<Level> level;
        size_t index = 0;
        m_changed.wait(lock, [&] { return m_stopping || (roomToHold() && nextToRead(level, index)); });
        if (m_stopping)
            return;
        readAhead(lock, level, index);
    }
}
