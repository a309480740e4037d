#pragma once

#include <QString>
#include <QStringList>

// The program's options, read in the form of GNU's conventions: "--run NAME"
// or "--run=NAME", "--" ends the options. Without options the window opens.
struct CommandLine {
    enum class Mode { Window, Run, Check, List, Help, Version, BadUsage };

    // Exit statuses of a run without the window, and of bad usage. --check
    // ends with CopyFailed when a file failed its check.
    static constexpr int Copied = 0;
    static constexpr int CopyFailed = 1;
    static constexpr int UsageError = 2;
    static constexpr int Busy = 3;

    Mode mode = Mode::Window;
    QString layoutName;
    // The answer to the overwrite question during --run.
    bool answerYes = false;
    // --dry-run with --run: list what the run would copy, and copy nothing.
    bool dryRun = false;
    // --long with --list: each layout with its last result.
    bool longList = false;
    // --repair with --check: the damaged copies copied again from their sources.
    bool repair = false;
    // Why the usage was bad, in GNU's words.
    QString error;

    // arguments: without the program's name.
    static CommandLine parse(const QStringList& arguments);

    static QString usageText();
    static QString helpText();
    static QString versionText();
};
