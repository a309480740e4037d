#pragma once

#include "platform/SingleFileCopy.h"

// Runs an action between a file's copy and the check of its source, for as
// long as it lives, so a test can edit a source at that moment.
class CopiedHook {
public:
    explicit CopiedHook(std::function<void(const QByteArray& source)> hook)
    {
        SingleFileCopy::setCopiedHook(std::move(hook));
    }
    CopiedHook(const CopiedHook&) = delete;
    CopiedHook& operator=(const CopiedHook&) = delete;
    ~CopiedHook() { SingleFileCopy::setCopiedHook({}); }
};

// Runs an action after each chunk of a copy's content, for as long as it lives.
class ChunkHook {
public:
    explicit ChunkHook(std::function<void(const QByteArray& source)> hook)
    {
        SingleFileCopy::setChunkHook(std::move(hook));
    }
    ChunkHook(const ChunkHook&) = delete;
    ChunkHook& operator=(const ChunkHook&) = delete;
    ~ChunkHook() { SingleFileCopy::setChunkHook({}); }
};
