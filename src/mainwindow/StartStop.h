#pragma once

class FrmMain;

// What the program does when it starts and when its main window is closed.
namespace StartStop {

// Window place, layouts, the layout list, the selected layout and the log; every
// step that fails is skipped.
void start(FrmMain& window);
// Centres the window on the screen by its outer size as far as it is known yet.
void centre(FrmMain& window);
// Stores the window place and the selected layout, saves the layout and the list.
void stop(FrmMain& window);

} // namespace StartStop
