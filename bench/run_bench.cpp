// The run without the window as a user meets it: how soon `tavlo --run` ends
// after a SIGINT in the middle of a large file, how often the byte count moves
// while such a file is copied (tools/copytree --progress), and the peak
// memory of `tavlo --run` over many empty files. The program runs from a copy
// in a folder of its own, with a home folder of its own for its settings.
// Exit status 1 when a run went wrong (a cancelled run left something, or the
// run over the empty files failed), not for a missed target.
#include "settings/Registry.h"
#include "settings/SettingsKeys.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Config {
    double gib = 4;
    int files = 1000000;
    int folders = 10000;
    int rounds = 3;
    // Another process writes to the same disk during the cancels.
    bool busy = false;
};

struct Ended {
    int status = -1;
    long peakKiB = 0;
};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Starts program with arguments and the environment given, stdout and stdin
// on /dev/null, stderr to errFd (or /dev/null when -1).
// With ownGroup, in a process group of its own, which kill(-pid) ends whole.
pid_t start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, int errFd = -1,
            bool ownGroup = false)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

Ended waitFor(pid_t pid)
{
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return {};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

bool writeBigFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<char> mebibyte(1 << 20);
    for (size_t i = 0; i < mebibyte.size(); ++i)
        mebibyte[i] = char(i * 131 + i / 4096);
    for (qint64 done = 0; done < size; done += qint64(mebibyte.size())) {
        if (file.write(mebibyte.data(), qint64(mebibyte.size())) != qint64(mebibyte.size()))
            return false;
    }
    return true;
}

bool makeEmptyFiles(const QString& root, int files, int folders)
{
    for (int folder = 0; folder < folders; ++folder) {
        const QString path = root + QStringLiteral("/d%1").arg(folder, 5, 10, QLatin1Char('0'));
        if (!QDir().mkpath(path))
            return false;
        for (int i = folder; i < files; i += folders) {
            const int fd = ::open(QFile::encodeName(path + QStringLiteral("/f%1").arg(i)).constData(),
                                  O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            ::close(fd);
        }
    }
    return true;
}

// What a target folder holds, "." and ".." left out.
int entriesOf(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size());
}

// Waits until the run of pid has put something in target (its mark, then its
// temporary file), so that it has begun its copy; false when it ended first.
bool copyBegun(pid_t pid, const QString& target)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (entriesOf(target) == 0) {
        siginfo_t info{};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return false;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int fail(const char* what)
{
    std::fprintf(stderr, "run_bench: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Cancel latency, progress and memory of tavlo --run."));
    const QCommandLineOption workOption(QStringLiteral("work"), QStringLiteral("Folder for the trees."),
                                        QStringLiteral("dir"), QStringLiteral("/var/tmp"));
    const QCommandLineOption gibOption(QStringLiteral("gib"), QStringLiteral("Size of the large file (default 4)."),
                                       QStringLiteral("GiB"));
    const QCommandLineOption filesOption(QStringLiteral("files"),
                                         QStringLiteral("Empty files of the memory run (default 1000000)."),
                                         QStringLiteral("n"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Cancels (default 3)."),
                                          QStringLiteral("n"));
    const QCommandLineOption smokeOption(QStringLiteral("smoke"), QStringLiteral("A small, quick run."));
    const QCommandLineOption busyOption(QStringLiteral("busy"),
                                        QStringLiteral("Another process writes to the work folder's disk meanwhile."));
    parser.addOptions({workOption, gibOption, filesOption, roundsOption, smokeOption, busyOption});
    parser.addHelpOption();
    parser.process(app);
    Config config;
    if (parser.isSet(smokeOption))
        config = {0.25, 2000, 20, 1};
    if (parser.isSet(gibOption))
        config.gib = parser.value(gibOption).toDouble();
    if (parser.isSet(filesOption))
        config.files = parser.value(filesOption).toInt();
    if (parser.isSet(roundsOption))
        config.rounds = std::max(1, parser.value(roundsOption).toInt());
    config.folders = std::max(1, config.files / 100);
    config.busy = parser.isSet(busyOption);

    QTemporaryDir work(parser.value(workOption) + QStringLiteral("/run_bench-XXXXXX"));
    if (!work.isValid())
        return fail("cannot make the work folder");
    const QString root = work.path();
    const QString appFolder = root + QStringLiteral("/app");
    const QString home = root + QStringLiteral("/home");
    QDir().mkpath(appFolder);
    QDir().mkpath(home);
    if (!QFile::copy(QStringLiteral(TAVLO_PATH), appFolder + QStringLiteral("/tavlo")))
        return fail("cannot copy the program");
    const std::string program = QFile::encodeName(appFolder + QStringLiteral("/tavlo")).toStdString();
    const std::vector<std::string> environment{"HOME=" + QFile::encodeName(home).toStdString(), "LC_ALL=C.UTF-8",
                                               "PATH=/usr/bin:/bin"};

    // Two layouts, with the stored defaults otherwise (/S /E /Y).
    QFile list(appFolder + QStringLiteral("/List.txt"));
    if (!list.open(QIODevice::WriteOnly) || list.write("Big\r\nEmpty\r\n") < 0)
        return fail("cannot write List.txt");
    list.close();
    const QString bigSource = root + QStringLiteral("/big-src");
    const QString bigTarget = root + QStringLiteral("/big-dst");
    const QString emptySource = root + QStringLiteral("/empty-src");
    const QString emptyTarget = root + QStringLiteral("/empty-dst");
    {
        Registry registry(home + QStringLiteral("/.config/Grenholt/Tavlo/registry.db"));
        (void)registry.SetStringValue(SettingsRoot + QStringLiteral("Big"), QStringLiteral("FromPath"), bigSource);
        (void)registry.SetStringValue(SettingsRoot + QStringLiteral("Big"), QStringLiteral("ToPath"), bigTarget);
        (void)registry.SetStringValue(SettingsRoot + QStringLiteral("Empty"), QStringLiteral("FromPath"), emptySource);
        (void)registry.SetStringValue(SettingsRoot + QStringLiteral("Empty"), QStringLiteral("ToPath"), emptyTarget);
    }

    const qint64 bigSize = qint64(config.gib * double(1LL << 30));
    std::printf("run_bench: a file of %.2f GiB; %d empty files in %d folders; %d cancel(s), in %s\n", config.gib,
                config.files, config.folders, config.rounds, qPrintable(root));
    QDir().mkpath(bigSource);
    if (!writeBigFile(bigSource + QStringLiteral("/big"), bigSize))
        return fail("cannot write the large file");

    // (a) How often the byte count moves: copytree's count, read ten times a second for two seconds.
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return fail("no pipe");
        const std::string target = QFile::encodeName(root + QStringLiteral("/progress-dst")).toStdString();
        const pid_t pid = start({COPYTREE_PATH, "--from", QFile::encodeName(bigSource).toStdString(), "--to", target,
                                 "-E", "-Y", "--progress"},
                                environment, pipeFds[1]);
        ::close(pipeFds[1]);
        if (pid < 0)
            return fail("copytree did not start");
        FILE* progress = ::fdopen(pipeFds[0], "r");
        std::vector<unsigned long long> readings;
        char line[128];
        while (readings.size() < 20 && std::fgets(line, sizeof line, progress)) {
            unsigned long long bytes = 0;
            if (std::sscanf(line, "copied %llu", &bytes) == 1)
                readings.push_back(bytes);
        }
        ::kill(pid, SIGINT);
        std::fclose(progress);
        waitFor(pid);
        int changes = 0;
        for (size_t i = 1; i < readings.size(); ++i)
            changes += readings[i] != readings[i - 1] ? 1 : 0;
        const double seconds = double(std::max<size_t>(readings.size(), 1)) / 10;
        std::printf("(a) byte count during the large copy: %d changes in %.1f s, %.1f a second   target >= 2: %s\n",
                    changes, seconds, changes / seconds, changes / seconds >= 2 ? "met" : "MISSED");
    }

    // (b) Cancel: SIGINT half a second into the large copy, then the time until the program has ended.
    std::vector<double> latencies;
    int finishedBefore = 0;
    bool clean = true;
    // With --busy: a writer that keeps the disk busy, 1 GiB at a time, each flushed.
    pid_t writer = -1;
    if (config.busy) {
        const std::string busyFile = QFile::encodeName(root + QStringLiteral("/busy")).toStdString();
        writer =
            start({"/bin/sh", "-c",
                   "while :; do dd if=/dev/zero of=\"$0\" bs=1M count=1024 conv=fdatasync 2>/dev/null; done", busyFile},
                  environment, -1, /*ownGroup*/ true);
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    for (int round = 0; round < config.rounds; ++round) {
        QDir(bigTarget).removeRecursively();
        const pid_t pid = start({program, "--run", "Big"}, environment);
        if (pid < 0)
            return fail("tavlo did not start");
        // Half a second into the copy: a signal before the run has begun, which a
        // loaded machine may take longer than that to reach, would end the program
        // before it can cancel anything.
        if (!copyBegun(pid, bigTarget)) {
            std::fprintf(stderr, "run_bench: tavlo --run of the large file did not begin its copy\n");
            ::kill(pid, SIGKILL);
            waitFor(pid);
            clean = false;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Clock::time_point signalled = Clock::now();
        ::kill(pid, SIGINT);
        const Ended ended = waitFor(pid);
        const double latency = msSince(signalled);
        if (QFileInfo(bigTarget + QStringLiteral("/big")).size() == bigSize && entriesOf(bigTarget) == 1) {
            ++finishedBefore; // the copy was done before the signal: a larger --gib measures
            continue;
        }
        latencies.push_back(latency);
        // A cancelled run leaves nothing of the file: no part of a copy, no temporary file.
        clean = clean && ended.status == 1 && entriesOf(bigTarget) == 0;
    }
    if (writer > 0) {
        ::kill(-writer, SIGKILL);
        waitFor(writer);
        QFile::remove(root + QStringLiteral("/busy"));
    }
    std::printf("(b) tavlo --run ends after SIGINT%s: median %.0f ms, at most %.0f ms (",
                config.busy ? " on a busy disk" : "", median(latencies),
                latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end()));
    for (const double latency : latencies)
        std::printf(" %.0f", latency);
    std::printf(" )   target <= 1000 ms: %s; nothing of the file left: %s",
                median(latencies) <= 1000 ? "met" : "MISSED", clean ? "yes" : "NO");
    if (finishedBefore > 0)
        std::printf("; %d run(s) done before the signal", finishedBefore);
    std::printf("\n");
    QFile::remove(bigSource + QStringLiteral("/big"));

    // (c) Peak memory of a run over many empty files.
    if (!makeEmptyFiles(emptySource, config.files, config.folders))
        return fail("cannot make the empty files");
    const Clock::time_point started = Clock::now();
    const pid_t pid = start({program, "--run", "Empty"}, environment);
    if (pid < 0)
        return fail("tavlo did not start");
    const Ended ended = waitFor(pid);
    const double mib = double(ended.peakKiB) / 1024;
    std::printf("(c) tavlo --run of %d empty files: exit %d in %.1f s, peak memory %.1f MiB   target < 128 MiB: %s\n",
                config.files, ended.status, msSince(started) / 1000, mib,
                ended.status == 0 && mib < 128 ? "met" : "MISSED");
    return clean && ended.status == 0 ? 0 : 1;
}
