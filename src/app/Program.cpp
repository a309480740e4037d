#include "app/Program.h"

#include "gui/desktop/BringToFront.h"
#include "gui/desktop/QtDesktop.h"
#include "gui/dialogs/frmAbout.h"
#include "gui/dialogs/frmHelp.h"
#include "gui/dialogs/frmLog.h"
#include "gui/mainwindow/FrmMain.h"
#include "log/LogStore.h"
#include "platform/AttributeCache.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/VersionInfo.h"
#include "run/AppContext.h"
#include "run/StopSignals.h"
#include "settings/Registry.h"

#include <QApplication>
#include <QPushButton>
#include <QSessionManager>

struct Program::Parts {
    QString appFolder = QCoreApplication::applicationDirPath();
    QString dataFolder = DataFolder::ofProgram();
    QtDesktop desktop;
    Registry registry{Registry::defaultPath()};
    LogStore logStore{dataFolder, desktop};
    AppContext context{
        registry, logStore, desktop, Clock::system(), appFolder, dataFolder, AttributeCache::userFolder()};
    FrmMain window{context};
    // Made hidden at start, as the log's lines live with it from start to stop.
    frmLog logWindow{logStore, registry, &window};
    StopSignals stopSignals;
};

Program::Program()
    : m_parts(std::make_unique<Parts>())
{
    Parts& parts = *m_parts;
    FrmMain& window = parts.window;
    QObject::connect(&window, &FrmMain::helpRequested, [&parts] {
        frmHelp help(parts.appFolder, parts.window);
        help.exec();
    });
    QObject::connect(&window, &FrmMain::logRequested, [&parts] { parts.logWindow.exec(); });
    QObject::connect(&window, &FrmMain::logRequestedAt, [&parts](int line) {
        parts.logWindow.showLine(line);
        parts.logWindow.exec();
    });
    QObject::connect(&window, &FrmMain::aboutRequested, [&parts] {
        frmAbout about(VersionInfo::current(), parts.appFolder, parts.desktop, parts.window);
        about.exec();
    });
    QObject::connect(&window, &FrmMain::clearButtonEnabled, parts.logWindow.btnClear(), &QWidget::setEnabled);
    QObject::connect(&parts.logWindow, &frmLog::logButtonEnabled, &window,
                     [&window](bool enabled) { window.enableLogButton(enabled); });

    // Whoever ends the program runs the stop sequence: a termination signal
    // asks as the close box does, and the quit (the session's real end among
    // them) is the last chance. The session manager's requests also come at
    // checkpoints, which end nothing: they store the data before their handler
    // returns, and the program goes on.
    QObject::connect(&parts.stopSignals, &StopSignals::received, &window, &QWidget::close);
    const auto saveSession = [&window](QSessionManager&) { window.saveSession(); };
    QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, &window, saveSession, Qt::DirectConnection);
    QObject::connect(qGuiApp, &QGuiApplication::saveStateRequest, &window, saveSession, Qt::DirectConnection);
    QObject::connect(qGuiApp, &QGuiApplication::aboutToQuit, &window, &FrmMain::runStopSequence);
}

Program::~Program() = default;

void Program::start()
{
    m_parts->window.load();
    m_parts->window.show();
}

void Program::bringToFront()
{
    // A modal window (log, help, About) holds the input: it comes up above the main window.
    ::bringToFront(m_parts->window);
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &m_parts->window)
        ::bringToFront(*modal);
}

FrmMain& Program::mainWindow()
{
    return m_parts->window;
}
