#pragma once

#include <QElapsedTimer>

// The engine's yield for a window: lets the event loop run when a few
// milliseconds have passed since it last ran. That keeps the window painting
// and the Cancel button prompt, while a walk over many small files does not
// spend its time polling for events that are not there.
class EventLoopYield {
public:
    static constexpr int IntervalMs = 10;

    void operator()();

private:
    QElapsedTimer m_sinceLast;
};
