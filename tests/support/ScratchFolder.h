#pragma once

#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <optional>

// A new empty folder for each test function: renew() from init(), and the
// old folder goes whatever names and modes it was left with.
class ScratchFolder {
public:
    ~ScratchFolder() { clear(); }

    const QByteArray& renew()
    {
        clear();
        m_dir.emplace();
        m_path = QFile::encodeName(m_dir->path());
        return m_path;
    }

private:
    void clear()
    {
        if (m_dir)
            TestFiles::removeTree(m_path);
        m_dir.reset();
    }

    std::optional<QTemporaryDir> m_dir;
    QByteArray m_path;
};
