#pragma once

#include "SettingValue.h"

#include <QByteArray>
#include <QString>

#include <memory>

class RegistryConnection;

// The per-user settings store: keys named by paths of "\"-separated names,
// each holding named integer and text values. This object is the root of
// the current user; its database is the file given to the constructor.
//
// Every call is complete in itself: a write is one transaction, durable when
// the call returns, and nothing is cached, so another running copy of the
// program sees each write at once. Failures are silent: a read gives its
// default back and a write or delete returns a nonzero status (RegistryStatus.h).
class Registry {
public:
    explicit Registry(const QString& databasePath);
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    ~Registry();

    // The current user's store: the config folder + "/Grenholt/Tavlo/registry.db".
    static QString defaultPath();

    // The stored value, or defaultValue unchanged when the key or the value is
    // missing or of a kind other than integer and text. Text comes back
    // without trailing spaces and cut at its first NUL. Never creates a key.
    SettingValue GetValue(const QString& keyPath, const QString& valueName, const SettingValue& defaultValue);
    // These create the key and every missing key along its path.
    qint32 SetDwordValue(const QString& keyPath, const QString& valueName, qint32 value);
    qint32 SetStringValue(const QString& keyPath, const QString& valueName, const QString& value);
    // Deletes the key and its values; a key that has subkeys is left whole.
    qint32 DeleteKey(const QString& keyPath);

    // The text before its first NUL character.
    static QString TrimAtNull(const QString& text);

private:
    enum class Access { Read, Write };
    template <typename Operation> int run(Access access, Operation operation);
    // Creates the key and every missing key along its path, then writes.
    template <typename Write> qint32 writeValue(const QString& keyPath, Write write);
    int ensureOpen();
    void setDamagedAside();

    QByteArray m_path;
    std::unique_ptr<RegistryConnection> m_connection;
};
