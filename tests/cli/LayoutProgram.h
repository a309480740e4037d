#pragma once

#include "settings/Registry.h"
#include "settings/SettingsKeys.h"
#include "support/RealProgram.h"
#include "support/TestFiles.h"

#include <QFileInfo>

#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// The real program with a layout "Nightly" stored in its own settings, from
// src to dst in the test's folder, and the means to run it as another user.
struct LayoutProgram : RealProgram {
    static constexpr uid_t OtherUser = 65534;
    // The exit status of a child that could not become OtherUser.
    static constexpr int CannotSwitch = 97;

    LayoutProgram()
    {
        TestFiles::writeFile(QFile::encodeName(file(QStringLiteral("List.txt"))), "Nightly\r\n");
        QDir().mkpath(source);
        setText(QStringLiteral("FromPath"), source);
        setText(QStringLiteral("ToPath"), target);
    }
    void setText(const QString& name, const QString& value, const QString& layout = QStringLiteral("Nightly"))
    {
        (void)Registry(registryPath()).SetStringValue(SettingsRoot + layout, name, value);
    }
    void setNumber(const QString& name, qint32 value)
    {
        (void)Registry(registryPath()).SetDwordValue(SettingsRoot + QStringLiteral("Nightly"), name, value);
    }
    QByteArray path(const QString& relative) const { return QFile::encodeName(dir.path() + u'/' + relative); }
    QString log() const { return QString::fromUtf8(TestFiles::readFile(QFile::encodeName(file("Log.dat")))); }

    // Why the test's folder cannot be given to OtherUser (its parent is out of
    // that user's reach); empty when it can.
    QString whyNotForOtherUser() const
    {
        return TestFiles::whyOthersCannotReach(QFile::encodeName(QFileInfo(dir.path()).path()));
    }
    // Gives the whole test's folder, the program's copy with it, to uid and gid.
    bool giveTo(uid_t uid, gid_t gid) const
    {
        std::error_code error;
        const std::filesystem::path top(QFile::encodeName(dir.path()).toStdString());
        bool ok = ::lchown(top.c_str(), uid, gid) == 0;
        for (auto it = std::filesystem::recursive_directory_iterator(top, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            ok = ::lchown(it->path().c_str(), uid, gid) == 0 && ok;
        return ok && !error;
    }

    // As runToEnd, run by OtherUser when unprivileged and the test runs as
    // root; inChild, when given, runs in the child first (as root).
    Finished runAs(const QStringList& arguments, bool unprivileged, std::function<bool()> inChild = {}) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        const bool switchUser = unprivileged && ::geteuid() == 0;
        if (switchUser || inChild) {
            process.setChildProcessModifier([switchUser, inChild] {
                if (inChild && !inChild())
                    ::_exit(CannotSwitch);
                if (switchUser &&
                    (::setgroups(0, nullptr) != 0 || ::setgid(OtherUser) != 0 || ::setuid(OtherUser) != 0))
                    ::_exit(CannotSwitch);
            });
        }
        process.start(program(), arguments);
        Finished finished;
        if (!process.waitForStarted() || !process.waitForFinished(60000))
            return finished;
        finished.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        finished.out = process.readAllStandardOutput();
        finished.err = process.readAllStandardError();
        return finished;
    }

    QString source = dir.path() + QStringLiteral("/src");
    QString target = dir.path() + QStringLiteral("/dst");
};
