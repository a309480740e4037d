#include "TemporaryFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

TemporaryFile::~TemporaryFile()
{
    if (!m_path.isEmpty()) {
        m_fd.reset();
        ::unlink(m_path.constData());
    }
}

Status TemporaryFile::create(const QByteArray& folder)
{
    QByteArray name = folder;
    if (!name.endsWith('/'))
        name += '/';
    name += ".tvXXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return Status::fromErrno(errno, name);
    m_fd.reset(fd);
    m_path = name;
    return {};
}

Status TemporaryFile::replace(const QByteArray& target)
{
    if (::close(m_fd.release()) != 0)
        return Status::fromErrno(errno, m_path);
    if (::rename(m_path.constData(), target.constData()) != 0)
        return Status::fromErrno(errno, target);
    m_path.clear();
    return {};
}
