#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestFiles {

void writeFile(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    // The content goes out in one call, and a short write counts as a failure.
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

// A file that cannot be opened gives the same empty result as an empty file; exists() tells the
// two apart.
QByteArray readFile(const QByteArray& path)
{
    QByteArray content;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        content.append(buffer, got);
    ::close(fd);
    return content;
}

void makeFolder(const QByteArray& path)
{
    QVERIFY2(::mkdir(path.constData(), 0755) == 0, path.constData());
}

// Inverts one byte in place, for example 0x41 to 0xBE, and puts the old access and modified times
// back, so that size and modified time do not betray the change.
bool rotByte(const QByteArray& path, qint64 offset)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat before {};
    char byte = 0;
    // Past the end of the file pread returns 0, so nothing is written and the file does not grow.
    bool rotted = ::fstat(fd, &before) == 0 && ::pread(fd, &byte, 1, offset) == 1;
    byte = char(~byte);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    rotted = rotted && ::pwrite(fd, &byte, 1, offset) == 1 && ::futimens(fd, times) == 0;
    ::close(fd);
    return rotted;
}

void setModified(const QByteArray& path, const QDateTime& when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    // Milliseconds are split into seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
    const struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    QVERIFY2(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0, path.constData());
}

bool exists(const QByteArray& path)
{
    struct stat st {};
    // lstat looks at a link itself, so a link whose target is gone still exists here.
    return ::lstat(path.constData(), &st) == 0;
}

QList<QByteArray> entries(const QByteArray& folder)
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* item = ::readdir(dir)) {
            const QByteArray name(item->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void removeTree(const QByteArray& path)
{
    // Make folders writable and searchable first so their entries can be removed.
    ::nftw(
        path.constData(),
        [](const char* entry, const struct stat* st, int, struct FTW*) {
            // FTW_PHYS makes both walks report links as themselves, so folders they point to
            // outside the tree keep their modes.
            if (S_ISDIR(st->st_mode))
                ::chmod(entry, 0700);
            return 0;
        },
        64, FTW_PHYS);
    ::nftw(
        path.constData(),
        [](const char* entry, const struct stat*, int, struct FTW*) {
            ::remove(entry);
            // FTW_DEPTH hands over a folder after its entries, as remove() takes only empty
            // folders. Returning 0 goes on with the rest even when one removal fails.
            return 0;
        },
        64, FTW_DEPTH | FTW_PHYS);
}

bool ignoresPermissions()
{
    return ::geteuid() == 0;
}

QString whyOthersCannotReach(const QByteArray& path)
{
    for (QByteArray folder = path; !folder.isEmpty();
         folder.truncate(std::max<qsizetype>(folder.lastIndexOf('/'), 0))) {
        struct stat st {};
        if (::stat(folder.constData(), &st) != 0)
            return QStringLiteral("%1 is missing").arg(QFile::decodeName(folder));
        if (S_ISDIR(st.st_mode) && !(st.st_mode & S_IXOTH))
            return QStringLiteral("other users cannot enter %1").arg(QFile::decodeName(folder));
    }
    return {};
}

std::optional<QByteArray> copyProgramFor(const QByteArray& program, const QByteArray& folder)
{
    makeFolder(folder);
    const QByteArray copy = folder + '/' + program.mid(program.lastIndexOf('/') + 1);
    if (!QFile::copy(QFile::decodeName(program), QFile::decodeName(copy)) || ::chmod(folder.constData(), 0755) != 0 ||
        ::chmod(copy.constData(), 0755) != 0)
        return std::nullopt;
    return copy;
}

QProcessEnvironment environmentFor(const QByteArray& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList options = environment.value(QStringLiteral("TSAN_OPTIONS")).split(u' ', Qt::SkipEmptyParts);
    for (QString& option : options) {
        if (!option.startsWith(QLatin1String("suppressions=")))
            continue;
        const QString copy = QFile::decodeName(folder) + QStringLiteral("/tsan.supp");
        if (QFile::copy(option.mid(13), copy) && ::chmod(QFile::encodeName(copy).constData(), 0644) == 0)
            option = QStringLiteral("suppressions=") + copy;
    }
    if (!options.isEmpty())
        environment.insert(QStringLiteral("TSAN_OPTIONS"), options.join(u' '));
    return environment;
}

Tree treeOf(const QByteArray& folder, const QByteArray& below)
{
    Tree tree;
    for (const QByteArray& name : entries(folder + '/' + below)) {
        const QByteArray path = below + name;
        struct stat st {};
        // A link to a folder is not entered, so it cannot make the recursion loop.
        if (::lstat((folder + '/' + path).constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            tree.insert(path + '/', {});
            tree.insert(treeOf(folder, path + '/'));
        } else {
            tree.insert(path, readFile(folder + '/' + path));
        }
    }
    return tree;
}

void plant(const QByteArray& folder, const Tree& tree)
{
    if (!exists(folder))
        makeFolder(folder);
    // makeFolder makes a single level, so "a/" has to be visited before "a/b", as it is in
    // ascending key order.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
        if (it.key().endsWith('/'))
            makeFolder(folder + '/' + it.key().chopped(1));
        else
            writeFile(folder + '/' + it.key(), it.value());
    }
}

std::optional<QByteArray> runUnprivileged(const std::function<QByteArray()>& body)
{
    if (!childMayStartThreads()) {
        qInfo("ThreadSanitizer: the case as another user is not run");
        return std::nullopt;
    }
    // The cases' folders are temporary ones: the user must reach them.
    if (::geteuid() == 0) {
        if (const QString why = whyOthersCannotReach(QFile::encodeName(QDir::tempPath())); !why.isEmpty()) {
            qInfo("The temporary folder is out of another user's reach (%s): the case as another user is not run",
                  qPrintable(why));
            return std::nullopt;
        }
    }
    constexpr int CannotSwitch = 3;
    int fds[2];
    if (::pipe(fds) != 0)
        return QByteArray("no pipe");
    const pid_t child = ::fork();
    if (child < 0)
        return QByteArray("no fork");
    if (child == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(CannotSwitch);
        const QByteArray report = body();
        for (qsizetype done = 0; done < report.size();) {
            const ssize_t written = ::write(fds[1], report.constData() + done, size_t(report.size() - done));
            if (written <= 0)
                ::_exit(1);
            done += written;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == CannotSwitch)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += "\nchild failed with status " + QByteArray::number(status);
    return report;
}

} // namespace TestFiles
