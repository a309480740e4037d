#include "settings/Registry.h"

#include "settings/DamagedStore.h"
#include "settings/KeyPath.h"
#include "settings/RegistryConnection.h"
#include "settings/SqliteTransaction.h"

#include "platform/NativePath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <limits>
#include <sqlite3.h>

namespace {

// A damaged store is the store's own to set aside; its callers are told of a failure.
RegistryStatus reported(RegistryStatus status)
{
    return status == RegistryStatus::Damaged ? RegistryStatus::Failed : status;
}

// Text as it is read: the stored characters with trailing spaces removed,
// then cut at the first NUL, in that order.
QString readText(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
        --end;
    text.truncate(end);
    return Registry::TrimAtNull(text);
}

// Four bytes read as a 32-bit integer. Another tool may have stored the
// number unsigned or as raw little-endian bytes; anything else is no integer.
std::optional<qint32> readDword(const RegistryConnection::StoredValue& value)
{
    if (value.columnType == SQLITE_INTEGER) {
        if (value.integer < std::numeric_limits<qint32>::min() ||
            value.integer > qint64(std::numeric_limits<quint32>::max()))
            return std::nullopt;
        return qint32(quint32(value.integer));
    }
    if (value.columnType == SQLITE_BLOB && value.bytes.size() == 4) {
        const auto* b = reinterpret_cast<const uchar*>(value.bytes.constData());
        return qint32(quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24);
    }
    return std::nullopt;
}

} // namespace

Registry::Registry(const QString& databasePath, Mode mode)
    : m_path(toNativePath(databasePath))
    , m_readOnly(mode == Mode::ReadOnly)
{}

Registry::~Registry() = default;

QString Registry::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Grenholt/Tavlo/registry.db");
}

QString Registry::TrimAtNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

RegistryStatus Registry::ensureOpen()
{
    // Another copy of the program may have moved a damaged store aside, or
    // the file may have been deleted: follow the path, not the old file.
    if (m_connection && m_connection->isAt(m_path))
        return RegistryStatus::Success;
    m_connection.reset();
    if (!m_readOnly)
        QDir().mkpath(QFileInfo(fromNativePath(m_path)).absolutePath());
    if (DamagedStore::isEmptyFile(m_path))
        moveStoreAside();

    RegistryStatus status = RegistryStatus::Success;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto connection = std::make_unique<RegistryConnection>(m_deadline);
        status = connection->open(m_path, m_readOnly);
        if (status == RegistryStatus::Success) {
            m_connection = std::move(connection);
            return status;
        }
        if (status != RegistryStatus::Damaged)
            return status;
        const bool stillThere = connection->isAt(m_path);
        connection.reset();
        if (!stillThere || !moveStoreAside())
            break;
    }
    return reported(status);
}

QDeadlineTimer Registry::callDeadline() const
{
    return m_budget ? *m_budget : QDeadlineTimer(BusyTimeoutMs);
}

template <typename Operation> RegistryStatus Registry::run(Access access, Operation operation)
{
    if (m_detached || (m_readOnly && access == Access::Write))
        return access == Access::Read ? RegistryStatus::Success : RegistryStatus::Detached;
    // Within a transaction the first failure ends every write that follows.
    if (m_transactionDepth > 0) {
        if (m_transactionStatus == RegistryStatus::Success)
            m_transactionStatus = reported(operation(*m_connection));
        return m_transactionStatus;
    }
    // Reading a store that does not exist yet gives the defaults and makes no file.
    if (access == Access::Read && !QFileInfo::exists(fromNativePath(m_path)))
        return RegistryStatus::Success;
    m_deadline = callDeadline();
    RegistryStatus status = RegistryStatus::Success;
    // A store found damaged during the call is set aside, and a write is
    // tried once more on the new store; a read gives its default.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (const RegistryStatus opened = ensureOpen(); opened != RegistryStatus::Success)
            return opened;
        SqliteTransaction transaction(m_connection->database());
        status =
            transaction.begin(access == Access::Write ? SqliteTransaction::Kind::Write : SqliteTransaction::Kind::Read);
        if (status == RegistryStatus::Success)
            status = operation(*m_connection);
        if (status == RegistryStatus::Success)
            status = transaction.commit();
        if (status != RegistryStatus::Damaged)
            return status;
        setDamagedAside();
        if (access == Access::Read)
            break;
    }
    return reported(status);
}

RegistryStatus Registry::checkWritable()
{
    return run(Access::Write, [](RegistryConnection&) { return RegistryStatus::Success; });
}

RegistryStatus Registry::checkReadable()
{
    return run(Access::Read, [](RegistryConnection&) { return RegistryStatus::Success; });
}

void Registry::beginTransaction()
{
    if (m_transactionDepth++ > 0)
        return;
    if (m_detached || m_readOnly) {
        m_transactionStatus = RegistryStatus::Detached;
        return;
    }
    m_deadline = callDeadline();
    m_transactionStatus = ensureOpen();
    if (m_transactionStatus != RegistryStatus::Success)
        return;
    m_transaction = std::make_unique<SqliteTransaction>(m_connection->database());
    m_transactionStatus = reported(m_transaction->begin(SqliteTransaction::Kind::Write));
}

RegistryStatus Registry::endTransaction(bool commit)
{
    if (!commit && m_transactionStatus == RegistryStatus::Success)
        m_transactionStatus = RegistryStatus::Abandoned;
    if (--m_transactionDepth > 0)
        return m_transactionStatus;
    RegistryStatus status = m_transactionStatus;
    if (status == RegistryStatus::Success)
        status = reported(m_transaction->commit());
    // Rolls back whatever was not committed.
    m_transaction.reset();
    m_transactionStatus = RegistryStatus::Success;
    return status;
}

Registry::Budget::Budget(Registry& registry, int milliseconds)
    : m_registry(registry)
    , m_previous(registry.m_budget)
{
    // A budget inside another never outlasts it.
    QDeadlineTimer deadline(milliseconds);
    if (m_previous && m_previous->deadlineNSecs() < deadline.deadlineNSecs())
        deadline = *m_previous;
    m_registry.m_budget = deadline;
}

Registry::Budget::~Budget()
{
    m_registry.m_budget = m_previous;
}

Registry::Transaction::Transaction(Registry& registry)
    : m_registry(registry)
{
    m_registry.beginTransaction();
}

Registry::Transaction::~Transaction()
{
    // Given up without commit(): no caller waits for its status.
    if (!m_ended)
        (void)m_registry.endTransaction(false);
}

RegistryStatus Registry::Transaction::commit()
{
    m_ended = true;
    return m_registry.endTransaction(true);
}

void Registry::setDamagedAside()
{
    const bool stillThere = m_connection->isAt(m_path);
    m_connection.reset();
    if (stillThere)
        moveStoreAside();
}

bool Registry::moveStoreAside()
{
    // A store read only stays as it is, damaged or not.
    if (m_readOnly)
        return false;
    const QByteArray aside = DamagedStore::setAside(m_path);
    if (aside.isEmpty())
        return false;
    m_damagedAside = aside;
    return true;
}

QString Registry::damagedAside() const
{
    return fromNativePath(m_damagedAside);
}

SettingValue Registry::GetValue(const QString& keyPath, const QString& valueName, const SettingValue& defaultValue)
{
    SettingValue result = defaultValue;
    const std::optional<QStringList> names = KeyPath::split(keyPath);
    if (!names)
        return result;
    // A read that fails leaves the default.
    (void)run(Access::Read, [&](RegistryConnection& connection) {
        const RegistryResult<std::optional<qint64>> key = connection.findKey(*names);
        if (!key.ok() || !key.value())
            return key.error();
        const RegistryResult<std::optional<RegistryConnection::StoredValue>> stored =
            connection.readValue(*key.value(), valueName);
        if (!stored.ok() || !stored.value())
            return stored.error();
        const RegistryConnection::StoredValue& value = *stored.value();
        switch (RegistryValueType(value.type)) {
        case RegistryValueType::String:
            result = readText(value.columnType == SQLITE_INTEGER ? QByteArray::number(value.integer) : value.bytes);
            break;
        case RegistryValueType::Dword:
            if (const std::optional<qint32> number = readDword(value))
                result = *number;
            break;
        default:
            break;
        }
        return RegistryStatus::Success;
    });
    return result;
}

template <typename Write> RegistryStatus Registry::writeValue(const QString& keyPath, Write write)
{
    const std::optional<QStringList> names = KeyPath::split(keyPath);
    if (!names)
        return RegistryStatus::BadKeyPath;
    return run(Access::Write, [&](RegistryConnection& connection) {
        const RegistryResult<qint64> key = connection.createKey(*names);
        return key.ok() ? write(connection, key.value()) : key.error();
    });
}

RegistryStatus Registry::SetDwordValue(const QString& keyPath, const QString& valueName, qint32 value)
{
    return writeValue(keyPath, [&](RegistryConnection& connection, qint64 key) {
        return connection.writeInteger(key, valueName, RegistryValueType::Dword, value);
    });
}

RegistryStatus Registry::SetStringValue(const QString& keyPath, const QString& valueName, const QString& value)
{
    return writeValue(keyPath, [&](RegistryConnection& connection, qint64 key) {
        return connection.writeText(key, valueName, RegistryValueType::String, value);
    });
}

RegistryStatus Registry::DeleteKey(const QString& keyPath)
{
    const std::optional<QStringList> names = KeyPath::split(keyPath);
    if (!names)
        return RegistryStatus::BadKeyPath;
    // The root itself is never deleted.
    if (names->isEmpty())
        return RegistryStatus::KeyHasSubkeys;
    // A refusal is no failure of the database: within a Transaction the writes after it go on.
    RegistryStatus refusal = RegistryStatus::Success;
    const RegistryStatus status = run(Access::Write, [&](RegistryConnection& connection) {
        refusal = RegistryStatus::Success;
        const RegistryResult<std::optional<qint64>> key = connection.findKey(*names);
        if (!key.ok())
            return key.error();
        if (!key.value()) {
            refusal = RegistryStatus::KeyNotFound;
            return RegistryStatus::Success;
        }
        const RegistryResult<bool> subkeys = connection.hasSubkeys(*key.value());
        if (!subkeys.ok())
            return subkeys.error();
        if (subkeys.value()) {
            refusal = RegistryStatus::KeyHasSubkeys;
            return RegistryStatus::Success;
        }
        return connection.removeKey(*key.value());
    });
    return status != RegistryStatus::Success ? status : refusal;
}

bool Registry::keyExists(const QString& keyPath)
{
    const std::optional<QStringList> names = KeyPath::split(keyPath);
    if (!names)
        return false;
    bool found = false;
    // A store that cannot be read holds no key that a caller could use.
    (void)run(Access::Read, [&](RegistryConnection& connection) {
        const RegistryResult<std::optional<qint64>> key = connection.findKey(*names);
        found = key.ok() && key.value().has_value();
        return key.error();
    });
    return found;
}
