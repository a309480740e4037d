#pragma once

#include "platform/UniqueFd.h"

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One program per data folder, the folder that holds "Log.dat" and
// "List.txt": the first start holds an flock on LockFileName there, which
// every start of that folder finds at the same place whatever its
// environment says, and writes there whether it is the window or a run.
// A local socket in the user's runtime folder only asks an open window to
// come to the front. Copies in different folders share no files and run side
// by side.
class InstanceLock final : public QObject {
    Q_OBJECT

public:
    static constexpr char LockFileName[] = ".tavlo.lock";

    // What a start is, and what holds the lock; Unavailable when the lock
    // cannot be taken or checked at all (a start then does not run).
    enum class Kind { Nobody, Window, Run, Unavailable };

    InstanceLock(const QString& dataFolder, Kind kind);
    ~InstanceLock() override;

    // Takes the lock and returns Nobody, or returns what holds it. A window
    // start asks a holding window to show itself; windowAnswered() says
    // whether it did.
    Kind acquire();
    // What holds the lock, without taking it or making or writing the lock
    // file: for a start that writes nothing (a dry run).
    Kind check() const;
    bool windowAnswered() const { return m_windowAnswered; }

    // The socket's path for a data folder; empty without a private runtime folder.
    static QString socketPath(const QString& dataFolder);

signals:
    // Another start of the window asked this one to come to the front.
    void activationRequested();

private:
    Kind holder() const;
    bool askWindow();
    // Answers later starts on the socket, in place of one a crash left.
    void listen();
    void answer();

    QString m_lockPath;
    QString m_socketPath;
    Kind m_kind;
    UniqueFd m_lock;
    bool m_windowAnswered = false;
    std::unique_ptr<QLocalServer> m_server;
};
