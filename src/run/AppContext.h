#pragma once

#include <QString>

class Clock;
class Desktop;
class LogStore;
class Registry;

// What the windows share: the stores, the desktop services, the clock, the
// folder of the program's own files ("Tavlo.txt", "Finish.wav", pictures) and
// the folder of the files it writes ("List.txt", "Log.dat"), which is the same
// folder unless the user cannot write there.
struct AppContext {
    Registry& registry;
    LogStore& logStore;
    Desktop& desktop;
    const Clock& clock;
    QString appFolder;
    QString dataFolder;
    // Where runs keep what they read of the source files for the next run
    // (AttributeCache); empty: nowhere.
    QString attributeCacheFolder;
};
