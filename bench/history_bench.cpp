// Benchmark of /J and /P, run as whole processes of tools/copytree: a /Y run
// over a target of 20,000 files of which 2,000 are replaced, with history on
// against off; and a mirror run (/P) that removes nothing against the
// no-change /M run. Prints medians and ratios; the targets are 1.2 each.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Config {
    int files = 20000;
    int replaced = 2000;
    int folders = 200;
    int rounds = 5;
};

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The file i of a tree, spread over the folders.
QString fileOf(const Config& config, int i)
{
    return QStringLiteral("/d%1/f%2.txt").arg(i % config.folders).arg(i);
}

bool makeTree(const Config& config, const QString& root, int files, const QByteArray& content)
{
    for (int folder = 0; folder < config.folders; ++folder) {
        if (!QDir().mkpath(root + QStringLiteral("/d%1").arg(folder)))
            return false;
    }
    for (int i = 0; i < files; ++i) {
        if (!writeFile(root + fileOf(config, i), content + QByteArray::number(i)))
            return false;
    }
    return true;
}

QString attributeCacheFolder;

// Seconds of one copytree run, or a negative number when it failed.
double run(const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(COPYTREE_PATH),
                  arguments + QStringList{QStringLiteral("--cache-folder"), attributeCacheFolder});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "copytree %s failed: %s\n", qPrintable(arguments.join(u' ')),
                     process.readAllStandardError().constData());
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Rounds of a and b in turn, so that the disk's state drifts alike for both; the medians.
bool compare(const Config& config, const char* what, const QStringList& a, const QStringList& b, const char* aName,
             const char* bName)
{
    std::vector<double> as;
    std::vector<double> bs;
    for (int round = 0; round < config.rounds; ++round) {
        const double first = run(a);
        const double second = run(b);
        if (first < 0 || second < 0)
            return false;
        as.push_back(first);
        bs.push_back(second);
    }
    const double ratio = median(bs) / median(as);
    std::printf("%s\n  %s: %.3f s\n  %s: %.3f s\n  ratio: %.2f (target at most 1.20)\n", what, aName, median(as), bName,
                median(bs), ratio);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Config config;
    if (argc > 1 && std::strcmp(argv[1], "--smoke") == 0)
        config = {200, 20, 10, 1};
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    // The attribute cache, which the program keeps in the user's cache folder, goes with the work folder here.
    attributeCacheFolder = work.path() + QStringLiteral("/attributes");
    const QString replacing = work.path() + QStringLiteral("/replacing");
    const QString target = work.path() + QStringLiteral("/target");
    const QString tree = work.path() + QStringLiteral("/tree");
    const QString mirror = work.path() + QStringLiteral("/mirror");
    if (!makeTree(config, target, config.files, "old ") || !makeTree(config, replacing, config.replaced, "new ") ||
        !makeTree(config, tree, config.files, "file "))
        return 1;
    std::printf("%d files, %d replaced, in %d folders; medians of %d rounds\n", config.files, config.replaced,
                config.folders, config.rounds);

    // /Y: each run replaces the same files again, with or without keeping the old ones.
    const QStringList replace{QStringLiteral("--from"), replacing,           QStringLiteral("--to"), target,
                              QStringLiteral("-E"),     QStringLiteral("-Y")};
    if (!compare(config, "/Y run replacing files", replace, replace + QStringList{QStringLiteral("-J")}, "history off",
                 "history on"))
        return 1;

    // A first /M run copies everything and clears the archive bits; later ones find nothing to copy.
    const QStringList archive{
        QStringLiteral("--from"), tree, QStringLiteral("--to"), mirror, QStringLiteral("-E"), QStringLiteral("-Y"),
        QStringLiteral("-M")};
    if (run(archive) < 0)
        return 1;
    if (!compare(config, "no-change /M run", archive, archive + QStringList{QStringLiteral("-P")}, "/M",
                 "/M /P, nothing to remove"))
        return 1;
    return 0;
}
