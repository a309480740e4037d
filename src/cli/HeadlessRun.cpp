#include "cli/HeadlessRun.h"

#include "cli/CheckRun.h"
#include "cli/CommandLine.h"
#include "cli/DryRun.h"
#include "cli/ErrorOutput.h"
#include "cli/ProgressText.h"
#include "cli/StoredLayoutView.h"
#include "cli/TerminalDesktop.h"
#include "log/LogPathText.h"
#include "log/LogStore.h"
#include "platform/AttributeCache.h"
#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "run/AppContext.h"
#include "run/CopyRun.h"
#include "run/InstanceLock.h"
#include "run/RunOptions.h"
#include "run/RunPreflight.h"
#include "run/RunProgress.h"
#include "run/RunView.h"
#include "run/StopSignals.h"
#include "settings/KeyPath.h"
#include "settings/LastResult.h"
#include "settings/Layouts.h"
#include "settings/Registry.h"
#include "settings/RegistryStatus.h"
#include "settings/SettingsKeys.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <functional>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void printError(const QString& text)
{
    ErrorOutput::print(text);
}

// The run's view: the layout's values, read as a run reads them, stand where the window's controls would.
class LayoutRunView final : public RunView {
public:
    LayoutRunView(const QString& name, const RunPreflight::Outcome& ready, AppContext& context)
        : m_name(name)
        , m_ready(ready)
        , m_context(context)
    {}
    QString layoutName() const override { return m_name; }

    std::optional<CopyOptions> runOptions() override
    {
        // As the window's date box: a date that is no date is told, and the run copies nothing.
        if (m_ready.dateInvalid)
            m_context.desktop.showMessage(RunOptions::InvalidDateMessage, QStringLiteral("Tavlo"), Desktop::Icon::None);
        return m_ready.options;
    }
    void showProgress(const RunProgress& progress) override
    {
        if (progressShown)
            progressShown(progress);
    }
    void showRunState(RunState) override {}
    void showStatusText(const QString&) override {}
    void showCancellable(bool) override {}
    void showLogHasLines() override {}
    void finishTimerEnded() override {}

    // Where the run's progress goes, when it is shown.
    std::function<void(const RunProgress&)> progressShown;

private:
    QString m_name;
    RunPreflight::Outcome m_ready;
    AppContext& m_context;
};

int terminalWidth()
{
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// The progress line on a terminal, drawn over itself.
class ProgressLine {
public:
    void draw(const RunProgress& progress)
    {
        // One column is left free, so the cursor never wraps to a new line.
        const QString text = ProgressText::line(progress, terminalWidth() - 1);
        std::fprintf(stderr, "\r%s\033[K", qPrintable(text));
        std::fflush(stderr);
        m_shown = true;
    }
    void clear()
    {
        if (m_shown)
            std::fprintf(stderr, "\r\033[K");
        m_shown = false;
    }

private:
    bool m_shown = false;
};

// The row of the name in the list, letters compared as the store's keys are; -1 when it is not there.
int findLayout(const QStringList& names, const QString& name)
{
    const QByteArray folded = KeyPath::folded(name);
    for (int row = 0; row < names.size(); ++row) {
        if (KeyPath::folded(names.at(row)) == folded)
            return row;
    }
    return -1;
}

// The program's parts as a session without the window has them.
struct Session {
    // readOnly: a dry run, which writes nothing, the store included.
    explicit Session(bool answerYes, bool readOnly = false)
        : desktop(answerYes)
        , registry(Registry::defaultPath(), readOnly ? Registry::Mode::ReadOnly : Registry::Mode::ReadWrite)
    {}

    QString folder = DataFolder::ofProgram();
    TerminalDesktop desktop;
    Registry registry;
    LogStore logStore{folder, desktop};
    AppContext context{registry,
                       logStore,
                       desktop,
                       Clock::system(),
                       QCoreApplication::applicationDirPath(),
                       folder,
                       AttributeCache::userFolder()};
    StoredLayoutView view;
    Layouts layouts{view, context.registry, context.desktop, context.dataFolder};
};

// Reads the names of "List.txt" into the session's view; false, told, when it cannot be read.
bool loadLayoutList(Session& session)
{
    const Status loaded = session.layouts.LoadLayoutList();
    if (!loaded.ok())
        printError(QStringLiteral("cannot read List.txt: ") + loaded.error().message);
    return loaded.ok();
}

// The exit status when another run, or the window, holds the lock that this
// run takes (a dry run only looks at it).
std::optional<int> lockRefusal(InstanceLock& lock, bool dryRun)
{
    switch (dryRun ? lock.check() : lock.acquire()) {
    case InstanceLock::Kind::Nobody:
        return std::nullopt;
    case InstanceLock::Kind::Window:
        printError(QString::fromLatin1(HeadlessRun::WindowOpenMessage));
        return CommandLine::Busy;
    case InstanceLock::Kind::Run:
        printError(QString::fromLatin1(HeadlessRun::RunInProgressMessage));
        return CommandLine::Busy;
    case InstanceLock::Kind::Unavailable:
        printError(QString::fromLatin1(HeadlessRun::LockUnavailableMessage));
        return CommandLine::Busy;
    }
    return std::nullopt;
}

// Loads the stored values of the layout listed as layoutName into the
// session's view and sets name to its name in the list; the exit status, told,
// when there are no such values to run.
std::optional<int> loadStoredLayout(Session& session, const QString& layoutName, bool dryRun, QString& name)
{
    StoredLayoutView& view = session.view;
    if (!loadLayoutList(session))
        return CommandLine::UsageError;
    const int row = findLayout(view.names, layoutName);
    if (row < 0) {
        // Where the list is, and how a name gets there, for a user who has not made one yet.
        printError(QStringLiteral("no layout named '%1' in %2; a layout is made in the window: type its name "
                                  "under the list, then Add and Update")
                       .arg(layoutName, session.layouts.listFilePath()));
        return CommandLine::UsageError;
    }
    // The defaults are no layout of the user's: a busy store runs nothing.
    const Registry::Budget budget(session.registry, Registry::StartStopBudgetMs);
    // A dry run reads the store as it is, and makes none where there is none.
    const RegistryStatus usable = dryRun ? session.registry.checkReadable() : session.registry.checkWritable();
    if (usable == RegistryStatus::Busy) {
        printError(QStringLiteral("The settings are in use by another program."));
        return CommandLine::Busy;
    }
    // Nor does a store that was damaged, or that cannot be opened: the
    // layout's values are not there to read.
    if (!session.registry.damagedAside().isEmpty()) {
        printError(QString::fromLatin1(HeadlessRun::StoreDamagedMessage));
        return CommandLine::Busy;
    }
    if (usable != RegistryStatus::Success) {
        printError(QStringLiteral("The settings store %1 cannot be opened; the layout's values cannot be read.")
                       .arg(Registry::defaultPath()));
        return CommandLine::Busy;
    }
    // Only the layout's own values are run: the defaults (a store made
    // new, a name never saved) would copy folders the user never chose.
    name = view.names.at(row);
    if (!Layouts::canNameLayout(name) || !session.registry.keyExists(SettingsRoot + name)) {
        printError(QStringLiteral("The layout %1 has no stored values; open it in the window and press Update first.")
                       .arg(name));
        return CommandLine::UsageError;
    }
    view.DefaultFileDate = RunOptions::yesterdayText(session.context.clock);
    view.selectLayoutRow(row);
    session.layouts.LoadLayout();
    return std::nullopt;
}

// The copy run of the loaded layout, with the progress line on a terminal, to
// its summary line.
int copyLayout(Session& session, LayoutRunView& runView, const QString& name)
{
    session.logStore.loadAtStart();
    TerminalDesktop& desktop = session.desktop;
    CopyRun run(session.context, runView, CopyRun::LogKeeping::AppendedToFile);

    ProgressLine progress;
    if (::isatty(STDERR_FILENO)) {
        runView.progressShown = [&progress](const RunProgress& shown) { progress.draw(shown); };
        desktop.beforeMessage = [&progress] { progress.clear(); };
    }
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::received, &run, &CopyRun::cancel);

    QEventLoop loop;
    QObject::connect(&run, &CopyRun::runEnded, &loop, &QEventLoop::quit);
    run.startOrCancel();
    if (run.running())
        loop.exec();
    runView.progressShown = nullptr;
    progress.clear();

    // A run that could not be logged has said so (the desktop's message).
    const bool failed = run.failures() > 0 || run.cancelled() || run.logFailure();
    std::printf("%s\n", qPrintable(ProgressText::summary(name, run.counts().snapshot(), desktop.skipped(),
                                                         run.failures(), run.cancelled())));
    std::fflush(stdout);
    if (run.targetBusy())
        return CommandLine::Busy;
    return failed ? CommandLine::CopyFailed : CommandLine::Copied;
}

} // namespace

namespace HeadlessRun {

int listLayouts(bool withLastResult)
{
    Session session(false);
    if (!loadLayoutList(session))
        return CommandLine::UsageError;
    const Registry::Budget budget(session.registry, Registry::StartStopBudgetMs);
    for (const QString& name : std::as_const(session.view.names)) {
        // As the run's summary shows it: a name's control characters are shown, never obeyed.
        QString line = LogLine::terminalText(name.toUtf8());
        if (withLastResult) {
            const std::optional<LastResult> last = LastResult::read(session.registry, name);
            line += u'\t' + (last ? last->columns() : QStringLiteral("-\tnever\t0\t0\t0\t0"));
        }
        std::printf("%s\n", qPrintable(line));
    }
    return CommandLine::Copied;
}

int runLayout(const CommandLine& commandLine)
{
    InstanceLock lock(DataFolder::ofProgram(), InstanceLock::Kind::Run);
    // A dry run only looks whether a start holds the lock: it writes nothing.
    const bool dryRun = commandLine.dryRun && commandLine.mode == CommandLine::Mode::Run;
    if (const std::optional<int> refused = lockRefusal(lock, dryRun))
        return *refused;

    Session session(commandLine.answerYes, dryRun);
    QString name;
    if (const std::optional<int> refused = loadStoredLayout(session, commandLine.layoutName, dryRun, name))
        return *refused;
    const bool check = commandLine.mode == CommandLine::Mode::Check;
    const RunPreflight::Use use = check ? (commandLine.repair ? RunPreflight::Use::Repair : RunPreflight::Use::Check)
                                  : commandLine.dryRun ? RunPreflight::Use::Preview
                                                       : RunPreflight::Use::Copy;
    const RunPreflight::Outcome ready =
        RunPreflight::of(session.view.values, use, session.context.clock, session.context.attributeCacheFolder);
    switch (ready.step) {
    case RunPreflight::Outcome::Step::FoldersRefused:
        printError(ready.text);
        return CommandLine::UsageError;
    case RunPreflight::Outcome::Step::DiskMissing:
        // Nobody is there to say that the disk was left unplugged: nothing is made.
        printError(ready.text);
        return CommandLine::Busy;
    case RunPreflight::Outcome::Step::NoDate:
    case RunPreflight::Outcome::Step::Ready:
        break;
    }
    LayoutRunView runView(name, ready, session.context);
    if (commandLine.dryRun || check) {
        // The options as the run reads them: the same target, and a date that
        // is no date refuses the preview or the check as it would the run.
        const std::optional<CopyOptions> options = runView.runOptions();
        if (!options)
            return CommandLine::CopyFailed;
        if (!check)
            return DryRun::print(*options, commandLine.answerYes);
        session.logStore.loadAtStart();
        return CheckRun::print(*options, session.logStore, session.context.clock, commandLine.repair);
    }
    return copyLayout(session, runView, name);
}

} // namespace HeadlessRun
