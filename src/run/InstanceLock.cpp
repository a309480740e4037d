#include "run/InstanceLock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int AnswerTimeoutMs = 5000;

QByteArray word(InstanceLock::Kind kind)
{
    return kind == InstanceLock::Kind::Run ? QByteArrayLiteral("run\n") : QByteArrayLiteral("window\n");
}

// What the holder of the lock file fd wrote there; one that has not said what it is yet counts as the window.
InstanceLock::Kind holderIn(int fd)
{
    char buffer[16] = {};
    const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    return got > 0 && QByteArray(buffer, got) == word(InstanceLock::Kind::Run) ? InstanceLock::Kind::Run
                                                                               : InstanceLock::Kind::Window;
}

} // namespace

InstanceLock::InstanceLock(const QString& dataFolder, Kind kind)
    : m_lockPath(dataFolder + QLatin1Char('/') + QLatin1String(LockFileName))
    , m_socketPath(socketPath(dataFolder))
    , m_kind(kind)
{}

InstanceLock::~InstanceLock() = default;

QString InstanceLock::socketPath(const QString& dataFolder)
{
    const QFileInfo info(dataFolder);
    const QString folder = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    // The user's own runtime folder (XDG_RUNTIME_DIR, which Qt checks is the
    // user's and private): in a shared temporary folder another user could
    // take the name first.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return runtime + QStringLiteral("/tavlo-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

InstanceLock::Kind InstanceLock::acquire()
{
    // Never through a link, and never a FIFO that would block the open.
    const QByteArray path = QFile::encodeName(m_lockPath);
    constexpr int Flags = O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    UniqueFd lock(::open(path.constData(), O_RDWR | Flags, 0644));
    // A lock file another user of a shared folder made may be read-only to
    // this one; an flock needs no write permission.
    if (!lock.valid() && errno == EACCES)
        lock.reset(::open(path.constData(), O_RDONLY | Flags, 0644));
    struct stat st {};
    if (!lock.valid() || ::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        qWarning("tavlo: cannot use the lock file %s", path.constData());
        return Kind::Unavailable;
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            qWarning("tavlo: cannot lock %s: %s", path.constData(), std::strerror(errno));
            return Kind::Unavailable;
        }
        m_lock = std::move(lock);
        const Kind holding = holder();
        if (holding == Kind::Window && m_kind == Kind::Window)
            m_windowAnswered = askWindow();
        m_lock.reset();
        return holding;
    }
    // Who holds it, for the starts that find it held.
    if (::ftruncate(lock.get(), 0) == 0) {
        const QByteArray what = word(m_kind);
        (void)!::pwrite(lock.get(), what.constData(), size_t(what.size()), 0);
    }
    m_lock = std::move(lock);
    listen();
    return Kind::Nobody;
}

InstanceLock::Kind InstanceLock::check() const
{
    const QByteArray path = QFile::encodeName(m_lockPath);
    const UniqueFd lock(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!lock.valid())
        return errno == ENOENT ? Kind::Nobody : Kind::Unavailable;
    struct stat st {};
    if (::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Kind::Unavailable;
    // A shared lock, let go at once, is refused only while a start holds it.
    if (::flock(lock.get(), LOCK_SH | LOCK_NB) == 0)
        return Kind::Nobody;
    if (errno != EWOULDBLOCK)
        return Kind::Unavailable;
    return holderIn(lock.get());
}

InstanceLock::Kind InstanceLock::holder() const
{
    return holderIn(m_lock.get());
}

bool InstanceLock::askWindow()
{
    if (m_socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(AnswerTimeoutMs))
        return false;
    socket.write(word(Kind::Window));
    socket.flush();
    while (!socket.canReadLine() && socket.waitForReadyRead(AnswerTimeoutMs)) {
    }
    return socket.readLine() == word(Kind::Window);
}

void InstanceLock::listen()
{
    // Without a runtime folder of its own the program is alone all the same;
    // a window there is not brought forward by a second start.
    if (m_socketPath.isEmpty())
        return;
    // The lock is held: whatever is there is left over from a crash.
    QLocalServer::removeServer(m_socketPath);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &InstanceLock::answer);
    if (!m_server->listen(m_socketPath)) {
        qWarning("tavlo: cannot listen on %s: %s", qPrintable(m_socketPath), qPrintable(m_server->errorString()));
        m_server.reset();
    }
}

void InstanceLock::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine();
            socket->write(word(m_kind));
            socket->disconnectFromServer();
            if (m_kind == Kind::Window && request == word(Kind::Window))
                emit activationRequested();
        });
    }
}
