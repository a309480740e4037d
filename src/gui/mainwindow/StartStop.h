#pragma once

#include <QString>

class FrmMain;

// What the program does when it starts and when its main window is closed.
namespace StartStop {

inline const QString StoreBusyMessage =
    QStringLiteral("The settings are in use by another program. Tavlo starts with its default settings and will not "
                   "save settings until it is started again.");

// Told once, at the start that found the store damaged; %1 is the name it was set aside as.
inline const QString StoreDamagedMessage =
    QStringLiteral("The settings were damaged and have been set aside as %1. Tavlo starts with its default settings.");

// Window place, layouts, the layout list, the selected layout and the log; every
// step that fails is skipped.
void start(FrmMain& window);
// Centres the window on the screen by its outer size as far as it is known yet.
void centre(FrmMain& window);
// Stores the window place and the selected layout, saves the layout and the list.
void stop(FrmMain& window);

} // namespace StartStop
