#pragma once

#include "FakeClock.h"
#include "FakeDesktop.h"
#include "log/LogStore.h"
#include "run/AppContext.h"
#include "settings/Registry.h"

#include <QTemporaryDir>

// The program's parts over a temporary program folder and settings store,
// with the desktop answered by the test and the clock at 14 Dec 2005 13:10:05.
struct ContextFixture {
    QTemporaryDir dir;
    QString appFolder = dir.path();
    // "List.txt" and "Log.dat" beside the program, as in a portable install.
    QString dataFolder = appFolder;
    FakeDesktop desktop;
    FakeClock clock;
    Registry registry{appFolder + QStringLiteral("/registry.db")};
    LogStore logStore{dataFolder, desktop};
    AppContext context{registry, logStore, desktop, clock, appFolder, dataFolder, {}};
};
