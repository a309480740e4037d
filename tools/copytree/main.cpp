// Runs one copy of the engine from the command line, for checks and
// benchmarks: every option is a flag, every log line is printed as it is
// appended, and the last line is "Failed: N". SIGINT and SIGTERM cancel the
// run; --progress prints the bytes copied to stderr ten times a second;
// --flush writes the copies to the target's disk at the end, as a run of the
// program does. --preview prints what the run would copy instead (as
// tavlo --run NAME --dry-run), --check checks the target's verified copies
// (as tavlo --check NAME).
// Exit status: 0 when nothing failed, 1 when something did or the run was
// cancelled, 2 for bad usage.
#include "engine/CopyFile.h"
#include "engine/FolderPaths.h"
#include "engine/OrderedLog.h"
#include "engine/Preview.h"
#include "engine/RunCounts.h"
#include "engine/TargetCheck.h"
#include "log/LogPathText.h"
#include "platform/Clock.h"
#include "platform/UniqueFd.h"
#include "run/RunStatus.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <poll.h>
#include <stop_token>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

class ConsoleHost final : public CopyHost {
public:
    ConsoleHost(QTextStream& out, bool answerYes)
        : m_out(out)
        , m_answerYes(answerYes)
    {}

    void setStage(Stage stage) override { m_status = RunStatus::of(stage); }
    void appendLogLine(const QString& line) override
    {
        // Flushed every few milliseconds, so a watcher sees the files as they
        // are copied without a write for every line.
        m_out << line << '\n';
        if (!m_sinceFlush.isValid() || m_sinceFlush.elapsed() >= FlushIntervalMs) {
            m_out.flush();
            m_sinceFlush.start();
        }
    }
    OverwriteAnswer confirmOverwrite(const QString& question, const OverwriteFiles&) override
    {
        m_sinceFlush.invalidate();
        m_out << question << (m_answerYes ? " Yes" : " No") << Qt::endl;
        return m_answerYes ? OverwriteAnswer::Yes : OverwriteAnswer::No;
    }
    const QString& status() const { return m_status; }

private:
    static constexpr int FlushIntervalMs = 50;

    QTextStream& m_out;
    QElapsedTimer m_sinceFlush;
    bool m_answerYes;
    QString m_status;
};

// Turns SIGINT and SIGTERM into the run's stop. The signals are blocked in
// every thread and read here from a signalfd, where a stop may be requested
// safely; the thread's own stop wakes it at once, so the tool ends without delay.
std::jthread watchStopSignals(std::stop_source& run)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return std::jthread([stopSignals, &run](std::stop_token stop) {
        const UniqueFd signalReader(::signalfd(-1, &stopSignals, SFD_CLOEXEC));
        const UniqueFd wake(::eventfd(0, EFD_CLOEXEC));
        const std::stop_callback onStop(stop, [&wake] {
            const std::uint64_t one = 1;
            (void)!::write(wake.get(), &one, sizeof one);
        });
        pollfd watched[2] = {{signalReader.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
        while (!stop.stop_requested() && ::poll(watched, 2, -1) >= 0) {
            signalfd_siginfo received{};
            if ((watched[0].revents & POLLIN) && ::read(signalReader.get(), &received, sizeof received) > 0)
                run.request_stop();
        }
    });
}

// The bytes copied so far, on stderr every 100 ms: "copied N".
std::jthread printProgress(const RunCounts& counts)
{
    return std::jthread([&counts](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        while (!stopped.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; }) &&
               !stop.stop_requested()) {
            std::fprintf(stderr, "copied %llu\n", static_cast<unsigned long long>(counts.snapshot().bytesCopied));
            std::fflush(stderr);
        }
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Copies a folder tree with the copy engine's options."));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("Source folder."), QStringLiteral("path"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("Target folder."), QStringLiteral("path"));
    const QCommandLineOption pattern(QStringLiteral("pattern"), QStringLiteral("File name pattern."),
                                     QStringLiteral("pattern"), QStringLiteral("*.*"));
    // The tick boxes' switches as flags (-S, -E, ...); /D and /EXCLUDE take
    // the day and the text as their values.
    std::vector<std::pair<const LayoutOption*, QCommandLineOption>> switches;
    for (const LayoutOption& option : LayoutOptions) {
        if (!option.check || !*option.switchLetter)
            continue;
        QCommandLineOption flag(QLatin1String(option.switchLetter), QLatin1String(option.caption));
        if (option.check == &LayoutValues::Date)
            flag.setValueName(QStringLiteral("YYYY-MM-DD"));
        if (option.check == &LayoutValues::Exclude)
            flag.setValueName(QStringLiteral("text"));
        parser.addOption(flag);
        switches.emplace_back(&option, flag);
    }
    const QCommandLineOption progress(QStringLiteral("progress"),
                                      QStringLiteral("Print the bytes copied to stderr ten times a second."));
    const QCommandLineOption answer(QStringLiteral("answer"), QStringLiteral("Answer to the overwrite question."),
                                    QStringLiteral("yes|no"), QStringLiteral("no"));
    const QCommandLineOption flush(QStringLiteral("flush"),
                                   QStringLiteral("Write the copies to the target's disk at the end (syncfs)."));
    const QCommandLineOption preview(QStringLiteral("preview"),
                                     QStringLiteral("Print what the run would copy, and copy nothing."));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("Check the verified copies in the target folder, and copy nothing."));
    const QCommandLineOption cacheFolder(
        QStringLiteral("cache-folder"),
        QStringLiteral("Where the source's attribute bits are kept for the next run, as the program keeps them in "
                       "the user's cache folder (default: nowhere)."),
        QStringLiteral("path"));
    parser.addOptions({from, to, pattern, progress, answer, flush, preview, check, cacheFolder});
    parser.addHelpOption();

    const auto usageError = [&](const QString& message) {
        std::fprintf(stderr, "copytree: %s\n%s", qPrintable(message), qPrintable(parser.helpText()));
        return 2;
    };
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());
    const QString answerText = parser.value(answer);
    if (answerText != QLatin1String("yes") && answerText != QLatin1String("no"))
        return usageError(QStringLiteral("--answer takes yes or no"));

    CopyOptions options;
    options.FromPath = parser.value(from);
    options.ToPath = parser.value(to);
    options.FilePattern = parser.value(pattern);
    for (const auto& [option, flag] : switches)
        options.*option->check = parser.isSet(flag);
    if (options.Date) {
        options.fileDay = QDate::fromString(parser.value(QStringLiteral("D")), Qt::ISODate);
        if (!options.fileDay.isValid())
            return usageError(QStringLiteral("-D takes YYYY-MM-DD"));
    }
    options.FileExclude = parser.value(QStringLiteral("EXCLUDE"));
    options.attributeCacheFolder = parser.value(cacheFolder);

    QTextStream out(stdout);
    if (parser.isSet(check)) {
        const TargetCheck::Result result = TargetCheck::of(options.ToPath, options.subfolders());
        for (const QByteArray& path : result.failedPaths)
            out << TargetCheck::failedLine(LogLine::pathText(path)) << '\n';
        out << TargetCheck::summary(result) << Qt::endl;
        return result.failed() > 0 || !result.problems.isEmpty() ? 1 : 0;
    }
    if (parser.isSet(preview)) {
        const Preview::Result result = Preview::of(options.FromPath, options.ToPath, options);
        for (const Preview::File& file : result.files)
            out << Preview::kindText(file.kind) << '\t' << file.size << '\t' << LogLine::pathText(file.target) << '\n';
        out << "total\t" << result.files.size() << " files\t" << result.bytes() << " bytes" << Qt::endl;
        return result.refused || !result.problems.isEmpty() ? 1 : 0;
    }
    if (targetInsideSource(options.FromPath, options.ToPath, options.subfolders()))
        return usageError(QStringLiteral("the target folder lies inside the source folder"));
    ConsoleHost host(out, answerText == QLatin1String("yes"));
    RunCounts counts;
    std::stop_source stop;
    const std::jthread signalWatch = watchStopSignals(stop);
    OrderedLog log(host, counts, Clock::system(), /*logHoldsLines*/ false, stop.get_token());
    CopyFile engine(host, counts, Clock::system());
    CopyFile::Refusal refusal = CopyFile::Refusal::None;
    {
        std::jthread progressPrinter;
        if (parser.isSet(progress))
            progressPrinter = printProgress(counts);
        refusal = engine.CopyTree(options.FromPath, options.ToPath, options, log, stop.get_token());
    }
    if (refusal == CopyFile::Refusal::TargetBusy) {
        out << "another run is copying into " << options.ToPath << Qt::endl;
        return 3;
    }
    if (parser.isSet(flush))
        engine.flushTarget(log);
    out << host.status() << '\n' << "Failed: " << log.failures() << Qt::endl;
    return log.failures() > 0 || stop.stop_requested() ? 1 : 0;
}
