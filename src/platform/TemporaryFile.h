#pragma once

#include "platform/FileError.h"
#include "platform/OpenFolder.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <memory>
#include <vector>

// A new file in a given folder that becomes the target only once it is
// complete, so a target is either the old file or the whole new one, never a
// half-written one. Where the file system allows it, the file has no name
// until then (O_TMPFILE): a crash leaves nothing behind, and a new target
// costs no rename. Elsewhere it has a short hidden name and is renamed.
class TemporaryFile {
public:
    // Named files are NamePrefix, NameLetters random characters of
    // [A-Za-z0-9], a "." and MarkLetters more that a keyed hash of the random
    // ones gives (the key is the running user's on this machine): short, so
    // any target's folder can hold one, and marked in the name itself, which
    // every file system keeps (exFAT and FAT hold no extended attributes), so
    // that a file of a person or another program that only looks like one
    // is never taken for a leftover.
    static constexpr char NamePrefix[] = ".tavlo~";
    static constexpr int NameLetters = 6;
    static constexpr int MarkLetters = 6;

    // For tests: false makes every file named, as on a file system that
    // offers no unnamed files (FAT on a USB stick).
    static void setUnnamedAllowed(bool allowed);

    // A new name of that form in folder (ending in "/"), as a whole path.
    static QByteArray newHiddenName(const QByteArray& folder);
    // The name of that form for these NameLetters letters, mark included.
    static QByteArray markedName(QByteArrayView letters);
    // True for a name of exactly that form, mark included.
    static bool isTemporaryName(QByteArrayView name);
    // Removes from folder the files with such names that a killed run left:
    // regular files and symbolic links (a link copied as a link is made under
    // such a name too) of the running user whose last change is older than
    // before. Returns their paths.
    static std::vector<QByteArray> removeLeftovers(const OpenFolder& folder, const QDateTime& before);

    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    Status create(const QByteArray& folder);
    // The same in a folder held open; the file may not outlive the folder.
    // The file gets the permission bits mode where the folder's newFileMask
    // leaves them all and the file has no name (nobody can open it before it
    // is complete), else 0600: modeApplied() tells which.
    // tryUnnamed: false where the file system is known to offer no unnamed files.
    Status create(const OpenFolder& folder, mode_t mode = 0600, bool tryUnnamed = true);
    bool modeApplied() const { return m_modeApplied; }
    // The file has a name in its folder (the file system offers no unnamed files).
    bool named() const { return !m_path.isEmpty(); }
    // Open for reading too, so that a copy can be read back before it takes its place.
    int fd() const { return m_fd.get(); }
    // A descriptor of its own for reading the file back: some FUSE drivers
    // (fusefat) read zeros through the one that wrote until it is closed.
    UniqueFd openForReading() const;

    // Closes the file and puts it in the place of target, replacing what is there.
    Status replace(const QByteArray& target);
    // The same for a target in the folder given to create().
    Status replace(const FileAt& target);
    // Closes the file and puts it in the place of target, which must not
    // exist: by a link or a rename that replaces nothing, or on a file system
    // that offers neither (FAT, exFAT), by a plain rename: there the caller's
    // look at the target decides, as for a replaced file. tryExclusive:
    // false where the file system is known to offer no such rename.
    Status link(const FileAt& target, bool tryExclusive = true);
    // After link(): the rename refused to replace (false: a plain one, or a link).
    bool renamedExclusively() const { return m_renamedExclusively; }

private:
    // Links the file as name in folder; false with errno set when that failed.
    bool linkAs(int folder, const char* name) const;
    // Gives the unnamed file a new hidden name in its folder.
    Status linkUnderNewName();
    Status createNamed();
    // Tries new hidden names in the folder until attempt(name) succeeds
    // (the name is then the file's) or fails other than with EEXIST.
    Status takeNewName(const std::function<bool(const char* name)>& attempt);

    UniqueFd m_fd;
    // Set by create(const QByteArray&): the folder that the other create() borrows.
    std::unique_ptr<OpenFolder> m_ownFolder;
    const OpenFolder* m_folder = nullptr;
    bool m_modeApplied = false;
    bool m_renamedExclusively = false;
    // The file's whole path while it has a name, else empty; its name in the
    // folder is m_folder->nameOf(m_path), so no link on the way is followed.
    QByteArray m_path;
};
