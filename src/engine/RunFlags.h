#pragma once

// Flags shared between the run control and the engine while a run goes on.
struct RunFlags {
    // The running copy is to stop; read once per listed entry.
    bool CancelRequested = false;
    // The run header is still to be logged, before the run's first copied file.
    bool RunHeaderPending = false;
};
