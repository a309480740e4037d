#include "InstanceLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr int AnswerTimeoutMs = 5000;

QByteArray word(InstanceLock::Kind kind)
{
    return kind == InstanceLock::Kind::Run ? QByteArrayLiteral("run\n") : QByteArrayLiteral("window\n");
}

} // namespace

InstanceLock::InstanceLock(const QString& dataFolder, Kind kind)
    : m_path(socketPath(dataFolder))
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
    // take the name first, or answer in the holder's place.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return runtime + QStringLiteral("/tavlo-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

InstanceLock::Kind InstanceLock::acquire()
{
    // Without a runtime folder of its own the program still runs, alone or not.
    if (m_path.isEmpty())
        return Kind::Nobody;
    if (const Kind holder = askHolder(); holder != Kind::Nobody)
        return holder;
    // Two starts at once must not both take a dead socket for their own.
    QLockFile guard(m_path + QStringLiteral(".lock"));
    guard.setStaleLockTime(0);
    if (!guard.tryLock(AnswerTimeoutMs))
        return Kind::Window;
    if (const Kind holder = askHolder(); holder != Kind::Nobody)
        return holder;
    // Nobody answers: what is there is left over from a crash.
    QLocalServer::removeServer(m_path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &InstanceLock::answer);
    if (!m_server->listen(m_path)) {
        // Without a socket (no temporary folder) the program still runs, alone or not.
        qWarning("tavlo: cannot listen on %s: %s", qPrintable(m_path), qPrintable(m_server->errorString()));
        m_server.reset();
    }
    return Kind::Nobody;
}

InstanceLock::Kind InstanceLock::askHolder()
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(AnswerTimeoutMs))
        return Kind::Nobody;
    socket.write(word(m_kind));
    socket.flush();
    while (!socket.canReadLine() && socket.waitForReadyRead(AnswerTimeoutMs)) {
    }
    // A holder that does not say what it is counts as the window.
    return socket.readLine() == word(Kind::Run) ? Kind::Run : Kind::Window;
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
