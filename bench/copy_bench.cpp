// Benchmark of the copy engine, run as whole processes of tools/copytree: a
// fresh copy of a tree against `cp -a`, and a repeat /M run that finds nothing
// to copy against `rsync -a` over an up-to-date copy. Prints medians, ratios
// and the peak memory of a fresh copy; --scale compares the time per file of
// a tree and of one that many times larger; --verify times the preview, /V
// and --check against their yardsticks.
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

// Builds a reproducible tree in a temporary work folder, then times other programs on it as child
// processes, stopping at the first run that fails its check. One copy measurement goes through
// runCopytree, which starts the program with runProcess and counts the lines of its log; copiedAll
// and verifyCopy then judge the result, and settle clears up before the next run. Timings gather
// in Samples objects, which are reduced to medians once the rounds are over. Peak memory takes
// another route: the program starts itself again as a small process that makes the copy and prints
// its numbers back. A failure travels as text in why up to fail and ends with status 1, while a
// missed target is only printed.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
// Deepest level of a folder, counting the root as 0: only folders at levels 0 to 3 may become
// parents.
constexpr int MaxDepth = 4;
const char* const CpPath = "/usr/bin/cp";
const char* const RsyncPath = "/usr/bin/rsync";

// The defaults give about 166 MiB of small files (20000 at 8.5 KiB on average) and 320 MiB of big
// ones. main first applies the smoke values, then whatever options were given.
struct Config {
    int files = 20000;
    int folders = 400;
    int big = 20;
    qint64 bigSize = 16 * MiB;
    int rounds = 5;
    // Also makes main and compareOnlyChanged compare the content of every file instead of a
    // sample, and keeps compareVerify from dropping the caches.
    bool smoke = false;
    // Small files of no bytes instead of 1 to 16 KiB.
    bool empty = false;
};

// Fixed-seed generator, so every run builds the same tree.
class SplitMix {
public:
    explicit SplitMix(quint64 seed)
        : m_state(seed)
    {}
    // The state advances by a fixed odd step and wraps at 64 bits, so it passes through all 2^64
    // values before repeating; the shifts and multiplications then mix it into the result. Each
    // call changes what later calls return, so an extra draw in buildTree alters the rest of the
    // tree.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. The bound must not be zero, as the remainder would be undefined.
    quint64 below(quint64 bound) { return next() % bound; }
    // Draws one word for every 8 bytes and cuts the last one to what is left: 1025 bytes take 129
    // words, the last giving a single byte. Size 0 draws nothing.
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

// The expectation that copies are held to: copiedAll compares the number of logged files with it,
// verifyCopy the counts, paths and sizes.
struct Tree {
    std::vector<std::string> folders; // relative, without the root
    std::vector<TreeFile> files;
    // Sum of the file sizes; compareVerify expects exactly this number in the last line of a
    // preview.
    qint64 bytes = 0;
};

// Writes size bytes by repeating the first chunk bytes of data. With size 0 the loop does not run,
// so a chunk of 0 is fine there and creates an empty file; otherwise chunk must be positive.
bool writeFile(const fs::path& path, const char* data, qint64 size, qint64 chunk)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    for (qint64 done = 0; ok && done < size;) {
        // Resumes where the last write stopped, also after a short one. With a chunk of 1 MiB and
        // 300000 bytes done, it asks for the remaining 748576 bytes of the chunk, and the
        // following write starts again at the beginning of data.
        const ssize_t n = ::write(fd, data + (done % chunk), size_t(std::min(chunk - done % chunk, size - done)));
        ok = n > 0;
        done += n;
    }
    // close comes first in the condition so that the descriptor is released after a failed write
    // too. An error that close reports counts as a failed file.
    return ::close(fd) == 0 && ok;
}

// Makes the folders, then the small files, then the big ones, and records each after it has been
// created. The parent of root must exist. Returns nothing at the first failure and leaves what was
// made for the owner of the work folder to remove.
std::optional<Tree> buildTree(const fs::path& root, const Config& config)
{
    SplitMix random(20240611);
    Tree tree;
    // depth and paths run in parallel. Entry 0 is the root, with level 0 and an empty path, so
    // there is at least one possible parent whatever the random choices were.
    std::vector<int> depth{0};
    std::vector<std::string> paths{""};
    std::error_code error;
    fs::create_directory(root, error);
    if (error)
        return std::nullopt;
    // Each new folder goes under a random earlier one that is not yet at the deepest level.
    for (int i = 0; i < config.folders; ++i) {
        // The candidates are gathered anew for each folder, so the work grows with the square of
        // the folder count. That happens before the timed runs and does not enter their results.
        std::vector<int> parents;
        for (int j = 0; j < int(paths.size()); ++j) {
            if (depth[size_t(j)] < MaxDepth)
                parents.push_back(j);
        }
        const int parent = parents[random.below(parents.size())];
        char name[16];
        std::snprintf(name, sizeof name, "d%03d", i);
        // A folder directly under the root must get no leading slash: root / path would take
        // "/d000" as an absolute path and drop the root.
        const std::string path = paths[size_t(parent)].empty() ? name : paths[size_t(parent)] + '/' + name;
        fs::create_directory(root / path, error);
        if (error)
            return std::nullopt;
        paths.push_back(path);
        depth.push_back(depth[size_t(parent)] + 1);
        tree.folders.push_back(path);
    }
    // Gives a folder with its trailing slash, ready for a file name to be appended, or an empty
    // string when there are no folders, which puts the files in the root.
    const auto folderOf = [&](quint64 pick) {
        return tree.folders.empty() ? std::string() : tree.folders[pick % tree.folders.size()] + '/';
    };

    // Fits the largest small file, 16 KiB.
    std::vector<char> buffer(size_t(16 * KiB));
    for (int i = 0; i < config.files; ++i) {
        // below(15361) gives 0 to 15360, so sizes run from 1024 to 16384 bytes. An empty tree
        // makes no draw here, so its files land in other folders than those of a normal tree.
        const qint64 size = config.empty ? 0 : 1 * KiB + qint64(random.below(15 * KiB + 1));
        random.fill(buffer.data(), size_t(size));
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.dat", i);
        TreeFile file{folderOf(random.next()) + name, size};
        // Passing the size as the chunk too writes the buffer once, without repeating.
        if (!writeFile(root / file.path, buffer.data(), size, size))
            return std::nullopt;
        tree.bytes += size;
        tree.files.push_back(std::move(file));
    }
    // Big files repeat one random mebibyte, so building them needs little memory.
    std::vector<char> chunk(size_t(std::min(config.bigSize, MiB)));
    for (int i = 0; i < config.big; ++i) {
        // Refilled for each big file, so big files differ from one another although each repeats
        // its own block.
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

// Compares block by block, so that large files are not held in memory whole. A difference in
// length shows either as unequal blocks or at the end: if a is 1 MiB and b 2 MiB, the first blocks
// match and the final atEnd on b gives false. Two empty files are equal.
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
    // Uses the error_code forms, so a folder that cannot be read ends the loop instead of
    // throwing. The error has to be looked at before the counts, which are incomplete in that
    // case.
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
    // Equal counts and the loop below complete each other: if as many files were counted as the
    // tree lists, and each listed path exists, there is no room for an extra file.
    if (files != tree.files.size() || folders != tree.folders.size()) {
        why = copy.string() + " holds " + std::to_string(files) + " files in " + std::to_string(folders) +
              " folders, expected " + std::to_string(tree.files.size()) + " in " + std::to_string(tree.folders.size());
        return false;
    }
    for (size_t i = 0; i < tree.files.size(); ++i) {
        const TreeFile& file = tree.files[i];
        // The size is held against the recorded one, the modification time against the source as
        // it is now, down to the nanosecond. A copy that keeps whole seconds only would fail here.
        struct stat from {};
        struct stat to {};
        if (::stat((source / file.path).c_str(), &from) != 0 || ::stat((copy / file.path).c_str(), &to) != 0 ||
            !S_ISREG(to.st_mode) || to.st_size != file.size || to.st_mtim.tv_sec != from.st_mtim.tv_sec ||
            to.st_mtim.tv_nsec != from.st_mtim.tv_nsec) {
            why = "missing or different (size or time): " + (copy / file.path).string();
            return false;
        }
        // Small files end at 16 KiB, so anything larger is one of the big files, which are
        // compared whenever content is compared at all.
        const bool bigFile = file.size > 16 * KiB;
        // contentEvery is tested first, as 0 means no content check and would otherwise be a
        // division by zero. With 64 and the default tree, this reads 313 of the 20000 small files
        // and all 20 big ones.
        if (contentEvery > 0 && (bigFile || i % size_t(contentEvery) == 0) &&
            !sameContent(source / file.path, copy / file.path)) {
            why = "content differs: " + (copy / file.path).string();
            return false;
        }
    }
    return true;
}

// Entries of wall and cpu at the same index belong to the same run. Runs that are given the same
// object add to it, which is how the rounds of one measurement come together.
struct Samples {
    std::vector<double> wall;
    std::vector<double> cpu; // user + system
    qint64 peakKiB = 0;      // the largest resident set of any sample
};

// Sums the seconds and the microseconds separately: 1 s 500000 us of user time and 250000 us of
// system time give 1000 + 750 = 1750 ms.
double cpuMs(const struct rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The steady clock does not jump when the system time is set during a run.
double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs a program with its output going to output (default: discarded), timed
// when samples are given; its exit status, or -1.
int runProcess(const std::vector<std::string>& arguments, Samples* samples = nullptr, const fs::path& output = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected. Error messages of the program still appear among those
    // of the benchmark.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.empty() ? "/dev/null" : output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // The pointers refer to the strings in arguments, which must stay unchanged until the spawn is
    // done. There is no shell in between, so blanks in a path need no quoting.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument has to be the path of the program.
    // The time counted from just before this call includes starting the process and its exit.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    struct rusage usage {}; // the child's and its own children's
    // wait4 reports the usage of this one child, where getrusage for children would add up the
    // earlier runs as well. A wait interrupted by a signal is taken up again.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // Samples are added whatever the exit status was; the callers judge the status and stop before
    // printing medians of a failed measurement.
    if (samples) {
        samples->wall.push_back(msSince(start));
        samples->cpu.push_back(cpuMs(usage));
        // Linux gives ru_maxrss in KiB, hence the name of the field.
        samples->peakKiB = std::max<qint64>(samples->peakKiB, usage.ru_maxrss);
    }
    // A program ended by a signal gives -1, like one that could not be started. Real exit statuses
    // are 0 to 255, so the two cannot be confused.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What one copytree run logged.
struct CopyRun {
    int status = -1;
    qsizetype fileLines = 0;
    qsizetype failureLines = 0;
    qsizetype otherLines = 0; // the run header and its separator, leftovers, skipped folders
};

// One whole copytree process: /E /Y (with /M when archiveClear). /E, not /S
// alone: with /S alone a failed copy ends its folder's call, so that mode
// copies one file after the other.
CopyRun runCopytree(const fs::path& from, const fs::path& to, bool archiveClear, const fs::path& output,
                    Samples* samples = nullptr, const std::vector<std::string>& more = {})
{
    std::vector<std::string> arguments{COPYTREE_PATH, "--from", from.string(), "--to", to.string(), "-E", "-Y"};
    // The attribute cache, which the program keeps in the user's cache folder, goes with the work folder here.
    arguments.insert(arguments.end(), {"--cache-folder", (output.parent_path() / "attributes").string()});
    if (archiveClear)
        arguments.push_back("-M");
    arguments.insert(arguments.end(), more.begin(), more.end());
    CopyRun run;
    run.status = runProcess(arguments, samples, output);
    // Without a readable log the counts stay at 0 and only the status is known, which copiedAll
    // refuses for a tree that has files.
    QFile log(QFile::decodeName(output.c_str()));
    if (!log.open(QIODevice::ReadOnly))
        return run;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine();
        // Failure lines are taken out first, so that one which also contains the arrow is not
        // counted as a copied file. Summary lines and blank ones are passed over; whatever remains
        // counts as other, which a repeat run must not have. readLine keeps the line end, so a
        // blank line is "\n".
        if (line.startsWith("Copy failed: "))
            ++run.failureLines;
        else if (line.contains("  -->  "))
            ++run.fileLines;
        else if (!line.startsWith("Status: ") && !line.startsWith("Failed: ") && line != "\n")
            ++run.otherLines;
    }
    return run;
}

// An exit status of 0 is not enough: the log must also name as many files as the tree holds and no
// failure. Sets why only when it returns false.
bool copiedAll(const CopyRun& run, const Tree& tree, const char* what, std::string& why)
{
    if (run.status == 0 && run.fileLines == qsizetype(tree.files.size()) && run.failureLines == 0)
        return true;
    why = std::string(what) + " exited with " + std::to_string(run.status) + " after logging " +
          std::to_string(run.fileLines) + " files and " + std::to_string(run.failureLines) + " failures, expected " +
          std::to_string(tree.files.size()) + " files";
    return false;
}

// Works on its own sorted copy, so the caller's samples keep the order of the rounds. Needs at
// least one sample. An even count takes the mean of the middle two: 10, 20, 30 and 40 give 25.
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
    // syncfs writes out the file system that holds the work folder, not every mounted one. Coming
    // after the removal, it also covers the changes the removal made.
    const int fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    // Tells only whether the removal succeeded. Removing a path that does not exist is no error.
    return !error;
}

// Needs at least one run in samples. The single times follow in the order of the rounds, so an
// outlier or an effect of who went first can be seen beside the median.
void printSamples(const char* name, const Samples& samples)
{
    std::printf("  %-28s median %8.1f ms  cpu %8.1f ms   (", name, median(samples.wall), median(samples.cpu));
    for (size_t i = 0; i < samples.wall.size(); ++i)
        std::printf("%s%.0f", i ? " " : "", samples.wall[i]);
    std::printf(")\n");
}

// For times, where less is better; a ratio equal to the target meets it. The verdict is text only
// and does not change the exit status.
void printRatio(const char* name, double ratio, double target)
{
    std::printf("  %-28s %6.2f   target <= %.2f: %s\n", name, ratio, target, ratio <= target ? "met" : "MISSED");
}

// The larger limit is tested first, since a tree of a million files would also pass the second
// test. Below 100000 files, as with the default tree, the figure appears without a target. Exactly
// 65536 KiB is 64.0 MiB and misses the smaller target, which asks for less.
void printMemory(qint64 peakKiB, const Tree& tree)
{
    const double mib = double(peakKiB) / 1024;
    std::printf("  peak memory of a fresh copy: %.1f MiB (ru_maxrss of the copytree process, Qt included; %zu files in "
                "%zu folders)\n",
                mib, tree.files.size(), tree.folders.size());
    if (tree.files.size() >= 1000000)
        std::printf("  target at 1,000,000 files: < 128 MiB: %s\n", mib < 128 ? "met" : "MISSED");
    else if (tree.files.size() >= 100000)
        std::printf("  target at 100,000 files: < 64 MiB: %s\n", mib < 64 ? "met" : "MISSED");
}

// A fresh copy by copytree, started from a new process of this program: a
// process started from one that holds the whole tree's list would count that
// list's pages in its peak (the kernel carries the peak across exec).
std::optional<std::pair<CopyRun, Samples>> measureMemory(const fs::path& source, const fs::path& target,
                                                         const fs::path& output)
{
    QProcess child;
    // Errors of the child go straight to the terminal, while its standard output is kept back to
    // be parsed below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // childCopy reads the three paths by position: source, target, output.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child-copy"), QFile::decodeName(source.c_str()), QFile::decodeName(target.c_str()),
                 QFile::decodeName(output.c_str())});
    // Waits without a time limit, as a large tree can take long. An exit code of 0 only says that
    // the child delivered its line; how copytree itself ended is the first field.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    // simplified removes the line end and merges blanks, so a complete line gives exactly the six
    // fields that childCopy prints.
    const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
    if (fields.size() != 6)
        return std::nullopt;
    // The count of other lines is not passed on by the child and is set to 0 here.
    CopyRun run{fields[0].toInt(), fields[1].toLongLong(), fields[2].toLongLong(), 0};
    Samples samples;
    samples.peakKiB = fields[3].toLongLong();
    samples.wall.push_back(fields[4].toDouble());
    samples.cpu.push_back(fields[5].toDouble());
    return std::pair(run, samples);
}

// The child side of measureMemory.
int childCopy(const QStringList& paths)
{
    // Answers with 2, the status that main uses for bad arguments, and the parent treats it as no
    // measurement.
    if (paths.size() != 3)
        return 2;
    Samples samples;
    const CopyRun run =
        runCopytree(QFile::encodeName(paths[0]).toStdString(), QFile::encodeName(paths[1]).toStdString(), false,
                    QFile::encodeName(paths[2]).toStdString(), &samples);
    // The order and number of fields must match what measureMemory takes apart. A failed copy is
    // reported in the first field, so that the parent can say what went wrong.
    std::printf("%d %lld %lld %lld %.1f %.1f\n", run.status, qint64(run.fileLines), qint64(run.failureLines),
                samples.peakKiB, samples.wall.front(), samples.cpu.front());
    return 0;
}

// Callers return its result directly, so main ends normally and the destructor of the work folder
// still removes the trees.
int fail(const std::string& why)
{
    std::fprintf(stderr, "copy_bench: FAILED: %s\n", why.c_str());
    return 1;
}

// Counterpart of printRatio for rates, where more is better.
void printAtLeast(const char* name, double ratio, double target)
{
    std::printf("  %-28s %6.2f   target >= %.2f: %s\n", name, ratio, target, ratio >= target ? "met" : "MISSED");
}

// Writes out what is dirty, then, where allowed (root), empties the page
// cache, so that the next run reads the disk; false where it is not allowed.
bool dropCaches(const fs::path& work)
{
    // The kernel drops only clean pages, so what is dirty has to reach the disk first.
    settle(work);
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Writing 3 drops the cached folder entries and inodes as well as file content. It works on
    // the whole machine, not just on the work folder.
    const bool dropped = ::write(fd, "3", 1) == 1;
    ::close(fd);
    return dropped;
}

// The last line of a run's output.
QByteArray lastLine(const fs::path& output)
{
    QFile file(QFile::decodeName(output.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Without trimmed, the line end of the file would leave an empty last element. It also cuts
    // blanks at the end of the line, so texts compared with the result must have none there.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return lines.isEmpty() ? QByteArray() : lines.last();
}

// Repeat runs that find nothing to copy: copytree over copy, against rsync -a
// over rsyncCopy when it is there, taking turns at going first. False, with
// why, when a run copied or logged anything or failed.
struct RepeatRuns {
    // Callers fill this structure by position, so the order of the fields must not change without
    // them.
    fs::path source;
    fs::path copy;
    fs::path rsyncCopy;
    fs::path output;
    bool archiveClear = false;
    std::vector<std::string> flags;
    // Used only in the text of a failure; the option itself reaches copytree through archiveClear
    // or flags.
    const char* option = "";
};

// Adds one sample per round to engineSamples and, with rsync present, to rsyncSamples. Ends at the
// first run that fails, which leaves the samples incomplete.
bool timeRepeatRuns(const RepeatRuns& runs, int rounds, bool haveRsync, Samples& engineSamples, Samples& rsyncSamples,
                    std::string& why)
{
    for (int round = 0; round < rounds; ++round) {
        const auto engineRun = [&]() -> bool {
            const CopyRun run =
                runCopytree(runs.source, runs.copy, runs.archiveClear, runs.output, &engineSamples, runs.flags);
            // Requires a log without a single file, failure or other line. A run that copied even
            // one file would have timed something else than the pure comparison.
            if (run.status == 0 && run.fileLines == 0 && run.failureLines == 0 && run.otherLines == 0)
                return true;
            why = std::string("the repeat ") + runs.option + " run logged " + std::to_string(run.fileLines) +
                  " files and " + std::to_string(run.failureLines + run.otherLines) + " other lines, expected none";
            return false;
        };
        const auto rsyncRun = [&]() -> bool {
            // Counts as success without a sample, so callers must not take the median of
            // rsyncSamples when rsync is missing.
            if (!haveRsync)
                return true;
            // The slash after the source makes rsync take the content of the folder instead of
            // creating the folder itself inside the target.
            if (runProcess({RsyncPath, "-a", runs.source.string() + '/', runs.rsyncCopy.string() + '/'},
                           &rsyncSamples) == 0)
                return true;
            why = "rsync -a failed";
            return false;
        };
        // Even rounds start with copytree, odd ones with rsync. The second run is skipped when the
        // first one fails, so why keeps the first reason.
        const bool ok = round % 2 == 0 ? engineRun() && rsyncRun() : rsyncRun() && engineRun();
        if (!ok)
            return false;
    }
    return true;
}

// The first line of a measurement on the benchmark tree: what it times, on what, where.
void announce(const char* what, const fs::path& work, const Config& config)
{
    std::printf("copy_bench: %s, %d files of 1-16 KiB in %d folders + %d files of %lld MiB, %d round(s), in %s\n", what,
                config.files, config.folders, config.big, config.bigSize / MiB, config.rounds, work.c_str());
    // Shows the line before the long building of the tree even when the output goes to a pipe or a
    // file, where it would otherwise stay in the buffer.
    std::fflush(stdout);
}

// (f) /N over a copy that is up to date (an untimed /N run has just made it)
// against rsync -a over its own up-to-date copy: both look at each source
// file and its target, and copy nothing. Warm cache, as (b).
int compareOnlyChanged(const fs::path& work, const Config& config)
{
    const fs::path source = work / "source";
    const fs::path changedCopy = work / "changed-copy";
    const fs::path rsyncCopy = work / "rsync-copy";
    const fs::path output = work / "copytree.out";
    announce("/N over an unchanged copy", work, config);
    const auto built = buildTree(source, config);
    if (!built)
        return fail("cannot build the tree under " + source.string());
    const Tree& tree = *built;
    std::string why;
    const std::vector<std::string> onlyChanged{"-N"};
    // Makes the copy that the timed runs find unchanged. It gets no samples, and as the target
    // does not exist yet it must log every file.
    if (!copiedAll(runCopytree(source, changedCopy, false, output, nullptr, onlyChanged), tree, "the first /N run",
                   why))
        return fail(why);
    // A missing rsync leaves out the comparison, whereas an rsync that fails ends the benchmark.
    const bool haveRsync = ::access(RsyncPath, X_OK) == 0;
    if (haveRsync && runProcess({RsyncPath, "-a", source.string() + '/', rsyncCopy.string() + '/'}) != 0)
        return fail("the first rsync -a failed");
    settle(work);
    Samples engineRuns;
    Samples rsyncRuns;
    if (!timeRepeatRuns({source, changedCopy, rsyncCopy, output, false, onlyChanged, "/N"}, config.rounds, haveRsync,
                        engineRuns, rsyncRuns, why))
        return fail(why);
    // Finding nothing to copy is only right if the copy really matches, so this is checked after
    // the timed runs, outside their times.
    if (!verifyCopy(source, changedCopy, tree, config.smoke ? 1 : 64, why))
        return fail(why);
    std::printf("(f) /N over an unchanged copy\n");
    printSamples("copytree /E /Y /N", engineRuns);
    if (haveRsync) {
        printSamples("rsync -a", rsyncRuns);
        // Stays inside the branch because rsyncRuns is empty without rsync and has no median.
        printRatio("ratio copytree / rsync -a", median(engineRuns.wall) / median(rsyncRuns.wall), 0.6);
    } else {
        std::printf("  rsync comparison skipped: %s not found\n", RsyncPath);
    }
    return 0;
}

// The preview of the tree against the repeat /M run that finds nothing to copy
// (warm cache, as (b) of the main run); a fresh /V copy with its flush against
// a plain fresh copy with its flush; --check of the /V copy against `cat` of
// its files. The last two with a cold cache where it can be dropped (as root).
int compareVerify(const fs::path& work, const Config& config)
{
    const fs::path source = work / "source";
    const fs::path archiveCopy = work / "archive-copy";
    // Target of the preview of a fresh copy. It must not come into being, and previewRun fails if
    // it does.
    const fs::path missing = work / "no-copy-yet";
    const fs::path plainCopy = work / "plain-copy";
    const fs::path verifiedCopy = work / "verified-copy";
    const fs::path output = work / "copytree.out";
    announce("preview, /V and --check", work, config);
    const auto built = buildTree(source, config);
    if (!built)
        return fail("cannot build the tree under " + source.string());
    const Tree& tree = *built;
    // A smoke run leaves the machine's cache alone.
    const bool cold = !config.smoke && dropCaches(work);
    // Whether caches can be dropped is settled once by the first attempt, so both sides of each
    // later comparison run under the same condition.
    std::printf("  tree built: %zu files, %.1f MiB; cache for /V and --check: %s\n", tree.files.size(),
                double(tree.bytes) / MiB, cold ? "cold (drop_caches before each run)" : "warm (cannot drop caches)");
    std::fflush(stdout);
    std::string why;

    // (c) Preview: of a fresh copy (every file listed), and of the /M run over an up-to-date copy (none listed).
    if (!copiedAll(runCopytree(source, archiveCopy, true, output), tree, "the first /M run", why))
        return fail(why);
    settle(work);
    Samples repeat;
    Samples previewFresh;
    Samples previewRepeat;
    // The floor of any walk that needs every file's size: one stat per entry, nothing decided.
    Samples sizes;
    // Printing the size makes find ask for it on every entry. The doubled backslash hands \n to
    // find, which turns it into a line end itself.
    const std::string sizesCommand = "find '" + source.string() + "' -printf '%s\\n' >/dev/null";
    // A smoke tree has 300 small files and 1 big one, so the line must read "total", a tab, "301
    // files", a tab and the exact bytes. A preview that is off by one byte fails.
    const QByteArray allListed = "total\t" + QByteArray::number(qsizetype(tree.files.size())) + " files\t" +
                                 QByteArray::number(tree.bytes) + " bytes";
    for (int round = 0; round < config.rounds; ++round) {
        const auto repeatRun = [&]() -> bool {
            const CopyRun run = runCopytree(source, archiveCopy, true, output, &repeat);
            if (run.status == 0 && run.fileLines == 0 && run.failureLines == 0 && run.otherLines == 0)
                return true;
            why = "the repeat /M run logged lines";
            return false;
        };
        const auto previewRun = [&](const fs::path& to, bool archive, Samples& samples,
                                    const QByteArray& expected) -> bool {
            const CopyRun run = runCopytree(source, to, archive, output, &samples, {"--preview"});
            // Checks the exit status, the total and that the absent target is still absent: a
            // preview that creates its target has changed the disk.
            if (run.status == 0 && lastLine(output) == expected && !fs::exists(missing))
                return true;
            why = "the preview ended with \"" + lastLine(output).toStdString() + "\", expected \"" +
                  expected.toStdString() + "\"";
            return false;
        };
        // The two previews stay together as one side, which takes turns with the repeat run.
        const auto previews = [&] {
            return previewRun(missing, false, previewFresh, allListed) &&
                   previewRun(archiveCopy, true, previewRepeat, "total\t0 files\t0 bytes");
        };
        const bool ok = round % 2 == 0 ? repeatRun() && previews() : previews() && repeatRun();
        if (!ok)
            return fail(why);
        // The search runs last in each round and does not take turns, so the entries of the source
        // have just been visited when it starts.
        if (runProcess({"/bin/sh", "-c", sizesCommand}, &sizes) != 0)
            return fail("find over the source failed");
    }
    // This copy has served its purpose; removing it makes room for the two copies that follow.
    settle(work, archiveCopy);

    // (d) Fresh copies with the flush at the end of a run, plain and verified.
    Samples plain;
    Samples verified;
    for (int round = 0; round < config.rounds; ++round) {
        // Content is compared in the first round only, to save reading both trees again. Later
        // rounds still check counts, sizes and times.
        const int checkContent = round == 0 ? 64 : 0;
        // Takes the flags by value, as it appends one of its own.
        const auto copyRun = [&](const fs::path& to, Samples& samples, std::vector<std::string> flags) -> bool {
            fs::remove_all(to);
            // Both branches write out dirty data, since dropCaches calls settle. The old copy is
            // removed before, so the effects of the removal are not left for the timed run.
            cold ? dropCaches(work) : settle(work);
            // Both kinds of copy get the flush, so neither can look faster by leaving its data
            // unwritten.
            flags.push_back("--flush");
            return copiedAll(runCopytree(source, to, false, output, &samples, flags), tree, "copytree", why) &&
                   verifyCopy(source, to, tree, checkContent, why);
        };
        const bool ok = round % 2 == 0 ? copyRun(plainCopy, plain, {}) && copyRun(verifiedCopy, verified, {"-V"})
                                       : copyRun(verifiedCopy, verified, {"-V"}) && copyRun(plainCopy, plain, {});
        if (!ok)
            return fail(why);
    }
    // Only the plain copy goes; the verified one is what the next part reads.
    settle(work, plainCopy);

    // (e) --check of the last verified copy against cat of its files.
    Samples check;
    Samples cat;
    // Only the beginning of the line is compared, so more text may follow the count of failures.
    const QByteArray allChecked = "Checked " + QByteArray::number(qsizetype(tree.files.size())) + " files: 0 failed";
    // Names separated by zero bytes survive blanks, and xargs hands many files to one cat. The
    // status of the pipe is that of xargs, which is not zero when a cat fails.
    const std::string catCommand = "find '" + verifiedCopy.string() + "' -type f -print0 | xargs -0 cat >/dev/null";
    for (int round = 0; round < config.rounds; ++round) {
        const auto checkRun = [&]() -> bool {
            // Done before each of the two readers, as the first would otherwise leave the files in
            // the cache for the second.
            cold ? dropCaches(work) : settle(work);
            // Called directly instead of through runCopytree, because a check has no source and
            // its output is no copy log.
            const int status =
                runProcess({COPYTREE_PATH, "--to", verifiedCopy.string(), "-E", "--check"}, &check, output);
            if (status == 0 && lastLine(output).startsWith(allChecked))
                return true;
            why = "the check ended with \"" + lastLine(output).toStdString() + "\"";
            return false;
        };
        const auto catRun = [&]() -> bool {
            cold ? dropCaches(work) : settle(work);
            if (runProcess({"/bin/sh", "-c", catCommand}, &cat) == 0)
                return true;
            why = "cat of the copy failed";
            return false;
        };
        const bool ok = round % 2 == 0 ? checkRun() && catRun() : catRun() && checkRun();
        if (!ok)
            return fail(why);
    }

    std::printf("(c) preview, warm cache\n");
    printSamples("copytree /E /Y /M, no change", repeat);
    printSamples("preview of a fresh copy", previewFresh);
    printSamples("preview of the /M run", previewRepeat);
    // At most half the time of the repeat run: 200 ms against 400 ms gives 0.50 and just meets it.
    printRatio("ratio fresh preview / /M run", median(previewFresh.wall) / median(repeat.wall), 0.5);
    printRatio("ratio /M preview / /M run", median(previewRepeat.wall) / median(repeat.wall), 0.5);
    // The %s in this name is harmless, as printSamples passes the name as an argument and not as
    // the format.
    printSamples("find -printf %s, one stat per entry", sizes);
    std::printf("  ratio find / /M run: %.2f (the least a walk that reads every size can take)\n",
                median(sizes.wall) / median(repeat.wall));
    // Its floor is above find's: a stat and two attribute reads a file (the stored bits and the archive stamp).
    printRatio("ratio /M preview / find", median(previewRepeat.wall) / median(sizes.wall), 1.1);
    std::printf("(d) fresh copy with its flush, %s cache\n", cold ? "cold" : "warm");
    printSamples("copytree /E /Y", plain);
    printSamples("copytree /E /Y /V", verified);
    printRatio("ratio /V / plain", median(verified.wall) / median(plain.wall), 2.0);
    std::printf("(e) reading the /V copy, %s cache\n", cold ? "cold" : "warm");
    printSamples("copytree --check", check);
    printSamples("find | xargs cat", cat);
    const double mib = double(tree.bytes) / MiB;
    // Times are in ms, hence the factor: 480 MiB in 2000 ms are 240 MiB/s.
    std::printf("  rates: --check %.1f MiB/s, cat %.1f MiB/s\n", mib / median(check.wall) * 1e3,
                mib / median(cat.wall) * 1e3);
    // Both read the same bytes, so the ratio of the rates is the inverse ratio of the times: cat
    // in 1600 ms and the check in 2000 ms give 0.80.
    printAtLeast("ratio --check rate / cat", median(cat.wall) / median(check.wall), 0.8);
    return 0;
}

// Fresh copies of a tree and of one with scale times its files in
// largeFolders folders, in turns: the time per file of the larger against
// that of the smaller.
int compareScale(const fs::path& work, Config config, int scale, int largeFolders)
{
    // Big files would add time that does not depend on the number of files and blur the time per
    // file. The configuration is a copy, so this stays local.
    config.big = 0;
    Config large = config;
    large.files *= scale;
    large.folders = largeFolders;
    std::printf("copy_bench: time per file, %d files in %d folders against %d in %d, %d round(s), in %s\n",
                config.files, config.folders, large.files, large.folders, config.rounds, work.c_str());
    std::fflush(stdout);
    const fs::path smallSource = work / "small";
    const fs::path largeSource = work / "large";
    const fs::path copy = work / "copy";
    const fs::path output = work / "copytree.out";
    const auto smallTree = buildTree(smallSource, config);
    const auto largeTree = buildTree(largeSource, large);
    if (!smallTree || !largeTree)
        return fail("cannot build the trees under " + work.string());
    settle(work);
    Samples smallRuns;
    Samples largeRuns;
    std::string why;
    for (int round = 0; round < config.rounds; ++round) {
        // Both trees are copied to the same target, so each run has to remove it at its end. If
        // the removal fails the measurement stops, as the next copy would not be a fresh one.
        const auto run = [&](const fs::path& source, const Tree& tree, Samples& samples) {
            const CopyRun result = runCopytree(source, copy, false, output, &samples);
            return copiedAll(result, tree, "copytree", why) && verifyCopy(source, copy, tree, 0, why) &&
                   settle(work, copy);
        };
        const bool ok = round % 2 == 0
                            ? run(smallSource, *smallTree, smallRuns) && run(largeSource, *largeTree, largeRuns)
                            : run(largeSource, *largeTree, largeRuns) && run(smallSource, *smallTree, smallRuns);
        if (!ok)
            return fail(why);
    }
    printSamples("copytree, smaller tree", smallRuns);
    printSamples("copytree, larger tree", largeRuns);
    // From ms per run to us per file: 2000 ms for 20000 files are 100 us.
    const double smallPerFile = median(smallRuns.wall) * 1e3 / config.files;
    const double largePerFile = median(largeRuns.wall) * 1e3 / large.files;
    std::printf("  time per file: %.1f us against %.1f us\n", largePerFile, smallPerFile);
    // Allows the larger tree a fifth more per file, such as 120 us against 100 us. A copy whose
    // effort grows faster than the number of files would miss it.
    printRatio("ratio per file larger/smaller", largePerFile / smallPerFile, 1.2);
    return 0;
}

} // namespace

// Parses the options, then runs one mode. The order of the tests decides when several are given:
// the child first, then --verify, --only-changed, --scale and --memory-only, and without these the
// full comparison. Ends with 2 for bad arguments, 1 for a failed run and 0 otherwise, missed
// targets included.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times copytree against cp -a (fresh copy) and rsync -a (nothing to copy)."));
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
    const QCommandLineOption emptyOption(QStringLiteral("empty"), QStringLiteral("Small files of no bytes."));
    const QCommandLineOption smokeOption(QStringLiteral("smoke"),
                                         QStringLiteral("A tiny tree and one round, to check that it all works."));
    const QCommandLineOption memoryOption(QStringLiteral("memory-only"),
                                          QStringLiteral("Only the peak memory of one fresh copy."));
    const QCommandLineOption scaleOption(
        QStringLiteral("scale"),
        QStringLiteral("Only the time per file against a tree of n times the files (no big files)."),
        QStringLiteral("n"));
    const QCommandLineOption largeFoldersOption(QStringLiteral("large-folders"),
                                                QStringLiteral("Folders of the larger tree of --scale (default 2000)."),
                                                QStringLiteral("n"));
    const QCommandLineOption onlyChangedOption(QStringLiteral("only-changed"),
                                               QStringLiteral("Only /N over an unchanged copy against rsync -a."));
    const QCommandLineOption verifyOption(QStringLiteral("verify"),
                                          QStringLiteral("Only the preview, /V and --check against their yardsticks."));
    // Kept out of the help because measureMemory is what passes it, when this program starts
    // itself.
    QCommandLineOption childOption(QStringLiteral("child-copy"));
    childOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({workOption, filesOption, foldersOption, bigOption, roundsOption, emptyOption, smokeOption,
                       memoryOption, scaleOption, largeFoldersOption, verifyOption, onlyChangedOption, childOption});
    parser.addHelpOption();
    // parse, unlike process, does not end the program by itself, so the exit status and the output
    // stream are chosen here.
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "copy_bench: %s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }

    // Comes before the work folder is made: the child works on the paths it is given and needs no
    // folder of its own.
    if (parser.isSet(childOption))
        return childCopy(parser.positionalArguments());

    Config config;
    config.smoke = parser.isSet(smokeOption);
    config.empty = parser.isSet(emptyOption);
    // Set before the single options are read, so these still win: --smoke with --files 50 gives 50
    // small files in 12 folders.
    if (config.smoke) {
        config.files = 300;
        config.folders = 12;
        config.big = 1;
        config.bigSize = MiB;
        config.rounds = 1;
    }
    // Paths without an option belong to the child mode, which has already returned.
    bool valid = parser.positionalArguments().isEmpty();
    // Leaves value as it is when the option is absent. Text that is no number or lies below least
    // makes valid false, and a later good option cannot set it back.
    const auto number = [&](const QCommandLineOption& option, int& value, int least) {
        if (!parser.isSet(option))
            return;
        bool ok = false;
        value = parser.value(option).toInt(&ok);
        valid = valid && ok && value >= least;
    };
    // Stays 0 unless --scale is given, which is how the mode is recognised below; a given value
    // must be at least 2.
    int scale = 0;
    int largeFolders = 2000;
    number(filesOption, config.files, 0);
    number(foldersOption, config.folders, 0);
    number(bigOption, config.big, 0);
    // At least one round, because median needs a sample.
    number(roundsOption, config.rounds, 1);
    number(scaleOption, scale, 2);
    number(largeFoldersOption, largeFolders, 0);
    if (!valid) {
        std::fprintf(stderr, "copy_bench: bad arguments\n%s", qPrintable(parser.helpText()));
        return 2;
    }

    // Removes the folder with all trees and copies when main returns, also after a failure. The X
    // characters are replaced to make the name unique.
    QTemporaryDir workDir(parser.value(workOption) + QStringLiteral("/copy_bench-XXXXXX"));
    if (!workDir.isValid())
        return fail("cannot make a work folder under " + parser.value(workOption).toStdString());
    const fs::path work = QFile::encodeName(workDir.path()).toStdString();
    if (parser.isSet(verifyOption))
        return compareVerify(work, config);
    if (parser.isSet(onlyChangedOption))
        return compareOnlyChanged(work, config);
    // A smoke run uses 24 folders for the larger tree, twice the 12 of the small one, unless the
    // number is given.
    if (scale > 0)
        return compareScale(work, config, scale, config.smoke && !parser.isSet(largeFoldersOption) ? 24 : largeFolders);
    const fs::path source = work / "source";
    const fs::path engineCopy = work / "engine-copy";
    const fs::path cpCopy = work / "cp-copy";
    const fs::path archiveCopy = work / "archive-copy";
    const fs::path rsyncCopy = work / "rsync-copy";
    const fs::path output = work / "copytree.out";
    const int contentEvery = config.smoke ? 1 : 64;
    std::string why;

    const bool memoryOnly = parser.isSet(memoryOption);
    std::printf("copy_bench: %d files of %s in %d folders (up to %d deep) + %d files of %lld MiB, %s, in %s\n",
                config.files, config.empty ? "0 bytes" : "1-16 KiB", config.folders, MaxDepth, config.big,
                config.bigSize / MiB,
                memoryOnly ? "memory only" : (std::to_string(config.rounds) + " round(s)").c_str(), work.c_str());
    std::fflush(stdout);
    const auto built = buildTree(source, config);
    if (!built)
        return fail("cannot build the tree under " + source.string());
    const Tree& tree = *built;
    // The building has left much data unwritten, which would otherwise go to disk during the first
    // timed run.
    settle(work);
    std::printf("  tree built: %zu files, %.1f MiB\n", tree.files.size(), double(tree.bytes) / MiB);

    if (memoryOnly) {
        const auto measured = measureMemory(source, engineCopy, output);
        if (!measured)
            return fail("the memory child did not run");
        // The log is judged first, so a copytree that failed is named as such and not as a missing
        // file.
        if (!copiedAll(measured->first, tree, "copytree", why) ||
            !verifyCopy(source, engineCopy, tree, contentEvery, why))
            return fail(why);
        printSamples("copytree /E /Y", measured->second);
        printMemory(measured->second.peakKiB, tree);
        return 0;
    }

    // (a) A fresh copy into a folder that does not exist yet.
    Samples engineFresh;
    Samples cpFresh;
    for (int round = 0; round < config.rounds; ++round) {
        const int checkContent = round == 0 ? contentEvery : 0;
        const auto engineRun = [&]() -> bool {
            // Checking and removing come after the process has ended, so they are not part of its
            // time. The removal also gives the next round a target that does not exist.
            return copiedAll(runCopytree(source, engineCopy, false, output, &engineFresh), tree, "copytree", why) &&
                   verifyCopy(source, engineCopy, tree, checkContent, why) && settle(work, engineCopy);
        };
        const auto cpRun = [&]() -> bool {
            // cp -a makes the target itself only while it is absent; into an existing folder it
            // would put a folder named source. The removal after each round prevents that.
            if (runProcess({CpPath, "-a", source.string(), cpCopy.string()}, &cpFresh) != 0) {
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

    // Reuses the target that the last round removed. Its time goes unused here; the fresh copy is
    // judged by the rounds above.
    const auto memory = measureMemory(source, engineCopy, output);
    if (!memory)
        return fail("the memory child did not run");
    if (!copiedAll(memory->first, tree, "copytree", why) || !verifyCopy(source, engineCopy, tree, 0, why))
        return fail(why);
    settle(work, engineCopy);

    // (b) Nothing to copy: copytree's /M run after one that cleared every
    // archive bit, and rsync over a copy it has just brought up to date.
    if (!copiedAll(runCopytree(source, archiveCopy, true, output), tree, "the first /M run", why))
        return fail(why);
    const bool haveRsync = ::access(RsyncPath, X_OK) == 0;
    if (haveRsync && runProcess({RsyncPath, "-a", source.string() + '/', rsyncCopy.string() + '/'}) != 0)
        return fail("the first rsync -a failed");
    settle(work);
    Samples engineRepeat;
    Samples rsyncRepeat;
    if (!timeRepeatRuns({source, archiveCopy, rsyncCopy, output, true, {}, "/M"}, config.rounds, haveRsync,
                        engineRepeat, rsyncRepeat, why))
        return fail(why);
    // The content sample is read after the repeat runs, so it covers the first /M copy and
    // anything later runs might have changed.
    if (!verifyCopy(source, archiveCopy, tree, contentEvery, why))
        return fail(why);

    // Results are printed once all measurements have succeeded, so a failure leaves no half table
    // behind.
    std::printf("(a) fresh copy of the tree\n");
    printSamples("copytree /E /Y", engineFresh);
    printSamples("cp -a", cpFresh);
    // Met when copytree needs at most 60% of the time of cp, such as 600 ms against 1000 ms.
    printRatio("ratio copytree / cp -a", median(engineFresh.wall) / median(cpFresh.wall), 0.6);
    std::printf("(b) repeat run, nothing to copy\n");
    printSamples("copytree /E /Y /M", engineRepeat);
    if (haveRsync) {
        printSamples("rsync -a", rsyncRepeat);
        printRatio("ratio copytree / rsync -a", median(engineRepeat.wall) / median(rsyncRepeat.wall), 0.6);
    } else {
        std::printf("  rsync comparison skipped: %s not found (install it with `apt-get install rsync`, or run "
                    "bench/run, which does)\n",
                    RsyncPath);
    }
    std::printf("memory\n");
    printMemory(memory->second.peakKiB, tree);
    return 0;
}
