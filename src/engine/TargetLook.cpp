#include "engine/TargetLook.h"

#include "platform/FileAttributes.h"

#include <sys/stat.h>

FileRules::Target lookAtTarget(const FileAt& target, bool asLink, const ListingEntry& entry, const FileRules& rules)
{
    FileRules::Target found;
    struct stat st {};
    // Not opened: a file that the user cannot read is there all the same, and
    // is replaced only as the overwrite rules allow.
    if (::fstatat(target.at(), target.name(), &st, asLink ? AT_SYMLINK_NOFOLLOW : 0) != 0)
        return found;
    const bool link = asLink && S_ISLNK(st.st_mode);
    found.exists = S_ISREG(st.st_mode) || link;
    if (!found.exists)
        return found;
    found.size = qint64(st.st_size);
    found.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (rules.onlyChanged() && rules.unchanged(entry, found))
        return found;
    found.attributes = link ? FileAttributes::ofLink(target.path)
                            : FileAttributes::fromStatAt(target.at(), target.name(), target.path, st);
    return found;
}
