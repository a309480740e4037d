#include "engine/TargetFolders.h"

#include "platform/FileError.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <utility>

namespace {

// The name of the target folder (its path ending in "/") in the folder parentPath.
QByteArray nameIn(const QByteArray& parentPath, const QByteArray& target)
{
    QByteArray name = target.mid(parentPath.size());
    name.chop(1);
    return name;
}

} // namespace

TargetFolders::TargetFolders(Skipped skipped)
    : m_makes(false)
    , m_skipped(std::move(skipped))
{}

TargetFolders::TargetFolders(Skipped skipped, Opened opened, mode_t parentMode, mode_t umask)
    : m_makes(true)
    , m_skipped(std::move(skipped))
    , m_opened(std::move(opened))
    , m_parentMode(parentMode)
    , m_umask(umask)
{}

QString TargetFolders::missingSource(const QByteArray& source)
{
    struct stat missing {};
    const int error = ::stat(source.constData(), &missing) == 0 ? ENOTDIR : errno;
    return FileError::fromErrno(error, source).message;
}

NewFolderModes TargetFolders::modesFor(mode_t sourceMode) const
{
    // A target folder is as private as the source folder it mirrors. The owner
    // keeps full access, as with files, so that the run can fill it.
    if (sourceMode == 0)
        return {m_parentMode, m_parentMode, m_umask};
    return {mode_t((sourceMode & 0777) | S_IRWXU), m_parentMode, m_umask};
}

bool TargetFolders::enter(TreeWalk::Folder& folder, bool openAll)
{
    if (!folder.parent)
        return m_makes ? hold(folder) : lookAtTop(folder);
    if (m_makes && openAll)
        return hold(folder);
    // Where the run would make the parent, the preview holds this one as a
    // path alone too: none of its files, nor of its subfolders', is there.
    if (!m_makes && folder.parent->madeByRun) {
        holdAsPath(folder);
        return true;
    }
    if (!hold(*folder.parent))
        return false;
    struct stat st {};
    if (::fstatat(folder.parent->targetHeld->fd.get(), nameIn(folder.parent->target, folder.target).constData(), &st,
                  AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISDIR(st.st_mode) || hold(folder);
    // Missing, or something else than a folder: the run's opening makes it or tells why not.
    if (m_makes)
        return hold(folder);
    if (errno != ENOENT) {
        skip(folder.target, FileError::fromErrno(errno, folder.target).message);
        return false;
    }
    holdAsPath(folder);
    return true;
}

void TargetFolders::holdAsPath(TreeWalk::Folder& folder)
{
    folder.madeByRun = true;
    folder.targetHeld = std::make_shared<OpenFolder>(OpenFolder::byPath(folder.target));
}

bool TargetFolders::lookAtTop(TreeWalk::Folder& folder)
{
    auto target = std::make_shared<OpenFolder>(OpenFolder::byPath(folder.target));
    int error = 0;
    struct stat st {};
    if (::stat(folder.target.constData(), &st) == 0) {
        target->fd = FileSystem::openFolderAt(AT_FDCWD, folder.target.constData(), /*followLink*/ true);
        if (!target->fd.valid())
            error = errno;
    } else if (errno != ENOENT) {
        error = errno;
    }
    if (error) {
        skip(folder.target, FileError::fromErrno(error, folder.target).message);
        return false;
    }
    folder.madeByRun = !target->fd.valid();
    folder.targetHeld = std::move(target);
    return true;
}

bool TargetFolders::holdNew(TreeWalk::Folder& folder)
{
    if (folder.targetUnreachable)
        return false;
    if (folder.parent) {
        if (!hold(*folder.parent)) {
            folder.targetUnreachable = true;
            return false;
        }
        folder.targetParent = folder.parent->targetHeld;
    }
    folder.targetUnreachable = !open(folder);
    return !folder.targetUnreachable;
}

bool TargetFolders::open(TreeWalk::Folder& folder)
{
    auto target = std::make_shared<OpenFolder>(OpenFolder::byPath(folder.target));
    folder.madeByRun = false;
    int parent = AT_FDCWD;
    QByteArray name = folder.target;
    if (folder.targetParent) {
        parent = folder.targetParent->fd.get();
        name = nameIn(folder.targetParent->path, folder.target);
        target->fd = FileSystem::openFolderAt(parent, name.constData());
        if (m_makes && !target->fd.valid() && errno == ENOENT) {
            const NewFolderModes modes = modesFor(folder.sourceMode);
            folder.madeByRun =
                FileSystem::makeFolderAt(parent, name.constData(), modes.folder, modes.umask, folder.target).ok();
            target->fd = FileSystem::openFolderAt(parent, name.constData());
        }
    } else {
        // The folder the user named may itself be a link, as a ~/Backup on a mounted disk is.
        // Looked at again once made: another user may have been quicker.
        const auto planted = [&] {
            const std::optional<QString> problem = plantedFolderProblem(folder.target);
            if (problem)
                skip(folder.target, *problem);
            return problem.has_value();
        };
        if (planted())
            return false;
        if (m_makes && !FolderPresent(folder.target))
            folder.madeByRun = MakePath(folder.target, modesFor(folder.sourceMode));
        if (planted())
            return false;
        target->fd = FileSystem::openFolderAt(AT_FDCWD, folder.target.constData(), /*followLink*/ true);
    }
    if (!target->fd.valid()) {
        const int error = errno;
        struct stat st {};
        const bool link = folder.targetParent && ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISLNK(st.st_mode);
        skip(folder.target, link ? QStringLiteral("a symbolic link in the target is not followed")
                                 : FileError::fromErrno(error, folder.target).message);
        return false;
    }
    // A default ACL, not the umask, gives the bits of new files there.
    if (m_makes && ::fgetxattr(target->fd.get(), "system.posix_acl_default", nullptr, 0) < 0 && errno == ENODATA)
        target->newFileMask = int(m_umask);
    folder.targetHeld = std::move(target);
    if (m_opened)
        m_opened(folder);
    return true;
}
