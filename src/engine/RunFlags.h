#pragma once

#include "RunCounts.h"

#include <atomic>

// Flags shared between the run control and the engine while a run goes on.
struct RunFlags {
    // The running copy is to stop; read once per listed entry. Set from the
    // window's thread while the engine runs on its own.
    std::atomic<bool> CancelRequested = false;
    // The run header is still to be logged, before the run's first copied
    // file. Set before the engine starts; only the engine's thread touches it then.
    bool RunHeaderPending = false;
    // Started again by each run; read from any thread while it goes on.
    RunCounts Counts;
};
