/*
 * Makes, checks and compares the folder paths of a run. Paths given as text become absolute native
 * bytes through absoluteFolderPath(), on which both walkFolderPath() and targetInsideSource()
 * build. MakePath() and plantedFolderProblem() go through a path in opposite directions: the first
 * starts at the deepest folder and climbs only when needed, the second starts below the root and
 * descends until a part is missing.
 */
#include "engine/FolderPaths.h"

#include "platform/FileSystem.h"
#include "platform/NativePath.h"

#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

bool MakePath(const QByteArray& path, const NewFolderModes& modes)
{
    // The deepest folder first: its parents are tried only when it cannot be
    // made for want of one, so a walk that makes one new folder per level pays
    // one call, not one per level above it.
    QByteArray folder = path;
    // Without this, the last slash would be the path's end and the parent found below would be the
    // folder itself.
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    if (folder.isEmpty() || folder == "/")
        return false;
    const Status made = FileSystem::makeFolder(folder, modes.folder, modes.umask);
    if (made.ok())
        return true;
    // Only a missing parent is worth climbing for; after another failure, such as a folder that
    // exists, making parents would not help.
    if (made.error().number != FileErrorNumber::PathNotFound)
        return false;
    const qsizetype slash = folder.lastIndexOf('/');
    if (slash <= 0)
        return false;
    // The result is ignored because the second attempt decides. With only /a present, /a/b/c fails
    // first, then /a/b is made, then /a/b/c.
    MakePath(folder.left(slash), {modes.parents, modes.parents, modes.umask});
    return FileSystem::makeFolder(folder, modes.folder, modes.umask).ok();
}

bool FolderPresent(const QByteArray& path)
{
    // True for an empty path as well, where both numbers are 0.
    if (path.count('/') == path.size())
        return false;
    return FileSystem::folderExists(path);
}

QByteArray absoluteFolderPath(const QString& path)
{
    const QByteArray native = toNativePath(path);
    if (native.isEmpty() || native.startsWith('/'))
        return native;
    const auto current = FileSystem::currentFolder();
    // When the current folder cannot be told, a relative path is taken from the root.
    const QByteArray base = current.ok() ? current.value() : QByteArrayLiteral("/");
    return base.endsWith('/') ? base + native : base + '/' + native;
}

bool targetInsideSource(const QString& source, const QString& target, bool subfolders)
{
    const auto resolved = [](const QString& path) {
        QByteArray native = absoluteFolderPath(path);
        if (native.isEmpty())
            native = "/";
        const std::filesystem::path given(native.toStdString());
        std::error_code error;
        // Resolves the links of the part that exists and keeps the rest as text, so a target not
        // made yet can still be compared.
        std::filesystem::path result = std::filesystem::weakly_canonical(given, error);
        if (error)
            result = given.lexically_normal();
        QByteArray text = QByteArray::fromStdString(result.string());
        while (text.size() > 1 && text.endsWith('/'))
            text.chop(1);
        return text;
    };
    const QByteArray from = resolved(source);
    const QByteArray to = resolved(target);
    // The added slash keeps /database from counting as inside /data. The root is tested
    // separately, since "//" would begin no resolved path.
    return to == from || (subfolders && (from == "/" || to.startsWith(from + '/')));
}

QByteArray walkFolderPath(const QString& path)
{
    QByteArray folder = absoluteFolderPath(path);
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

namespace {

QString userName(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(4096);
    // The call also returns 0 when the user has no entry, leaving found null; the number is then
    // shown instead.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QStringLiteral("user %1").arg(QString::fromLocal8Bit(found->pw_name));
    return QStringLiteral("user ID %1").arg(uid);
}

} // namespace

std::optional<QString> plantedFolderProblem(const QByteArray& folder)
{
    const uid_t runner = ::geteuid();
    QByteArray parent = "/";
    // Skips the leading slash, so the path must be absolute.
    qsizetype start = 1;
    while (start < folder.size()) {
        qsizetype end = folder.indexOf('/', start);
        if (end < 0)
            end = folder.size();
        if (end == start) {
            start = end + 1;
            continue;
        }
        const QByteArray part = folder.left(end);
        struct stat st {};
        // Looks at a link itself, not where it leads, because the owner of the link decides where
        // it points.
        if (::lstat(part.constData(), &st) != 0)
            return std::nullopt; // the run makes it, and the rest below it
        struct stat above {};
        // Both bits are needed: for /tmp/x/out, x is judged by its owner if /tmp is sticky and
        // writable by others, while out is judged by the mode of x.
        const bool shared =
            ::stat(parent.constData(), &above) == 0 && (above.st_mode & S_ISVTX) && (above.st_mode & S_IWOTH);
        if (shared && st.st_uid != runner && st.st_uid != 0) {
            const QString text = S_ISLNK(st.st_mode)
                                     ? QStringLiteral("%1 is a symbolic link of %2 in %3, where every user can make "
                                                      "files: not followed")
                                     : QStringLiteral("%1 belongs to %2 and lies in %3, where every user can make "
                                                      "files: not copied into");
            return text.arg(fromNativePath(part), userName(st.st_uid), fromNativePath(parent));
        }
        parent = part;
        start = end + 1;
    }
    return std::nullopt;
}
