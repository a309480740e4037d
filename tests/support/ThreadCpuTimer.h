#pragma once

#include <QtGlobal>

#include <time.h>

// As QElapsedTimer, but the CPU time the calling thread has used since
// start(): for checks of how fast code runs, which the other programs of a
// loaded machine would fail on the wall clock's time.
class ThreadCpuTimer {
public:
    void start() { m_started = now(); }
    qint64 elapsed() const { return (now() - m_started) / 1'000'000; }

private:
    static qint64 now()
    {
        struct timespec time {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    }

    qint64 m_started = 0;
};
