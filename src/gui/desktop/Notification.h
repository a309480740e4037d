#pragma once

#include <QString>

// A passing notification through the desktop's notification service
// (org.freedesktop.Notifications on the session bus).
namespace Notification {

inline const QString Service = QStringLiteral("org.freedesktop.Notifications");
inline const QString Path = QStringLiteral("/org/freedesktop/Notifications");

// Sends the notification and returns without waiting for its answer. Without
// a session bus nothing is sent; without a service the bus answers with an
// error that nobody waits for.
void send(const QString& title, const QString& text);

} // namespace Notification
