#include "TemporaryFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Links an unnamed file into place through its /proc entry, which needs no privilege.
QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

bool procAvailable()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

QByteArray hiddenName(const QByteArray& folder)
{
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = folder + ".tv";
    for (int i = 0; i < 6; ++i)
        name += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters) - 1)];
    return name;
}

} // namespace

TemporaryFile::~TemporaryFile()
{
    m_fd.reset();
    if (!m_path.isEmpty())
        ::unlink(m_path.constData());
}

Status TemporaryFile::create(const QByteArray& folder)
{
    m_folder = folder;
    if (!m_folder.endsWith('/'))
        m_folder += '/';
    if (procAvailable()) {
        const int fd = ::open(m_folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_fd.reset(fd);
            return {};
        }
        // Only a file system without unnamed files falls through to a named one.
        // Errors name a file in the folder, so a missing folder is "path not found".
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Status::fromErrno(errno, m_folder + ".tv");
    }
    QByteArray name = m_folder + ".tvXXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return Status::fromErrno(errno, name);
    m_fd.reset(fd);
    m_path = name;
    return {};
}

Status TemporaryFile::linkUnderNewName(QByteArray& name) const
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = hiddenName(m_folder);
        if (::linkat(AT_FDCWD, procPath(m_fd.get()).constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
            return {};
        if (errno != EEXIST)
            return Status::fromErrno(errno, name);
    }
    return Status::fromErrno(EEXIST, name);
}

Status TemporaryFile::replace(const QByteArray& target)
{
    if (m_path.isEmpty()) {
        // A new target: the complete file appears under its name at once.
        if (::linkat(AT_FDCWD, procPath(m_fd.get()).constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) ==
            0) {
            m_fd.reset();
            return {};
        }
        if (errno != EEXIST)
            return Status::fromErrno(errno, target);
        // Something is there: name the file, then rename it over the target.
        if (const Status status = linkUnderNewName(m_path); !status.ok()) {
            m_path.clear();
            return status;
        }
    }
    if (::close(m_fd.release()) != 0)
        return Status::fromErrno(errno, m_path);
    if (::rename(m_path.constData(), target.constData()) != 0)
        return Status::fromErrno(errno, target);
    m_path.clear();
    return {};
}
