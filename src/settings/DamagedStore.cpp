/*
 * Renames an unusable settings file to the first free name and moves its side files along.
 */
#include "settings/DamagedStore.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace DamagedStore {

namespace {

bool exists(const QByteArray& path)
{
    // lstat() also finds a dangling link, whose name rename() would otherwise replace.
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// The last name tried ends in ".99"; with all taken, the empty name makes setAside() give up.
constexpr int MaxCopies = 100;

} // namespace

QByteArray asideName(const QByteArray& path)
{
    const QByteArray first = path + ".damaged";
    if (!exists(first))
        return first;
    for (int n = 2; n < MaxCopies; ++n) {
        const QByteArray name = first + '.' + QByteArray::number(n);
        if (!exists(name))
            return name;
    }
    return {};
}

QByteArray setAside(const QByteArray& path)
{
    const QByteArray aside = asideName(path);
    if (aside.isEmpty() || ::rename(path.constData(), aside.constData()) != 0)
        return {};
    // A log left beside the old file belongs to it; beside a new store it
    // would be replayed into that store.
    for (const char* suffix : {"-wal", "-journal"}) {
        // The suffix follows the new name, as in "x.damaged-wal", so the log still matches its
        // file.
        const QByteArray companion = path + suffix;
        if (exists(companion))
            ::rename(companion.constData(), (aside + suffix).constData());
    }
    ::unlink((path + "-shm").constData());
    return aside;
}

bool isEmptyFile(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

} // namespace DamagedStore
