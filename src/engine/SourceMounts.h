#pragma once

#include "platform/MountPoints.h"

#include <QByteArray>

// Which folders of a walk's source are mount points of disks not mounted
// now: the walk's paths below its top folder, whose links it never follows,
// taken against the top folder with its links resolved.
class SourceMounts {
public:
    SourceMounts() = default;
    // top: the walk's top source folder, ending in "/".
    explicit SourceMounts(const QByteArray& top);

    // folder: a folder of the walk, ending in "/".
    bool unmounted(const QByteArray& folder) const;

private:
    QByteArray m_top;
    QByteArray m_resolvedTop;
    MountPoints m_points;
};
