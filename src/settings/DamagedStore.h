#pragma once

#include <QByteArray>

// A settings file that is damaged or is not a store is never overwritten:
// it is renamed to "<name>.damaged" (or ".damaged.2", ... when that exists),
// together with its write-ahead log and journal, and a new store is started.
namespace DamagedStore {

// The name the file at path would be kept under now.
QByteArray asideName(const QByteArray& path);
// The name the file was moved to; empty when it could not be moved, and
// then it stays where it is.
QByteArray setAside(const QByteArray& path);
// True for an empty file at path: SQLite would take it for a new store, but a
// store is never empty once made, so whatever it held is lost.
bool isEmptyFile(const QByteArray& path);

} // namespace DamagedStore
