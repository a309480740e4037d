#pragma once

#include "platform/CpuTimes.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

// How many copy workers the machine bears now, from its processors' times:
// one more while processors are idle and a virtual machine's host takes
// (almost) none of their time, and back to one for the rest of the run once
// the host takes much of it: then the host runs fewer processors than the
// workers keep busy, and they wait for each other's cores.
class SpareCores {
public:
    using Clock = std::chrono::steady_clock;
    using Reader = std::function<std::optional<CpuTimes>()>;

    // mostWorkers: by default EngineTuning::CopyWorkers, and never more than
    // the processors this process may run on less the walk's own.
    explicit SpareCores(Reader read = &CpuTimes::now, size_t mostWorkers = defaultMostWorkers());
    // Always workers, from the start (for tests).
    static SpareCores always(size_t workers);

    size_t mostWorkers() const { return m_mostWorkers; }
    // The workers a run starts with.
    size_t firstWorkers() const { return m_always.value_or(1); }
    // What the workers should come to while the walk finds no room for a
    // copy: workers, one more, or one. Reads the times at most every
    // EngineTuning::WorkerLookInterval; between reads the count stays.
    size_t workersFor(size_t workers, Clock::time_point now = Clock::now());

private:
    struct Look {
        Clock::time_point when;
        CpuTimes times;
    };
    static size_t defaultMostWorkers();

    Reader m_read;
    size_t m_mostWorkers;
    std::optional<size_t> m_always;
    std::optional<Look> m_last;
    // The start of the longer window over which the stolen share is judged.
    std::optional<Look> m_window;
    bool m_hostBusy = false;
};
