#include "app/Program.h"
#include "app/QtMessages.h"
#include "cli/CommandLine.h"
#include "cli/ErrorOutput.h"
#include "cli/HeadlessRun.h"
#include "gui/desktop/QtDesktop.h"
#include "gui/widgets/EnterPressesButtons.h"
#include "platform/DataFolder.h"
#include "run/InstanceLock.h"

#include <QApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Prints text on standard output; false, told on standard error, when it
// cannot be written (a full disk, /dev/full), as a script must learn.
bool printOut(const QString& text)
{
    std::fputs(qPrintable(text), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "tavlo: write error: %s\n", std::strerror(errno));
    return false;
}

int showWindow(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavlo"));
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TAVLO_APP_ID));
    EnterPressesButtons enterPressesButtons;
    app.installEventFilter(&enterPressesButtons);
    InstanceLock lock(DataFolder::ofProgram(), InstanceLock::Kind::Window);
    const auto refuse = [](const char* why) {
        QtDesktop desktop;
        desktop.showMessage(QString::fromLatin1(why), QStringLiteral("Tavlo"), Desktop::Icon::Warning);
        return CommandLine::Busy;
    };
    switch (lock.acquire()) {
    case InstanceLock::Kind::Nobody:
        break;
    case InstanceLock::Kind::Window:
        // The window that is open has come to the front, unless it could not be reached.
        return lock.windowAnswered() ? 0 : refuse("Tavlo is open already.");
    case InstanceLock::Kind::Run:
        return refuse(HeadlessRun::RunInProgressMessage);
    case InstanceLock::Kind::Unavailable:
        return refuse(HeadlessRun::LockUnavailableMessage);
    }
    Program program;
    QObject::connect(&lock, &InstanceLock::activationRequested, [&program] { program.bringToFront(); });
    program.start();
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    quietHarmlessQtMessages();
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, a failure
    // line like a full disk's, rather than kill the run unlogged.
    std::signal(SIGXFSZ, SIG_IGN);
    const CommandLine commandLine = CommandLine::parse(argumentsOf(argc, argv));
    switch (commandLine.mode) {
    case CommandLine::Mode::Window:
        return showWindow(argc, argv);
    case CommandLine::Mode::Help:
        return printOut(CommandLine::helpText()) ? 0 : 1;
    case CommandLine::Mode::Version:
        return printOut(CommandLine::versionText()) ? 0 : 1;
    case CommandLine::Mode::BadUsage:
        ErrorOutput::print(commandLine.error);
        std::fprintf(stderr, "%sTry 'tavlo --help' for more information.\n", qPrintable(CommandLine::usageText()));
        return CommandLine::UsageError;
    case CommandLine::Mode::List:
    case CommandLine::Mode::Run:
    case CommandLine::Mode::Check: {
        // No display is needed, nor touched.
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Tavlo"));
        return commandLine.mode == CommandLine::Mode::List ? HeadlessRun::listLayouts(commandLine.longList)
                                                           : HeadlessRun::runLayout(commandLine);
    }
    }
    return CommandLine::UsageError;
}
