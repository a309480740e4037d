#pragma once

#include "platform/FileError.h"
#include "platform/OpenFolder.h"

#include <QByteArray>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class Listing;

// Lists, on a thread of its own, folders that a walk will come to while the
// walk handles others, so a walk over many small files is not held to one
// core by its stat and attribute calls. The two threads never list the same
// folder at once: there they contend for the same inode blocks (measured:
// 30-45 % more CPU for 1.2 times the speed, against 15-25 % more CPU for 1.6
// to 2 times the speed on different folders).
//
// The walk names, level by level, the subfolders it will visit in order. The
// helper reads the first one that nobody has begun, at the deepest level
// first, and holds a bounded number of listings that the walk has not come to.
// Only the walk's thread calls it.
class ListingHelper {
public:
    // Without readAhead, each subfolder is read when the walk comes to it.
    explicit ListingHelper(bool readAhead = true);
    ListingHelper(const ListingHelper&) = delete;
    ListingHelper& operator=(const ListingHelper&) = delete;

    // The walk will visit the subfolders names of parent, in this order,
    // before it goes on at the level above.
    void enterLevel(SharedFolder parent, std::vector<QByteArray> names);
    // The listing of the subfolder at index of the deepest level, which the
    // walk visits now, with its status: the one read ahead, or one read now.
    std::unique_ptr<Listing> open(size_t index, Status& status);
    // The walk is done with the deepest level; what was read ahead there is dropped.
    void leaveLevel();

private:
    struct Level;

    void work(std::stop_token stop);
    // With m_mutex held.
    bool roomToHold() const;
    // The first subfolder that nobody has begun to read, deepest level first;
    // false when there is none. With m_mutex held.
    bool nextToRead(std::shared_ptr<Level>& level, size_t& index) const;
    // Reads that subfolder while m_mutex is released, then stores it.
    void readAhead(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Level>& level, size_t index);

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::vector<std::shared_ptr<Level>> m_levels;
    // Listings read ahead that the walk has not taken, and their entries.
    size_t m_held = 0;
    size_t m_heldEntries = 0;
    const bool m_readAhead;
    // Last, so it stops before the rest goes.
    std::jthread m_thread;
};
