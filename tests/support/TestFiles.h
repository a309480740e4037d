#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

// Small helpers for building and checking real trees in tests. Paths are native bytes.
namespace TestFiles {

void writeFile(const QByteArray& path, const QByteArray& content = "x");
QByteArray readFile(const QByteArray& path);
void makeFolder(const QByteArray& path);
void setModified(const QByteArray& path, const QDateTime& when);
bool exists(const QByteArray& path);
// Flips the bits of the byte at offset as a bad disk would: the file's times
// stay as they were. False when the file could not be changed so.
bool rotByte(const QByteArray& path, qint64 offset);
// Names of the entries of a folder, sorted by bytes, "." and ".." left out.
QList<QByteArray> entries(const QByteArray& folder);
// A tree as its entries' paths below its folder, folders ending in "/", with each file's content.
using Tree = QMap<QByteArray, QByteArray>;
// Every entry under folder (links not followed), by its path below it.
Tree treeOf(const QByteArray& folder, const QByteArray& below = {});
// Makes the entries of tree under folder, which is made when missing.
void plant(const QByteArray& folder, const Tree& tree);
// Removes a tree whatever its names and modes (QDir cannot remove names that are not UTF-8).
void removeTree(const QByteArray& path);
// True when the process may ignore permission bits (root).
bool ignoresPermissions();
// Runs body in a child process as a user that permission bits bind: uid and
// gid 65534 when the test runs as root, else the test's own user. The child's
// umask and current folder are its own. Returns what body returned, a note
// when the child failed, or nothing when it could not switch users or that
// user cannot reach the temporary folder, where the cases' files lie.
std::optional<QByteArray> runUnprivileged(const std::function<QByteArray()>& body);

// Empty when a user who is neither owner nor member of the group can reach
// path (every folder on the way lets others search it); else why not. A test
// that runs a program as such a user runs a copy of it from a folder that
// user can reach: the checkout may lie in a private folder.
QString whyOthersCannotReach(const QByteArray& path);
// Copies the program file program into folder, runnable by every user; the
// copy's path, or nothing when it cannot be made there.
std::optional<QByteArray> copyProgramFor(const QByteArray& program, const QByteArray& folder);
// The environment for a program copied so: a suppressions file that
// ThreadSanitizer's options name (in the checkout) is copied into folder too,
// and named there.
QProcessEnvironment environmentFor(const QByteArray& folder);

// False under ThreadSanitizer, which cannot follow a process with threads (the
// test library's watchdog among them) through a fork into the threads its
// child starts: runUnprivileged then returns nothing, and a test that forks
// a child running the engine skips.
constexpr bool childMayStartThreads()
{
#ifdef __SANITIZE_THREAD__
    return false;
#else
    return true;
#endif
}

} // namespace TestFiles
