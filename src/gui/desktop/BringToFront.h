#pragma once

class QWidget;

// Shows the window unminimised, on top of the others and with the keyboard,
// when another start of the program asks for it.
void bringToFront(QWidget& window);

// Asks the window manager for a title bar and border alone, no buttons, for
// a shown window that is only to be moved. Qt tells X11 window managers what
// the window may do but not which decorations it wants, and some then draw
// every button.
void askTitleBarOnly(QWidget& window);
