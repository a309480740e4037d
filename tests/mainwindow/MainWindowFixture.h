#pragma once

#include "AppContext.h"
#include "FakeClock.h"
#include "FakeDesktop.h"
#include "FrmMain.h"
#include "LogStore.h"
#include "Registry.h"
#include "SettingsKeys.h"

#include <QLocale>
#include <QTemporaryDir>

#include <memory>

// A main window over a temporary program folder and settings store, with the
// desktop answered by the test and the clock at 14 Dec 2005 13:10:05.
struct MainWindowFixture {
    QTemporaryDir dir;
    QString appFolder = dir.path();
    FakeDesktop desktop;
    FakeClock clock;
    Registry registry{dir.path() + QStringLiteral("/registry.db")};
    LogStore logStore{appFolder, desktop};
    AppContext context{registry, logStore, desktop, clock, appFolder};
    std::unique_ptr<FrmMain> window = std::make_unique<FrmMain>(context);

    FrmMain& w() { return *window; }

    qint32 storedNumber(const QString& key, const QString& name, qint32 missing = -999)
    {
        return registry.GetValue(key, name, missing).toNumber().value_or(missing);
    }
    QString storedText(const QString& key, const QString& name)
    {
        return registry.GetValue(key, name, QStringLiteral("<missing>")).toText();
    }
};

inline void useUsLocale()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}
