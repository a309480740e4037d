#include "gui/desktop/Notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace Notification {

void send(const QString& title, const QString& text)
{
    // Without an address the D-Bus library would try to start a bus of its
    // own for the display: there is no desktop to tell then.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    // Application name, no notification to replace, no icon, summary, body,
    // no actions, no hints, the service's own display time.
    call << QStringLiteral("Tavlo") << 0u << QString() << title << text << QStringList() << QVariantMap() << -1;
    // Queued, not awaited: the answer is dropped when it comes.
    bus.send(call);
}

} // namespace Notification
