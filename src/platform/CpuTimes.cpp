#include "platform/CpuTimes.h"

#include "platform/UniqueFd.h"

#include <QList>

#include <fcntl.h>
#include <unistd.h>

std::optional<CpuTimes> CpuTimes::now()
{
    // Read whole in one call: the kernel makes the text as it is read.
    const UniqueFd file(::open("/proc/stat", O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    char text[16384];
    const ssize_t size = ::read(file.get(), text, sizeof text);
    if (size <= 0)
        return std::nullopt;
    return parse(QByteArrayView(text, size));
}

std::optional<CpuTimes> CpuTimes::parse(QByteArrayView stat)
{
    // "cpu  user nice system idle iowait irq softirq steal ...", then a line for each processor.
    std::optional<CpuTimes> times;
    for (const QByteArrayView line : QByteArray::fromRawData(stat.data(), stat.size()).split('\n')) {
        if (!line.startsWith("cpu"))
            break;
        if (line.size() > 3 && line.at(3) != ' ') {
            if (times)
                ++times->processors;
            continue;
        }
        const QList<QByteArray> fields = QByteArray::fromRawData(line.data(), line.size()).simplified().split(' ');
        if (fields.size() < 9)
            return std::nullopt;
        quint64 value[8];
        for (int i = 0; i < 8; ++i) {
            bool ok = false;
            value[i] = fields[i + 1].toULongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        times = CpuTimes{value[0] + value[1] + value[2] + value[5] + value[6], value[3] + value[4], value[7], 0};
    }
    if (!times || times->processors == 0)
        return std::nullopt;
    return times;
}
