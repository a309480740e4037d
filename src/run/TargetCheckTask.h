#pragma once

#include "engine/TargetCheck.h"

#include <atomic>
#include <stop_token>

// A check of a target on a thread of its own while the event loop goes on,
// so that a window stays drawn and a Cancel or a stop signal is heard however
// large the target is. Used by the window and by the command line alike.
class TargetCheckTask {
public:
    // Checks folder (and with subfolders the folders below it), running the
    // event loop until the check has ended, whole or stopped. The loop also
    // ends when the program quits; the check is stopped then.
    TargetCheck::Result run(const QString& folder, bool subfolders);
    // From the loop's handlers: the check ends at the next file or chunk.
    void stop() { m_stop.request_stop(); }
    // The files looked at so far.
    int filesSeen() const { return m_filesSeen; }

    // After a check that found files but not one hash to check: which copies
    // carry one. Empty otherwise.
    static QString noHashHint(const TargetCheck::Result& result);

private:
    std::stop_source m_stop;
    std::atomic<int> m_filesSeen = 0;
};
