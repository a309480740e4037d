#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One program per user and data folder: the first start listens on a local
// socket named from the user and the folder that holds "Log.dat"; a later
// start asks it who it is. Two copies in different folders share no files
// and run side by side.
class InstanceLock final : public QObject {
    Q_OBJECT

public:
    // What a start is, and what holds the lock.
    enum class Kind { Nobody, Window, Run };

    InstanceLock(const QString& dataFolder, Kind kind);
    ~InstanceLock() override;

    // Takes the lock and returns Nobody, or returns what holds it. A socket
    // left behind by a copy that crashed is replaced. A window start asks a
    // holding window to show itself.
    Kind acquire();

    // The socket's path for a data folder; empty without a private runtime folder.
    static QString socketPath(const QString& dataFolder);

signals:
    // Another start of the window asked this one to come to the front.
    void activationRequested();

private:
    Kind askHolder();
    void answer();

    QString m_path;
    Kind m_kind;
    std::unique_ptr<QLocalServer> m_server;
};
