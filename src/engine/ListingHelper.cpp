#include "engine/ListingHelper.h"

#include "engine/EngineTuning.h"
#include "platform/Listing.h"

struct ListingHelper::Level {
    enum class State : char { Free, Reading, Read, Taken };

    Level(SharedFolder parent, std::vector<QByteArray> names)
        : parent(std::move(parent))
        , names(std::move(names))
        , states(this->names.size(), State::Free)
        , listings(this->names.size())
        , statuses(this->names.size())
        , below(this->names.size())
    {}

    SharedFolder parent;
    std::vector<QByteArray> names;
    std::vector<State> states;
    std::vector<std::unique_ptr<Listing>> listings;
    std::vector<Status> statuses;
    // Of a subfolder read ahead: the level of its own subfolders, for the walk to enter.
    std::vector<std::shared_ptr<Level>> below;
    // The walk has come to the subfolders before this one.
    size_t next = 0;
    // The walk has left the level, or will never enter it: what is still read there is dropped.
    bool left = false;
};

ListingHelper::ListingHelper(bool readAhead, Subfolders subfolders)
    : m_readAhead(readAhead)
    , m_subfolders(std::move(subfolders))
{}

void ListingHelper::enterLevel(SharedFolder parent, std::vector<QByteArray> names)
{
    const bool readsAhead = m_readAhead && !names.empty();
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<Level> level;
        if (!m_levels.empty() && m_levels.back()->next > 0) {
            // The folder the walk entered last may have been read ahead with its subfolders.
            std::shared_ptr<Level>& readBelow = m_levels.back()->below[m_levels.back()->next - 1];
            if (readBelow && readBelow->parent == parent && readBelow->names == names)
                level = std::move(readBelow);
            else if (readBelow)
                drop(*std::exchange(readBelow, nullptr));
        }
        if (!level)
            level = std::make_shared<Level>(std::move(parent), std::move(names));
        m_levels.push_back(std::move(level));
        wakeHelpers();
    }
    // A walk that meets no subfolder starts no thread.
    if (readsAhead && m_threads.empty())
        startHelper();
}

std::unique_ptr<Listing> ListingHelper::open(size_t index, Status& status)
{
    std::unique_lock lock(m_mutex);
    const std::shared_ptr<Level> level = m_levels.back();
    // What was read below a subfolder the walk did not enter is not needed any more.
    if (level->next > 0 && level->below[level->next - 1])
        drop(*std::exchange(level->below[level->next - 1], nullptr));
    level->next = index + 1;
    // The walk visits each subfolder once.
    Q_ASSERT(level->states[index] != Level::State::Taken);
    // A walk that keeps catching up with the helper only looks: it gets more
    // helpers. One that copies never does, and more would only take its cores.
    if (level->states[index] != Level::State::Read && !m_threads.empty() &&
        m_threads.size() < EngineTuning::ListingHelpers && ++m_caughtUp % EngineTuning::CatchUpsPerHelper == 0)
        startHelper();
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
            wakeHelpers();
            lock.unlock();
            status = level->statuses[index];
            return std::move(level->listings[index]);
        case Level::State::Reading: {
            // Rather than wait for the helper, read a folder that comes later.
            std::shared_ptr<Level> later;
            size_t laterIndex = 0;
            if (roomToHold() && nextToRead(later, laterIndex)) {
                readAhead(lock, later, laterIndex);
            } else {
                m_walkWaits = true;
                m_listed.wait(lock);
                m_walkWaits = false;
            }
            break;
        }
        }
    }
}

void ListingHelper::leaveLevel()
{
    std::lock_guard lock(m_mutex);
    drop(*m_levels.back());
    m_levels.pop_back();
}

void ListingHelper::drop(Level& level)
{
    level.left = true;
    for (size_t i = 0; i < level.states.size(); ++i) {
        if (level.states[i] == Level::State::Read) {
            --m_held;
            m_heldEntries -= level.listings[i]->size();
            level.listings[i].reset();
        }
        if (level.below[i])
            drop(*std::exchange(level.below[i], nullptr));
    }
}

bool ListingHelper::roomToHold() const
{
    return m_held < EngineTuning::MaxHeldListings && m_heldEntries < EngineTuning::MaxHeldEntries;
}

bool ListingHelper::roomToReadAhead()
{
    if (!roomToHold())
        m_filled = true;
    else if (m_held <= EngineTuning::MaxHeldListings / 2 && m_heldEntries <= EngineTuning::MaxHeldEntries / 2)
        m_filled = false;
    return !m_filled;
}

bool ListingHelper::readAheadNext(std::shared_ptr<Level>& level, size_t& index)
{
    return roomToReadAhead() && nextToRead(level, index);
}

void ListingHelper::wakeHelpers()
{
    std::shared_ptr<Level> level;
    size_t index = 0;
    if (m_sleepingHelpers > 0 && readAheadNext(level, index))
        m_work.notify_all();
}

bool ListingHelper::firstFree(const std::shared_ptr<Level>& level, size_t from, std::shared_ptr<Level>& found,
                              size_t& index)
{
    for (size_t i = from; i < level->states.size(); ++i) {
        if (level->states[i] == Level::State::Free) {
            found = level;
            index = i;
            return true;
        }
        if (level->below[i] && firstFree(level->below[i], 0, found, index))
            return true;
    }
    return false;
}

bool ListingHelper::nextToRead(std::shared_ptr<Level>& level, size_t& index) const
{
    for (auto candidate = m_levels.rbegin(); candidate != m_levels.rend(); ++candidate) {
        if (firstFree(*candidate, (*candidate)->next, level, index))
            return true;
    }
    return false;
}

void ListingHelper::readAhead(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Level>& level, size_t index)
{
    level->states[index] = Level::State::Reading;
    lock.unlock();
    auto listing = std::make_unique<Listing>();
    const Status status = listing->open(*level->parent, level->names[index]);
    std::shared_ptr<Level> below;
    if (m_subfolders && status.ok() && listing->folder()->fd.valid()) {
        if (std::vector<QByteArray> names = m_subfolders(*listing); !names.empty())
            below = std::make_shared<Level>(listing->folder(), std::move(names));
    }
    lock.lock();
    if (level->left)
        return; // the level's states no longer count
    level->listings[index] = std::move(listing);
    level->statuses[index] = status;
    level->states[index] = Level::State::Read;
    level->below[index] = std::move(below);
    ++m_held;
    m_heldEntries += level->listings[index]->size();
    if (m_walkWaits)
        m_listed.notify_one();
    // What was read below it is more to read for a helper that found nothing.
    wakeHelpers();
}

void ListingHelper::startHelper()
{
    m_threads.emplace_back([this](std::stop_token stop) { work(std::move(stop)); });
}

void ListingHelper::work(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    std::shared_ptr<Level> level;
    size_t index = 0;
    for (;;) {
        // Counted only while it sleeps: the lock is released there alone.
        ++m_sleepingHelpers;
        const bool goOn = m_work.wait(lock, stop, [&] { return readAheadNext(level, index); });
        --m_sleepingHelpers;
        if (!goOn)
            return;
        readAhead(lock, level, index);
    }
}
