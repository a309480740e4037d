/*
 * Opens a real main window over the fixture's context and reads back what the registry holds. The
 * base struct is built first and destroyed last, so the window's context outlives it.
 */
#pragma once

#include "ContextFixture.h"
#include "gui/mainwindow/FrmMain.h"
#include "settings/SettingsKeys.h"

#include <QLocale>

#include <memory>

// A main window over the parts of a ContextFixture.
struct MainWindowFixture : ContextFixture {
    std::unique_ptr<FrmMain> window = std::make_unique<FrmMain>(context);

    FrmMain& w() { return *window; }

    // The result is also "missing" when the stored text is no number.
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
