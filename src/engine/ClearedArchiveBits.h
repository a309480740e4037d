#pragma once

#include <QtGlobal>

#include <mutex>
#include <set>
#include <utility>

// /M: the files with further names whose archive bit the run has cleared, so
// that a later name of one still counts as archived: the clear through one
// name must not hide the file under the others. Thread-safe: the copies clear
// on the run's workers.
class ClearedArchiveBits {
public:
    // Before the bit is cleared, so that any listing that sees it clear finds it here.
    void add(quint64 device, quint64 inode)
    {
        const std::lock_guard lock(m_mutex);
        m_files.insert({device, inode});
    }
    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_files.clear();
    }
    bool contains(quint64 device, quint64 inode) const
    {
        const std::lock_guard lock(m_mutex);
        return m_files.contains({device, inode});
    }

private:
    mutable std::mutex m_mutex;
    std::set<std::pair<quint64, quint64>> m_files;
};
