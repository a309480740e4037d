#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Small helpers for building and checking real trees in tests. Paths are native bytes.
namespace TestFiles {

void writeFile(const QByteArray& path, const QByteArray& content = "x");
QByteArray readFile(const QByteArray& path);
void makeFolder(const QByteArray& path);
void setModified(const QByteArray& path, const QDateTime& when);
bool exists(const QByteArray& path);
// Names of the entries of a folder, sorted by bytes, "." and ".." left out.
QList<QByteArray> entries(const QByteArray& folder);
// Removes a tree whatever its names and modes (QDir cannot remove names that are not UTF-8).
void removeTree(const QByteArray& path);
// True when the process may ignore permission bits (root).
bool ignoresPermissions();

} // namespace TestFiles
