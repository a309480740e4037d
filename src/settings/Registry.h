#pragma once

#include "settings/RegistryStatus.h"
#include "settings/SettingValue.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <memory>
#include <optional>

class RegistryConnection;
class SqliteTransaction;

// The per-user settings store: keys named by paths of "\"-separated names,
// each holding named integer and text values. This object is the root of
// the current user; its database is the file given to the constructor.
//
// Every call is complete in itself: a write is one transaction, durable when
// the call returns, and nothing is cached, so another running copy of the
// program sees each write at once. Failures are silent: a read gives its
// default back and a write or delete returns a status other than Success.
// A store that another program holds busy is waited for at most BusyTimeoutMs
// per call, or for what is left of a Budget.
class Registry {
public:
    static constexpr int BusyTimeoutMs = 5000;
    // How long the program's start, and its stop, wait in all for a store that
    // another program holds.
    static constexpr int StartStopBudgetMs = 2000;

    // Every call made while it lives shares one deadline for waiting on a busy
    // store, so a sequence of calls never waits longer than that in total.
    class Budget {
    public:
        Budget(Registry& registry, int milliseconds);
        Budget(const Budget&) = delete;
        Budget& operator=(const Budget&) = delete;
        ~Budget();

    private:
        Registry& m_registry;
        std::optional<QDeadlineTimer> m_previous;
    };

    // The writes made while it lives reach the store together at commit(), or
    // none of them does. Transactions nest: the outermost one commits.
    class Transaction {
    public:
        explicit Transaction(Registry& registry);
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        ~Transaction();
        // Success when every write in it, and the commit, succeeded; else the first failure.
        [[nodiscard]] RegistryStatus commit();

    private:
        Registry& m_registry;
        bool m_ended = false;
    };

    // ReadOnly: the store is read as it is, without creating, converting or
    // setting aside anything; a store that does not exist reads as the
    // defaults, and writes change nothing (RegistryStatus::Detached).
    enum class Mode { ReadWrite, ReadOnly };
    explicit Registry(const QString& databasePath, Mode mode = Mode::ReadWrite);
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
    [[nodiscard]] RegistryStatus SetDwordValue(const QString& keyPath, const QString& valueName, qint32 value);
    [[nodiscard]] RegistryStatus SetStringValue(const QString& keyPath, const QString& valueName, const QString& value);
    // Deletes the key and its values; a key that has subkeys is left whole.
    [[nodiscard]] RegistryStatus DeleteKey(const QString& keyPath);
    // True when the key exists; false also when the store cannot be read.
    // Never creates a key or the store.
    bool keyExists(const QString& keyPath);

    // The text before its first NUL character.
    static QString TrimAtNull(const QString& text);

    // Success when the store can be written now (it is made if it does not
    // exist yet); Busy while another program holds it.
    [[nodiscard]] RegistryStatus checkWritable();
    // Success when the store can be read now (also when there is none); Busy
    // while another program holds it; Failed when it is damaged.
    [[nodiscard]] RegistryStatus checkReadable();
    // Where a store found damaged was set aside during this session; empty
    // when none was.
    QString damagedAside() const;
    // From now on reads give their defaults and writes change nothing, so a
    // session that could not read the store never writes defaults over it.
    void detach() { m_detached = true; }

private:
    enum class Access { Read, Write };
    // The operation gives the status of its calls on the connection.
    template <typename Operation> [[nodiscard]] RegistryStatus run(Access access, Operation operation);
    // Creates the key and every missing key along its path, then writes.
    template <typename Write> [[nodiscard]] RegistryStatus writeValue(const QString& keyPath, Write write);
    [[nodiscard]] RegistryStatus ensureOpen();
    void setDamagedAside();
    // Moves the file at the store's path aside; false when it stays.
    bool moveStoreAside();
    void beginTransaction();
    [[nodiscard]] RegistryStatus endTransaction(bool commit);
    // When waiting for a busy store must end for the call that starts now.
    QDeadlineTimer callDeadline() const;

    QByteArray m_path;
    QByteArray m_damagedAside;
    std::unique_ptr<RegistryConnection> m_connection;
    // The busy handler of the connection reads it.
    QDeadlineTimer m_deadline;
    std::optional<QDeadlineTimer> m_budget;
    int m_transactionDepth = 0;
    std::unique_ptr<SqliteTransaction> m_transaction;
    RegistryStatus m_transactionStatus = RegistryStatus::Success;
    bool m_detached = false;
    const bool m_readOnly;
};
