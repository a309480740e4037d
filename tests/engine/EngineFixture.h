#pragma once

#include "FakeCopyHost.h"
#include "engine/CopyFile.h"
#include "engine/RunCounts.h"
#include "support/FakeClock.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <optional>
#include <stop_token>

// A temporary source and target folder and an engine that runs on them.
struct EngineFixture {
    QTemporaryDir dir;
    QByteArray root = QFile::encodeName(dir.path());
    QByteArray source = root + "/src";
    QByteArray target = root + "/dst";
    FakeCopyHost host;
    RunCounts counts;
    FakeClock clock;
    // By default more copy workers than most machines start, so that every test copies side by side.
    CopyFile engine;
    // The last run's cancel and log.
    std::stop_source stop;
    std::optional<OrderedLog> log;

    explicit EngineFixture(size_t copyWorkers = 3)
        : engine(host, counts, clock, SpareCores::always(copyWorkers))
    {
        TestFiles::makeFolder(source);
    }
    ~EngineFixture() { TestFiles::removeTree(root); }

    QByteArray src(const QByteArray& relative) const { return source + '/' + relative; }
    QByteArray dst(const QByteArray& relative) const { return target + '/' + relative; }

    void run(CopyOptions options)
    {
        if (options.FromPath.isNull())
            options.FromPath = QFile::decodeName(source);
        if (options.ToPath.isNull())
            options.ToPath = QFile::decodeName(target);
        stop = std::stop_source();
        log.reset();
        log.emplace(host, counts, clock, !host.log.isEmpty(), stop.get_token());
        engine.CopyTree(options.FromPath, options.ToPath, options, *log, stop.get_token());
    }
    void cancel() { stop.request_stop(); }
    // Cancels the run once its first copy has started; that copy's line may come later.
    void cancelOnceCopying()
    {
        host.onYield = [this](int) {
            if (host.stageHistory.contains(CopyHost::Stage::Copying))
                cancel();
        };
    }
    int failures() const { return log ? log->failures() : 0; }
    void flushTarget() { engine.flushTarget(*log); }
};
