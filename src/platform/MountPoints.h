#pragma once

#include <QByteArray>
#include <QStringList>

#include <set>

// The folders the system declares as mount points (/etc/fstab and systemd's
// mount units) and those that have a disk mounted now (/proc/self/mountinfo),
// read once. A declared one with nothing mounted is a disk missing tonight,
// not an empty folder: a backup must not take its emptiness for the truth.
class MountPoints {
public:
    // Where they are read from; tests give files of their own.
    struct Tables {
        QByteArray fstab = "/etc/fstab";
        QList<QByteArray> unitFolders = {"/etc/systemd/system", "/run/systemd/system", "/usr/lib/systemd/system",
                                         "/lib/systemd/system"};
        QByteArray mountInfo = "/proc/self/mountinfo";
    };

    MountPoints() = default;
    static MountPoints read(const Tables& tables = currentTables());

    // Whether folder (absolute, its links resolved, a trailing "/" allowed)
    // is a declared mount point with no disk mounted on it.
    bool unmounted(QByteArray folder) const;
    bool declaresAny() const { return !m_declared.empty(); }

    // The tables read by read() while a ScopedTables lives, else the system's.
    static Tables currentTables();

    // For tests: the tables read while it lives.
    class ScopedTables {
    public:
        explicit ScopedTables(Tables tables);
        ScopedTables(const ScopedTables&) = delete;
        ScopedTables& operator=(const ScopedTables&) = delete;
        ~ScopedTables();

    private:
        const Tables m_tables;
        const Tables* const m_previous;
    };

    // The message of such a folder's line: "it is the mount point of a disk that is not mounted".
    static QString notMountedText();

private:
    std::set<QByteArray> m_declared;
    std::set<QByteArray> m_mounted;
};
