#include "engine/ListingHelper.h"

#include "engine/EngineTuning.h"
#include "platform/Listing.h"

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
        m_thread = std::jthread([this](std::stop_token stop) { work(std::move(stop)); });
    m_changed.notify_all();
}

std::unique_ptr<Listing> ListingHelper::open(size_t index, Status& status)
{
    std::unique_lock lock(m_mutex);
    const std::shared_ptr<Level> level = m_levels.back();
    level->next = index + 1;
    // The walk visits each subfolder once.
    Q_ASSERT(level->states[index] != Level::State::Taken);
    for (;;) {
        switch (level->states[index]) {
        case Level::State::Taken: // not reached: read again rather than give nothing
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
    return m_held < EngineTuning::MaxHeldListings && m_heldEntries < EngineTuning::MaxHeldEntries;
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

void ListingHelper::work(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    std::shared_ptr<Level> level;
    size_t index = 0;
    while (m_changed.wait(lock, stop, [&] { return roomToHold() && nextToRead(level, index); }))
        readAhead(lock, level, index);
}
