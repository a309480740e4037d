#pragma once

#include <QByteArray>

#include <sys/mount.h>

// A ramfs mounted on a folder for as long as it lives (root only): a file
// system that keeps no extended attributes.
class RamfsMount {
public:
    explicit RamfsMount(const QByteArray& folder)
        : m_folder(folder)
        , m_mounted(::mount("tavlo-test", folder.constData(), "ramfs", 0, nullptr) == 0)
    {}
    RamfsMount(const RamfsMount&) = delete;
    RamfsMount& operator=(const RamfsMount&) = delete;
    ~RamfsMount()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted;
};
