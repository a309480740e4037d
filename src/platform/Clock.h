#pragma once

#include <QDateTime>

// The current date and time; tests give fixed ones.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The clock of the system.
    static const Clock& system();
};
