#include "platform/TargetLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

TargetLock TargetLock::take(const OpenFolder& folder)
{
    TargetLock lock;
    const int at = folder.at();
    const QByteArray path = folder.path + FileName;
    const char* name = folder.nameOf(path);
    // A file another run removed as it let go is no lock: it is taken anew.
    for (int tries = 0; tries < 100; ++tries) {
        UniqueFd file(::openat(at, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
        if (!file.valid() && errno == EACCES)
            file.reset(::openat(at, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        if (!file.valid())
            return lock;
        // Every user's run opens it: another's umask does not decide that.
        (void)::fchmod(file.get(), 0666);
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                lock.m_state = State::Busy;
            return lock;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(file.get(), &held) != 0)
            return lock;
        if (::fstatat(at, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            lock.m_state = State::Taken;
            lock.m_file = std::move(file);
            lock.m_folder.reset(folder.fd.valid()
                                    ? ::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0)
                                    : ::open(folder.path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            return lock;
        }
    }
    return lock;
}

TargetLock::TargetLock(TargetLock&& other) noexcept
    : m_state(std::exchange(other.m_state, State::Unavailable))
    , m_file(std::move(other.m_file))
    , m_folder(std::move(other.m_folder))
{}

TargetLock& TargetLock::operator=(TargetLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_state = std::exchange(other.m_state, State::Unavailable);
        m_file = std::move(other.m_file);
        m_folder = std::move(other.m_folder);
    }
    return *this;
}

TargetLock::~TargetLock()
{
    release();
}

void TargetLock::release()
{
    // Removed while still held: a run that opened it meanwhile finds it gone and makes its own.
    if (m_state == State::Taken && m_folder.valid())
        (void)::unlinkat(m_folder.get(), FileName.constData(), 0);
    m_file.reset();
    m_folder.reset();
    m_state = State::Unavailable;
}
