#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// A copy of the real program in a folder of its own (it keeps its files
// beside itself), with a home folder and a runtime folder of its own, so
// that its settings, its files and its socket are the test's alone.
struct RealProgram {
    explicit RealProgram(const QString& name = QStringLiteral("app"))
        : app(dir.path() + QLatin1Char('/') + name)
    {
        QDir().mkpath(app);
        QDir().mkpath(home);
        QDir().mkpath(tmp);
        // A runtime folder must be private, or Qt refuses it.
        QFile::setPermissions(tmp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::copy(QStringLiteral(TAVLO_PATH), app + QStringLiteral("/tavlo"));
    }

    // Without a display: a GUI started by mistake would fail to connect.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                 "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home);
        if (const QString runtime = runtimeFolder.value_or(tmp); !runtime.isEmpty())
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // Dates and times in the log as the C locale writes them.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return environment;
    }
    QProcessEnvironment displayEnvironment(const QByteArray& display) const
    {
        QProcessEnvironment environment = this->environment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    QString program() const { return app + QStringLiteral("/tavlo"); }
    QString registryPath() const { return home + QStringLiteral("/.config/Grenholt/Tavlo/registry.db"); }
    QString file(const QString& name) const { return app + QLatin1Char('/') + name; }

    QTemporaryDir dir;
    QString app;
    QString home = dir.path() + QStringLiteral("/home");
    QString tmp = dir.path() + QStringLiteral("/tmp");
    // The program's XDG_RUNTIME_DIR when set (empty: none, as under cron), else tmp.
    std::optional<QString> runtimeFolder;
};

// The result of one run of the program to its end.
struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end, serving the test's own event loop meanwhile
// (a lock the test holds answers on it).
inline Finished runToEnd(const RealProgram& program, const QStringList& arguments, int timeoutMs = 30000)
{
    QProcess process;
    process.setProcessEnvironment(program.environment());
    process.start(program.program(), arguments);
    Finished finished;
    if (!process.waitForStarted())
        return finished;
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return finished;
    }
    finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.out = process.readAllStandardOutput();
    finished.err = process.readAllStandardError();
    return finished;
}
