#pragma once

#include "engine/CopyOptions.h"
#include "options/LayoutOptions.h"

#include <QString>

#include <optional>

class Clock;

// What a run, its preview or a check of its target needs before it starts,
// the same in the window and without it: folders it can take, a date box
// that reads as a date, and for a copy or its preview a target whose disk
// is there. The window and the command line each tell the outcome their own way.
namespace RunPreflight {

enum class Use { Copy, Preview, Check, Repair };

struct Outcome {
    enum class Step {
        // Go on with the options.
        Ready,
        // The folders cannot be taken (text says why): nothing starts.
        FoldersRefused,
        // The date test is on and the date box is no date: the run copies nothing.
        NoDate,
        // The target and its parent are missing, most likely on a disk not
        // mounted (text warns). The window asks whether to make the folder
        // anyway and then goes on with the options; without it nothing starts.
        DiskMissing,
    };
    Step step = Step::Ready;
    QString text;
    // The date box as the run reads it: yesterday's date when empty, else the
    // typed date in the short format; empty when the text is no date (dateInvalid).
    QString date;
    bool dateInvalid = false;
    std::optional<CopyOptions> options;
};

Outcome of(const LayoutValues& values, Use use, const Clock& clock, const QString& attributeCacheFolder);

// The window's question when the target's disk seems to be missing.
inline QString makeFolderQuestion(const QString& warning)
{
    return warning + QStringLiteral("\n\nMake the folder anyway?");
}

} // namespace RunPreflight
