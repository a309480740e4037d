#pragma once

#include "engine/FileRules.h"
#include "engine/SourceMounts.h"
#include "engine/TreeWalk.h"
#include "platform/NamePattern.h"

#include <QByteArray>

#include <memory>
#include <stop_token>
#include <thread>

class AttributeCache;
struct CopyOptions;
class RunCounts;

// A quick look over a run's source on a thread of its own, beside the run:
// it counts the files, and their bytes, that the source's own tests let
// through (RunCounts::addToWhole), the whole a run's progress is told
// against. It never looks at the target, so the run alone knows which of
// them it copies. It ends at the run's stop, or when it is destroyed.
class FirstLook final : private TreeWalk::Visitor {
public:
    // source and target: the run's top folders, ending in "/"; cache: the
    // run's kept attribute bits, looked at only (AttributeCache::lookingOnly), or none.
    FirstLook(const QByteArray& source, const QByteArray& target, const CopyOptions& options, TargetDisk::Kind disk,
              std::shared_ptr<AttributeCache> cache, RunCounts& counts, std::stop_token runStop);
    // Stops the look, and waits for its thread.
    ~FirstLook() override;
    FirstLook(const FirstLook&) = delete;
    FirstLook& operator=(const FirstLook&) = delete;

    // Waits for the look to end, so that the whole is known: after a walk
    // that went its whole way, whose own work the look's was a part of.
    void waitForEnd();

private:
    void look(const std::stop_token& stop, std::shared_ptr<AttributeCache> cache, const QByteArray& source,
              bool subfolders);
    bool stopped() const { return m_runStop.stop_requested() || m_stop.stop_requested(); }

    bool enter(TreeWalk::Folder& folder, Listing& listing) override;
    void unreadable(const TreeWalk::Folder&, const FileError&) override {}
    bool files(TreeWalk::Folder& folder, const Listing& listing) override;
    void folderLink(const TreeWalk::Folder&, const QByteArray&) override {}

    const QByteArray m_target;
    const FileRules m_rules;
    const NamePattern m_pattern;
    RunCounts& m_counts;
    const std::stop_token m_runStop;
    std::stop_token m_stop;
    SourceMounts m_mounts;
    // Last: it ends before what it reads goes.
    std::jthread m_thread;
};
