#pragma once

#include "settings/RegistryStatus.h"

// The status of an SQLite result code (extended codes included): SQLITE_OK is
// Success; a damaged file or another program's database is Damaged; a lock
// that another connection holds (SQLITE_BUSY or SQLITE_LOCKED) is Busy; the rest is Failed.
RegistryStatus sqliteStatus(int code);
