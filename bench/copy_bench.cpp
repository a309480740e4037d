// Benchmark of the copy engine: a fresh copy of a tree against `cp -a`, and a
// repeat /M run that finds nothing to copy against `rsync -a` over an
// up-to-date copy. Prints medians, ratios and the peak memory of a fresh copy.
#include "Clock.h"
#include "CopyFile.h"
#include "EventLoopYield.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
constexpr int MaxDepth = 4;
const char* const CpPath = "/usr/bin/cp";
const char* const RsyncPath = "/usr/bin/rsync";

struct Config {
    int files = 20000;
    int folders = 400;
    int big = 20;
    qint64 bigSize = 16 * MiB;
    int rounds = 5;
    bool smoke = false;
};

// Counts what the engine logs; the lines themselves are not kept, as a
// window's log would be, so that the figures are the engine's own.
class BenchHost final : public CopyHost {
public:
    void setStatusText(const QString& text) override { m_status = text; }
    void appendLogLine(const QString& line) override
    {
        ++lines;
        if (line.startsWith(QLatin1String("Copy failed: ")))
            ++failureLines;
        else if (line.contains(QLatin1String("  -->  ")))
            ++fileLines;
    }
    qsizetype logLineCount() const override { return lines; }
    void setLogButtonEnabled(bool) override {}
    void setClearButtonEnabled(bool) override {}
    bool confirmOverwrite(const QString&) override
    {
        ++questions;
        return false;
    }
    void yield() override { m_yield(); }

    qsizetype lines = 0;
    qsizetype fileLines = 0;
    qsizetype failureLines = 0;
    qsizetype questions = 0;

private:
    QString m_status;
    EventLoopYield m_yield;
};

struct EngineResult {
    qsizetype fileLines = 0;
    qsizetype lines = 0;
    int failures = 0;
    qsizetype questions = 0;
};

EngineResult runEngine(const fs::path& from, const fs::path& to, bool archiveClear)
{
    CopyOptions options;
    options.FromPath = QFile::decodeName(from.c_str());
    options.ToPath = QFile::decodeName(to.c_str());
    options.SubDir = true;
    options.OverCopy = true;
    options.AttributeTurnOff = archiveClear;
    BenchHost host;
    RunFlags flags;
    flags.RunHeaderPending = true;
    CopyFile engine(host, flags, Clock::system());
    engine.CopyTree(options.FromPath, options.ToPath, options);
    return {host.fileLines, host.lines, engine.failureCount() + int(host.failureLines), host.questions};
}

// Fixed-seed generator, so every run builds the same tree.
class SplitMix {
public:
    explicit SplitMix(quint64 seed)
        : m_state(seed)
    {}
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    quint64 below(quint64 bound) { return next() % bound; }
    void fill(char* data, size_t size)
    {
        for (size_t done = 0; done < size; done += 8) {
            const quint64 word = next();
            std::memcpy(data + done, &word, std::min<size_t>(8, size - done));
        }
    }

private:
    quint64 m_state;
};

struct TreeFile {
    std::string path; // relative to the tree's root
    qint64 size = 0;
};

struct Tree {
    std::vector<std::string> folders; // relative, without the root
    std::vector<TreeFile> files;
    qint64 bytes = 0;
};

bool writeFile(const fs::path& path, const char* data, qint64 size, qint64 chunk)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (qint64 done = 0; ok && done < size;) {
        const ssize_t n = ::write(fd, data + (done % chunk), size_t(std::min(chunk - done % chunk, size - done)));
        ok = n > 0;
        done += n;
    }
    return ::close(fd) == 0 && ok;
}

std::optional<Tree> buildTree(const fs::path& root, const Config& config)
{
    SplitMix random(20240611);
    Tree tree;
    std::vector<int> depth{0};
    std::vector<std::string> paths{""};
    std::error_code error;
    fs::create_directory(root, error);
    if (error)
        return std::nullopt;
    // Each new folder goes under a random earlier one that is not yet at the deepest level.
    for (int i = 0; i < config.folders; ++i) {
        std::vector<int> parents;
        for (int j = 0; j < int(paths.size()); ++j) {
            if (depth[size_t(j)] < MaxDepth)
                parents.push_back(j);
        }
        const int parent = parents[random.below(parents.size())];
        char name[16];
        std::snprintf(name, sizeof name, "d%03d", i);
        const std::string path = paths[size_t(parent)].empty() ? name : paths[size_t(parent)] + '/' + name;
        fs::create_directory(root / path, error);
        if (error)
            return std::nullopt;
        paths.push_back(path);
        depth.push_back(depth[size_t(parent)] + 1);
        tree.folders.push_back(path);
    }
    const auto folderOf = [&](quint64 pick) {
        return tree.folders.empty() ? std::string() : tree.folders[pick % tree.folders.size()] + '/';
    };

    std::vector<char> buffer(size_t(16 * KiB));
    for (int i = 0; i < config.files; ++i) {
        const qint64 size = 1 * KiB + qint64(random.below(15 * KiB + 1));
        random.fill(buffer.data(), size_t(size));
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.dat", i);
        TreeFile file{folderOf(random.next()) + name, size};
        if (!writeFile(root / file.path, buffer.data(), size, size))
            return std::nullopt;
        tree.bytes += size;
        tree.files.push_back(std::move(file));
    }
    // Big files repeat one random mebibyte, so building them needs little memory.
    std::vector<char> chunk(size_t(std::min(config.bigSize, MiB)));
    for (int i = 0; i < config.big; ++i) {
        random.fill(chunk.data(), chunk.size());
        char name[32];
        std::snprintf(name, sizeof name, "big%02d.bin", i);
        TreeFile file{folderOf(random.next()) + name, config.bigSize};
        if (!writeFile(root / file.path, chunk.data(), config.bigSize, qint64(chunk.size())))
            return std::nullopt;
        tree.bytes += config.bigSize;
        tree.files.push_back(std::move(file));
    }
    return tree;
}

bool sameContent(const fs::path& a, const fs::path& b)
{
    QFile first(QFile::decodeName(a.c_str()));
    QFile second(QFile::decodeName(b.c_str()));
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    while (!first.atEnd()) {
        if (first.read(MiB) != second.read(MiB))
            return false;
    }
    return second.atEnd();
}

// Checks that copy mirrors source: the same folders and files, no others,
// every file with its size and modification time, and the content of a sample.
bool verifyCopy(const fs::path& source, const fs::path& copy, const Tree& tree, int contentEvery, std::string& why)
{
    std::error_code error;
    size_t files = 0;
    size_t folders = 0;
    for (auto it = fs::recursive_directory_iterator(copy, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_directory(error))
            ++folders;
        else
            ++files;
    }
    if (error) {
        why = "cannot walk " + copy.string() + ": " + error.message();
        return false;
    }
    if (files != tree.files.size() || folders != tree.folders.size()) {
        why = copy.string() + " holds " + std::to_string(files) + " files in " + std::to_string(folders) +
              " folders, expected " + std::to_string(tree.files.size()) + " in " + std::to_string(tree.folders.size());
        return false;
    }
    for (size_t i = 0; i < tree.files.size(); ++i) {
        const TreeFile& file = tree.files[i];
        struct stat from {};
        struct stat to {};
        if (::stat((source / file.path).c_str(), &from) != 0 || ::stat((copy / file.path).c_str(), &to) != 0 ||
            !S_ISREG(to.st_mode) || to.st_size != file.size || to.st_mtim.tv_sec != from.st_mtim.tv_sec ||
            to.st_mtim.tv_nsec != from.st_mtim.tv_nsec) {
            why = "missing or different (size or time): " + (copy / file.path).string();
            return false;
        }
        const bool bigFile = file.size > 16 * KiB;
        if (contentEvery > 0 && (bigFile || i % size_t(contentEvery) == 0) &&
            !sameContent(source / file.path, copy / file.path)) {
            why = "content differs: " + (copy / file.path).string();
            return false;
        }
    }
    return true;
}

struct Samples {
    std::vector<double> wall;
    std::vector<double> cpu; // user + system
};

double cpuMs(const struct rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Times work done in this process.
void timeHere(Samples& samples, const std::function<void()>& work)
{
    struct rusage before {};
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    work();
    samples.wall.push_back(msSince(start));
    ::getrusage(RUSAGE_SELF, &after);
    samples.cpu.push_back(cpuMs(after) - cpuMs(before));
}

// Runs a program with its output discarded, timed when samples are given;
// its exit status, or -1.
int runQuiet(const std::vector<std::string>& arguments, Samples* samples = nullptr)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    struct rusage usage {}; // the child's and its own children's
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (samples) {
        samples->wall.push_back(msSince(start));
        samples->cpu.push_back(cpuMs(usage));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// Removes a copy, then writes out what earlier runs left dirty, so that no
// run pays for another's write-back.
bool settle(const fs::path& work, const fs::path& remove = {})
{
    std::error_code error;
    if (!remove.empty())
        fs::remove_all(remove, error);
    const int fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    return !error;
}

void printSamples(const char* name, const Samples& samples)
{
    std::printf("  %-26s median %8.1f ms  cpu %8.1f ms   (", name, median(samples.wall), median(samples.cpu));
    for (size_t i = 0; i < samples.wall.size(); ++i)
        std::printf("%s%.0f", i ? " " : "", samples.wall[i]);
    std::printf(")\n");
}

void printRatio(const char* name, double ratio, double target)
{
    std::printf("  %-26s %6.2f   target <= %.1f: %s\n", name, ratio, target, ratio <= target ? "met" : "MISSED");
}

// The peak resident set of this process image (not of the image it was forked from).
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The child side of the memory measurement: one fresh copy and nothing else.
int childCopy(const QStringList& paths)
{
    if (paths.size() != 2)
        return 2;
    const fs::path from = QFile::encodeName(paths[0]).toStdString();
    const fs::path to = QFile::encodeName(paths[1]).toStdString();
    const EngineResult result = runEngine(from, to, false);
    std::printf("%lld %d %lld\n", qint64(result.fileLines), result.failures, peakKiB());
    return 0;
}

struct MemoryRun {
    qint64 peakKiB = -1;
    qsizetype fileLines = 0;
    int failures = 0;
};

// A fresh copy by a new process, so its peak memory is the engine's and not
// that of the benchmark that built the tree.
std::optional<MemoryRun> measureMemory(const fs::path& source, const fs::path& target)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child-copy"), QFile::decodeName(source.c_str()), QFile::decodeName(target.c_str())});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    if (fields.size() != 3)
        return std::nullopt;
    return MemoryRun{fields[2].toLongLong(), fields[0].toLongLong(), fields[1].toInt()};
}

int fail(const std::string& why)
{
    std::fprintf(stderr, "copy_bench: FAILED: %s\n", why.c_str());
    return 1;
}

bool checkMemory(const std::optional<MemoryRun>& run, const Tree& tree, std::string& why)
{
    if (!run || run->peakKiB < 0) {
        why = "the memory child did not run";
        return false;
    }
    if (run->fileLines != qsizetype(tree.files.size()) || run->failures != 0) {
        why = "the memory child copied " + std::to_string(run->fileLines) + " files with " +
              std::to_string(run->failures) + " failures";
        return false;
    }
    return true;
}

void printMemory(const MemoryRun& run, const Tree& tree)
{
    const double mib = double(run.peakKiB) / 1024;
    std::printf("  peak memory of a fresh copy: %.1f MiB (VmHWM of a process that runs only the engine copy of "
                "%zu files, Qt included)\n",
                mib, tree.files.size());
    if (tree.files.size() >= 100000)
        std::printf("  target at 100,000 files: < 64 MiB: %s\n", mib < 64 ? "met" : "MISSED");
    else
        std::printf("  (the 64 MiB target is for 100,000 files: copy_bench --memory-only --files 100000)\n");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times the copy engine against cp -a (fresh copy) and rsync -a (nothing to copy)."));
    const QCommandLineOption workOption(QStringLiteral("work"),
                                        QStringLiteral("Folder for the trees (default /var/tmp)."),
                                        QStringLiteral("dir"), QStringLiteral("/var/tmp"));
    const QCommandLineOption filesOption(QStringLiteral("files"), QStringLiteral("Small files (default 20000)."),
                                         QStringLiteral("n"));
    const QCommandLineOption foldersOption(QStringLiteral("folders"), QStringLiteral("Folders (default 400)."),
                                           QStringLiteral("n"));
    const QCommandLineOption bigOption(QStringLiteral("big"), QStringLiteral("16 MiB files (default 20)."),
                                       QStringLiteral("n"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Timed rounds (default 5)."),
                                          QStringLiteral("n"));
    const QCommandLineOption smokeOption(QStringLiteral("smoke"),
                                         QStringLiteral("A tiny tree and one round, to check that it all works."));
    const QCommandLineOption memoryOption(QStringLiteral("memory-only"),
                                          QStringLiteral("Only the peak memory of one fresh copy."));
    QCommandLineOption childOption(QStringLiteral("child-copy"));
    childOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions(
        {workOption, filesOption, foldersOption, bigOption, roundsOption, smokeOption, memoryOption, childOption});
    parser.addHelpOption();
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "copy_bench: %s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(childOption))
        return childCopy(parser.positionalArguments());

    Config config;
    config.smoke = parser.isSet(smokeOption);
    if (config.smoke) {
        config.files = 300;
        config.folders = 12;
        config.big = 1;
        config.bigSize = MiB;
        config.rounds = 1;
    }
    bool valid = parser.positionalArguments().isEmpty();
    const auto number = [&](const QCommandLineOption& option, int& value, int least) {
        if (!parser.isSet(option))
            return;
        bool ok = false;
        value = parser.value(option).toInt(&ok);
        valid = valid && ok && value >= least;
    };
    number(filesOption, config.files, 0);
    number(foldersOption, config.folders, 0);
    number(bigOption, config.big, 0);
    number(roundsOption, config.rounds, 1);
    if (!valid) {
        std::fprintf(stderr, "copy_bench: bad arguments\n%s", qPrintable(parser.helpText()));
        return 2;
    }

    QTemporaryDir workDir(parser.value(workOption) + QStringLiteral("/copy_bench-XXXXXX"));
    if (!workDir.isValid())
        return fail("cannot make a work folder under " + parser.value(workOption).toStdString());
    const fs::path work = QFile::encodeName(workDir.path()).toStdString();
    const fs::path source = work / "source";
    const fs::path engineCopy = work / "engine-copy";
    const fs::path cpCopy = work / "cp-copy";
    const fs::path archiveCopy = work / "archive-copy";
    const fs::path rsyncCopy = work / "rsync-copy";
    const int contentEvery = config.smoke ? 1 : 64;
    std::string why;

    const bool memoryOnly = parser.isSet(memoryOption);
    std::printf("copy_bench: %d files of 1-16 KiB in %d folders (up to %d deep) + %d files of %lld MiB, %s, in %s\n",
                config.files, config.folders, MaxDepth, config.big, config.bigSize / MiB,
                memoryOnly ? "memory only" : (std::to_string(config.rounds) + " round(s)").c_str(), work.c_str());
    std::fflush(stdout);
    const auto built = buildTree(source, config);
    if (!built)
        return fail("cannot build the tree under " + source.string());
    const Tree& tree = *built;
    settle(work);
    std::printf("  tree built: %zu files, %.1f MiB\n", tree.files.size(), double(tree.bytes) / MiB);

    if (memoryOnly) {
        const auto memory = measureMemory(source, engineCopy);
        if (!checkMemory(memory, tree, why) || !verifyCopy(source, engineCopy, tree, contentEvery, why))
            return fail(why);
        printMemory(*memory, tree);
        return 0;
    }

    // (a) A fresh copy into a folder that does not exist yet.
    Samples engineFresh;
    Samples cpFresh;
    for (int round = 0; round < config.rounds; ++round) {
        const int checkContent = round == 0 ? contentEvery : 0;
        const auto engineRun = [&]() -> bool {
            EngineResult result;
            timeHere(engineFresh, [&] { result = runEngine(source, engineCopy, false); });
            if (result.fileLines != qsizetype(tree.files.size()) || result.failures != 0 || result.questions != 0) {
                why = "the engine's fresh copy logged " + std::to_string(result.fileLines) + " files and " +
                      std::to_string(result.failures) + " failures, expected " + std::to_string(tree.files.size());
                return false;
            }
            return verifyCopy(source, engineCopy, tree, checkContent, why) && settle(work, engineCopy);
        };
        const auto cpRun = [&]() -> bool {
            if (runQuiet({CpPath, "-a", source.string(), cpCopy.string()}, &cpFresh) != 0) {
                why = "cp -a failed";
                return false;
            }
            return verifyCopy(source, cpCopy, tree, checkContent, why) && settle(work, cpCopy);
        };
        // Take turns at going first, so neither always meets the caches as the other left them.
        const bool ok = round % 2 == 0 ? engineRun() && cpRun() : cpRun() && engineRun();
        if (!ok)
            return fail(why);
    }
    const auto memory = measureMemory(source, engineCopy);
    if (!checkMemory(memory, tree, why) || !verifyCopy(source, engineCopy, tree, 0, why))
        return fail(why);
    settle(work, engineCopy);

    // (b) Nothing to copy: the engine's /M run after one that cleared every
    // archive bit, and rsync over a copy it has just brought up to date.
    const EngineResult first = runEngine(source, archiveCopy, true);
    if (first.fileLines != qsizetype(tree.files.size()) || first.failures != 0)
        return fail("the first /M run copied " + std::to_string(first.fileLines) + " files with " +
                    std::to_string(first.failures) + " failures");
    const bool haveRsync = ::access(RsyncPath, X_OK) == 0;
    if (haveRsync && runQuiet({RsyncPath, "-a", source.string() + '/', rsyncCopy.string() + '/'}) != 0)
        return fail("the first rsync -a failed");
    settle(work);
    Samples engineRepeat;
    Samples rsyncRepeat;
    for (int round = 0; round < config.rounds; ++round) {
        const auto engineRun = [&]() -> bool {
            EngineResult result;
            timeHere(engineRepeat, [&] { result = runEngine(source, archiveCopy, true); });
            if (result.lines != 0 || result.failures != 0) {
                why = "the repeat /M run logged " + std::to_string(result.fileLines) + " files in " +
                      std::to_string(result.lines) + " lines, expected none";
                return false;
            }
            return true;
        };
        const auto rsyncRun = [&]() -> bool {
            if (!haveRsync)
                return true;
            if (runQuiet({RsyncPath, "-a", source.string() + '/', rsyncCopy.string() + '/'}, &rsyncRepeat) == 0)
                return true;
            why = "rsync -a failed";
            return false;
        };
        const bool ok = round % 2 == 0 ? engineRun() && rsyncRun() : rsyncRun() && engineRun();
        if (!ok)
            return fail(why);
    }
    if (!verifyCopy(source, archiveCopy, tree, contentEvery, why))
        return fail(why);

    std::printf("(a) fresh copy of the tree\n");
    printSamples("engine CopyTree /S /Y", engineFresh);
    printSamples("cp -a", cpFresh);
    printRatio("ratio engine / cp -a", median(engineFresh.wall) / median(cpFresh.wall), 1.1);
    std::printf("(b) repeat run, nothing to copy\n");
    printSamples("engine CopyTree /S /Y /M", engineRepeat);
    if (haveRsync) {
        printSamples("rsync -a", rsyncRepeat);
        printRatio("ratio engine / rsync -a", median(engineRepeat.wall) / median(rsyncRepeat.wall), 1.0);
    } else {
        std::printf("  rsync comparison skipped: %s not found (install it with `apt-get install rsync`, or run "
                    "bench/run, which does)\n",
                    RsyncPath);
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("memory\n");
    printMemory(*memory, tree);
    std::printf("  (for reference, this whole benchmark process: ru_maxrss %.1f MiB)\n",
                double(usage.ru_maxrss) / 1024);
    return 0;
}
