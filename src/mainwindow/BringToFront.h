#pragma once

class QWidget;

// Shows the window unminimised, on top of the others and with the keyboard,
// when another start of the program asks for it.
void bringToFront(QWidget& window);
