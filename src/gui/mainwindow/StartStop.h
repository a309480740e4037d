#pragma once

#include <QString>

struct AppContext;
class LayoutControls;
class Layouts;
class QWidget;

// What the start and stop sequences ask of the main window.
class StartStopWindow {
public:
    virtual ~StartStopWindow() = default;

    virtual QWidget& widget() = 0;
    virtual AppContext& context() = 0;
    virtual Layouts& layouts() = 0;
    virtual LayoutControls& layoutControls() = 0;
    // Centres the window, now and once it is framed.
    virtual void centreOnScreen() = 0;
    // The Log button and the log window's Clear List button.
    virtual void enableLogButtons(bool enabled) = 0;
};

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
void start(StartStopWindow& window);
// Centres the window on the screen by its outer size as far as it is known yet.
void centre(QWidget& window);
// Stores the window place and the selected layout, saves the layout and the list.
void stop(StartStopWindow& window);

} // namespace StartStop
