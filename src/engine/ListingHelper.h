#pragma once

#include "platform/FileError.h"
#include "platform/OpenFolder.h"

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class Listing;

// Lists, on a thread of its own, folders that a walk will come to while the
// walk handles others, so a walk over many small files is not held to one
// core by its stat and attribute calls; a walk that keeps waiting for it gets
// more (EngineTuning::ListingHelpers). No two
// threads list the same folder at once: there they contend for the same inode
// blocks (measured: 30-45 % more CPU for 1.2 times the speed, against 15-25 %
// more CPU for 1.6 to 2 times the speed on different folders).
//
// The walk names, level by level, the subfolders it will visit in order. The
// helper reads the first one that nobody has begun, in the order the walk
// will come to them, and holds a bounded number of listings that the walk has
// not come to. Given the walk's rule for which entries of a listing are its
// subfolders, it also reads on below the folders it has read: without that it
// ran out of folders at the end of each subtree, and on a machine where a
// sleeping thread takes a millisecond to run again, it slept half the time.
// Only the walk's thread calls it.
class ListingHelper {
public:
    // The names of the subfolders the walk will visit in a folder so listed.
    using Subfolders = std::function<std::vector<QByteArray>(const Listing&)>;

    // Without readAhead, each subfolder is read when the walk comes to it.
    explicit ListingHelper(bool readAhead = true, Subfolders subfolders = {});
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

    // Starts one more thread that reads ahead.
    void startHelper();
    void work(std::stop_token stop);
    // With m_mutex held.
    bool roomToHold() const;
    // Whether the helpers may read one more. Once they have filled the room,
    // they wait until half of it is free: woken as each listing was taken, a
    // helper slept once a listing, and a fresh copy of the benchmark tree
    // switched threads 1,200-1,650 times (300-500 times so). With m_mutex held.
    bool roomToReadAhead();
    // What a helper reads next, when it may read one: what a sleeping helper
    // waits for, and what wakes it. With m_mutex held.
    bool readAheadNext(std::shared_ptr<Level>& level, size_t& index);
    // Wakes the sleeping helpers when there is something to read: a listing
    // read may give more than one of them work. With m_mutex held.
    void wakeHelpers();
    // The first subfolder that nobody has begun to read, in the walk's order;
    // false when there is none. With m_mutex held.
    bool nextToRead(std::shared_ptr<Level>& level, size_t& index) const;
    // The same in level from index from on, each folder read ahead before its
    // own subfolders, those before the folder's next sibling.
    static bool firstFree(const std::shared_ptr<Level>& level, size_t from, std::shared_ptr<Level>& found,
                          size_t& index);
    // Drops what a level and the levels read below it hold. With m_mutex held.
    void drop(Level& level);
    // Reads that subfolder while m_mutex is released, then stores it.
    void readAhead(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Level>& level, size_t index);

    std::mutex m_mutex;
    // The walk waits for a listing being read, the helpers for something to read.
    std::condition_variable m_listed;
    std::condition_variable_any m_work;
    bool m_walkWaits = false;
    size_t m_sleepingHelpers = 0;
    bool m_filled = false;
    std::vector<std::shared_ptr<Level>> m_levels;
    // Listings read ahead that the walk has not taken, and their entries.
    size_t m_held = 0;
    size_t m_heldEntries = 0;
    // Times the walk came to a folder not read yet.
    size_t m_caughtUp = 0;
    const bool m_readAhead;
    const Subfolders m_subfolders;
    // Last, so they stop before the rest goes.
    std::vector<std::jthread> m_threads;
};
