#pragma once

#include "platform/OpenFolder.h"
#include "platform/UniqueFd.h"

#include <QByteArray>

#include <optional>

// One run at a time into a target folder, whoever runs it and from whichever
// home: a lock on a file in the top target folder, which every user may open,
// taken with flock so that it works on the disks users copy to (FUSE drivers
// lock it in the kernel, network shares on the server) and dies with its
// process, however it ends. Released, the file goes with it.
class TargetLock {
public:
    static inline const QByteArray FileName = QByteArrayLiteral(".tavlo-run.lock");

    enum class State { Taken, Busy, Unavailable };
    // Tries to take the lock of the folder held open; Unavailable when no
    // lock file can be made there (a read-only disk: no run writes there
    // either), so the caller goes on without one.
    static TargetLock take(const OpenFolder& folder);

    TargetLock() = default;
    TargetLock(TargetLock&& other) noexcept;
    TargetLock& operator=(TargetLock&& other) noexcept;
    ~TargetLock();

    State state() const { return m_state; }

private:
    void release();

    State m_state = State::Unavailable;
    UniqueFd m_file;
    // Where the file is removed from when the lock is let go.
    UniqueFd m_folder;
};
