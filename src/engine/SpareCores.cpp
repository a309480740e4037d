/*
 * Turns differences between two readings of running processor times into a worker count.
 * workersFor keeps two earlier looks: m_last moves with each reading and shows what is idle now,
 * m_window stays longer to even out the stolen share. The first reading only sets both. Once
 * m_hostBusy is set, no more times are read.
 */
#include "engine/SpareCores.h"

#include "engine/EngineTuning.h"

#include <QThread>

#include <algorithm>
#include <utility>

namespace {

// The share of the time these processors wanted to run that the host took.
double stolenShare(const CpuTimes& before, const CpuTimes& after)
{
    const double stolen = double(after.stolen - before.stolen);
    const double busy = double(after.busy - before.busy);
    return stolen + busy > 0 ? stolen / (stolen + busy) : 0;
}

double idleProcessors(const CpuTimes& before, const CpuTimes& after)
{
    const double idle = double(after.idle - before.idle);
    const double all = idle + double(after.busy - before.busy) + double(after.stolen - before.stolen);
    // With 8 processors and 300 of 400 ticks idle between the looks, this gives 6; with no ticks
    // between them, 0.
    return all > 0 ? after.processors * idle / all : 0;
}

} // namespace

SpareCores::SpareCores(Reader read, size_t mostWorkers)
    : m_read(std::move(read))
    , m_mostWorkers(std::max<size_t>(mostWorkers, 1))
{}

SpareCores SpareCores::always(size_t workers)
{
    SpareCores spare(nullptr, workers);
    spare.m_always = spare.m_mostWorkers;
    return spare;
}

size_t SpareCores::defaultMostWorkers()
{
    // One processor still gives 1 worker; four give 3, unless CopyWorkers is lower.
    return std::min(EngineTuning::CopyWorkers, size_t(std::max(QThread::idealThreadCount() - 1, 1)));
}

size_t SpareCores::workersFor(size_t workers, Clock::time_point now)
{
    if (m_always)
        return *m_always;
    if (m_mostWorkers <= 1 || m_hostBusy || (m_last && now - m_last->when < EngineTuning::WorkerLookInterval))
        return workers;
    const std::optional<CpuTimes> times = m_read();
    // m_last stays as it was, so a failed reading does not start a new interval.
    if (!times)
        return workers;
    const Look look{now, *times};
    const std::optional<Look> last = std::exchange(m_last, look);
    if (!last) {
        m_window = look;
        return workers;
    }
    // Over a longer window, for the ticks' sake.
    const double windowShare = stolenShare(m_window->times, look.times);
    // windowShare was taken before the window restarts here, so calm below still judges the full
    // window and not an empty one.
    if (now - m_window->when >= EngineTuning::StolenShareWindow) {
        m_window = look;
        if (windowShare > EngineTuning::MostStolenShare) {
            m_hostBusy = true;
            return 1;
        }
    }
    const bool calm = windowShare <= EngineTuning::CalmStolenShare &&
                      stolenShare(last->times, look.times) <= EngineTuning::CalmStolenShare;
    if (workers < m_mostWorkers && calm &&
        idleProcessors(last->times, look.times) >= EngineTuning::IdleProcessorsForWorker)
        return workers + 1;
    return workers;
}
