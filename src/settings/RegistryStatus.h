#pragma once

#include <QtGlobal>

// Result of a write or a delete: 0 on success. Refusals of the store itself
// are negative, so they never collide with SQLite's result codes, which are
// passed on as they are.
namespace RegistryStatus {
constexpr qint32 Success = 0;
constexpr qint32 KeyNotFound = -2;
constexpr qint32 KeyHasSubkeys = -5;
constexpr qint32 BadKeyPath = -161;
// The session was told to leave the store alone (Registry::detach).
constexpr qint32 Detached = -170;
// A transaction was given up before its commit.
constexpr qint32 Abandoned = -171;
} // namespace RegistryStatus
