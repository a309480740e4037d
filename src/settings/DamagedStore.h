#pragma once

#include <QByteArray>

// A settings file that is damaged or is not a store is never overwritten:
// it is renamed to "<name>.damaged" (or ".damaged.2", ... when that exists),
// together with its write-ahead log and journal, and a new store is started.
namespace DamagedStore {

// The name the file at path would be kept under now.
QByteArray asideName(const QByteArray& path);
// False when the file could not be moved; it then stays where it is.
bool setAside(const QByteArray& path);

} // namespace DamagedStore
