#pragma once

#include <memory>

class FrmMain;

// The running program: its stores, the desktop services and its windows.
class Program {
public:
    Program();
    ~Program();

    // Runs the start sequence and shows the main window.
    void start();
    // Another start of the program asked for the window: it comes to the front.
    void bringToFront();
    FrmMain& mainWindow();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
