#pragma once

#include "CopyFile.h"
#include "FakeClock.h"
#include "FakeCopyHost.h"
#include "TestFiles.h"

#include <QTemporaryDir>

// A temporary source and target folder and an engine that runs on them.
struct EngineFixture {
    QTemporaryDir dir;
    QByteArray root = QFile::encodeName(dir.path());
    QByteArray source = root + "/src";
    QByteArray target = root + "/dst";
    FakeCopyHost host;
    RunFlags flags;
    FakeClock clock;
    CopyFile engine{host, flags, clock};

    EngineFixture() { TestFiles::makeFolder(source); }
    ~EngineFixture() { TestFiles::removeTree(root); }

    QByteArray src(const QByteArray& relative) const { return source + '/' + relative; }
    QByteArray dst(const QByteArray& relative) const { return target + '/' + relative; }

    void run(CopyOptions options)
    {
        if (options.FromPath.isNull())
            options.FromPath = QFile::decodeName(source);
        if (options.ToPath.isNull())
            options.ToPath = QFile::decodeName(target);
        flags.RunHeaderPending = true;
        engine.CopyTree(options.FromPath, options.ToPath, options);
    }
};
