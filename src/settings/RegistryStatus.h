#pragma once

#include "platform/Result.h"

// What a call on the store came to: the store's own refusals, or a failure of
// its database. The SQLite result code behind a failure becomes one of these in
// one place (sqliteStatus) and goes no further: no caller tells failures
// apart beyond Busy.
enum class RegistryStatus {
    Success,
    KeyNotFound,
    KeyHasSubkeys,
    BadKeyPath,
    // The session was told to leave the store alone (Registry::detach).
    Detached,
    // A transaction was given up before its commit.
    Abandoned,
    // Another program held the store for longer than the call could wait.
    Busy,
    // Any other failure of the database, such as a full disk or a store that cannot be opened.
    Failed,
    // The file is damaged or is no store of this program. Met only inside the
    // store, which sets such a file aside: its callers are told Failed.
    Damaged,
};

// A value read from the store's database, or what kept the call from it.
template <typename T> using RegistryResult = Result<T, RegistryStatus>;
