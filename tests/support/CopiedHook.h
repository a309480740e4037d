#pragma once

#include "platform/SingleFileCopy.h"

// Runs an action between a file's copy and the check of its source, for as
// long as it lives, so a test can edit a source at that moment.
class CopiedHook {
public:
    explicit CopiedHook(std::function<void(const QByteArray& source)> hook)
        : m_hooks({.copied = std::move(hook)})
    {}

private:
    SingleFileCopy::ScopedHooks m_hooks;
};

// Runs an action after each chunk of a copy's content, for as long as it lives.
class ChunkHook {
public:
    explicit ChunkHook(std::function<void(const QByteArray& source)> hook)
        : m_hooks({.chunk = std::move(hook)})
    {}

private:
    SingleFileCopy::ScopedHooks m_hooks;
};
