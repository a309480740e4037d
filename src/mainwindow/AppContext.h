#pragma once

#include <QString>

class Clock;
class Desktop;
class LogStore;
class Registry;

// What the windows share: the stores, the desktop services, the clock and
// the folder that holds the program's files ("List.txt", "Log.dat", ...).
struct AppContext {
    Registry& registry;
    LogStore& logStore;
    Desktop& desktop;
    const Clock& clock;
    QString appFolder;
};
