#pragma once

// What a write, a delete, a commit or Registry::checkWritable came to: the
// store's own refusals, or a failure of its database. The SQLite result code
// behind a failure stays inside the store: no caller tells failures apart
// beyond Busy.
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
};
