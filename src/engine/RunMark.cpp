/*
 * Creates, finds and unlinks one file by its name in the open folder; nothing is written into it,
 * so its presence alone tells.
 */
#include "engine/RunMark.h"

#include "platform/TemporaryFile.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QByteArray RunMark::name()
{
    static const QByteArray markName = TemporaryFile::markedName("run");
    return markName;
}

bool RunMark::foundIn(const OpenFolder& folder)
{
    struct stat st {};
    return ::fstatat(folder.at(), folder.nameOf(folder.path + name()), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

bool RunMark::setIn(const OpenFolder& folder)
{
    // Without O_EXCL a mark already there is opened again and counts as set, while O_NOFOLLOW
    // fails on a link.
    const UniqueFd mark(::openat(folder.at(), folder.nameOf(folder.path + name()),
                                 O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    return mark.valid();
}

void RunMark::clearIn(const OpenFolder& folder)
{
    ::unlinkat(folder.at(), folder.nameOf(folder.path + name()), 0);
}
