#include "gui/mainwindow/StartStop.h"

#include "gui/mainwindow/LayoutControls.h"
#include "gui/mainwindow/WindowPlace.h"
#include "gui/widgets/Twips.h"
#include "log/LogStore.h"
#include "platform/Desktop.h"
#include "run/AppContext.h"
#include "run/RunOptions.h"
#include "settings/Layouts.h"
#include "settings/Registry.h"
#include "settings/SettingsKeys.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace StartStop {
namespace {

std::optional<qint32> storedNumber(Registry& registry, const QString& name, qint32 defaultValue)
{
    return registry.GetValue(MainKey, name, defaultValue).toNumber();
}

} // namespace

void start(StartStopWindow& startingWindow)
{
    QWidget& window = startingWindow.widget();
    AppContext& context = startingWindow.context();
    Registry& registry = context.registry;

    // Another program holding the store must not keep the window from opening,
    // nor make the stop write defaults over what the store holds.
    const Registry::Budget budget(registry, Registry::StartStopBudgetMs);
    if (registry.checkWritable() == RegistryStatus::Busy) {
        registry.detach();
        context.desktop.showMessage(StoreBusyMessage, QStringLiteral("Tavlo"), Desktop::Icon::Warning);
    } else if (const QString aside = registry.damagedAside(); !aside.isEmpty()) {
        context.desktop.showMessage(StoreDamagedMessage.arg(QFileInfo(aside).fileName()), QStringLiteral("Tavlo"),
                                    Desktop::Icon::Warning);
    }

    // Window place in twips; a place of exactly (0, 0) means centred.
    QPoint place = window.pos() * Twips::PerPixel;
    if (const auto left = storedNumber(registry, QStringLiteral("MainLeft"), 0))
        place.setX(*left);
    if (const auto top = storedNumber(registry, QStringLiteral("MainTop"), 0))
        place.setY(*top);
    if (place == QPoint(0, 0)) {
        startingWindow.centreOnScreen();
    } else {
        // A place stored under other screens or another scale is brought back
        // onto them; the stored values change only at the next stop.
        QList<QRect> areas;
        for (const QScreen* screen : QGuiApplication::screens())
            areas.append(screen->availableGeometry());
        const int titleHeight = window.geometry().top() - window.frameGeometry().top();
        window.move(placeOnScreens(place / Twips::PerPixel, window.frameGeometry().size(), titleHeight, areas));
    }

    Layouts& layouts = startingWindow.layouts();
    layouts.LoadLayout();
    // A start goes on without the names it cannot read.
    (void)layouts.LoadLayoutList();
    LayoutControls& controls = startingWindow.layoutControls();
    controls.setDefaultFileDate(RunOptions::yesterdayText(context.clock));

    // An index the list does not have selects nothing; the values loaded above stay.
    if (const auto index = storedNumber(registry, QStringLiteral("Layout"), 0);
        index && *index >= 0 && *index < controls.layoutNames().size())
        controls.selectLayoutRow(*index);

    context.logStore.loadAtStart();
    startingWindow.enableLogButtons(context.logStore.log().count() > 0);
}

void centre(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The outer size, frame included; the window's place is its frame's too.
    const QSize screenSize = screen->geometry().size() * Twips::PerPixel;
    const QSize windowSize = window.frameGeometry().size() * Twips::PerPixel;
    const QPoint place((screenSize.width() - windowSize.width()) / 2, (screenSize.height() - windowSize.height()) / 2);
    // The middle of the whole screen may put the frame under a panel or over
    // the screen's edge: then it is brought onto the part of the screen that is free.
    const int titleHeight = window.geometry().top() - window.frameGeometry().top();
    window.move(placeOnScreens(place / Twips::PerPixel, window.frameGeometry().size(), titleHeight,
                               {screen->availableGeometry()}));
}

void stop(StartStopWindow& stoppingWindow)
{
    const QWidget& window = stoppingWindow.widget();
    Layouts& layouts = stoppingWindow.layouts();
    Registry& registry = stoppingWindow.context().registry;
    {
        const Registry::Budget budget(registry, Registry::StartStopBudgetMs);
        Registry::Transaction transaction(registry);
        // A failed write fails the commit, and a stop that cannot write has nothing left to try.
        if (!window.isMinimized()) {
            (void)registry.SetDwordValue(MainKey, QStringLiteral("MainLeft"), window.x() * Twips::PerPixel);
            (void)registry.SetDwordValue(MainKey, QStringLiteral("MainTop"), window.y() * Twips::PerPixel);
        }
        (void)registry.SetDwordValue(MainKey, QStringLiteral("Layout"), layouts.selectedRow());
        layouts.SaveLayout();
        (void)transaction.commit();
    }
    layouts.SaveLayoutList();
}

} // namespace StartStop
