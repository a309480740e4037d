#pragma once

#include <QString>

// Key paths of the program's settings under the current user's root.
inline const QString SettingsRoot = QStringLiteral("Software\\Grenholt\\Tavlo\\");
inline const QString MainKey = SettingsRoot + QStringLiteral("Main");
