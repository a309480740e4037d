#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// The machine's processor time so far, summed over its processors, in clock
// ticks: busy, idle, and stolen (what a virtual machine's host gave to others
// while this machine wanted to run).
struct CpuTimes {
    quint64 busy = 0;
    quint64 idle = 0;
    quint64 stolen = 0;
    int processors = 0;

    // From /proc/stat; nothing where it cannot be read.
    static std::optional<CpuTimes> now();
    // From the text of /proc/stat.
    static std::optional<CpuTimes> parse(QByteArrayView stat);
};
