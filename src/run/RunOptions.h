#pragma once

#include "engine/CopyOptions.h"
#include "settings/LayoutView.h"

#include <QString>

#include <optional>

class Clock;

// How a run reads a layout's values, in the window and without it.
namespace RunOptions {

inline const QString InvalidDateMessage = QStringLiteral("Invalid Date Entered for /D");
// Why a run, and its preview, refuse to start.
inline const QString TargetInsideSourceMessage = QStringLiteral("The target folder lies inside the source folder.");
// Why a run refuses to copy into a target that another run copies into.
inline QString targetBusyMessage(const QString& target)
{
    return QStringLiteral("Another run is copying into %1").arg(target);
}

// "Excludes named files" ticked with no text leaves out every file: a
// preview and a dry run say so. Empty when the options leave files in.
inline QString emptyExcludeWarning(const CopyOptions& options)
{
    return options.Exclude && options.FileExclude.isEmpty()
               ? QStringLiteral("\"Excludes named files /EXCLUDE:File\" is ticked with no text: every file is left "
                                "out.")
               : QString();
}

// The date box as a run leaves it: yesterday's date when empty, else the
// typed date in the short date format; nothing when the text is no date.
std::optional<QString> normalisedDate(const QString& text, const Clock& clock);
// Yesterday's date in the short date format: the default of FileDate.
QString yesterdayText(const Clock& clock);
// Why a run cannot take path as its folder named caption ("From", "To"), or
// nothing when it can: an empty or blank folder would be the root, and a
// relative one would depend on the current folder of whoever starts the run.
std::optional<QString> folderProblem(const QString& path, const char* caption);
// The same for both folders of a run, the From folder first.
std::optional<QString> foldersProblem(const QString& fromPath, const QString& toPath);
// The options of a run, or nothing when the run must copy nothing (the date
// test is on and the date cannot be read).
// attributeCacheFolder: see CopyOptions.
std::optional<CopyOptions> fromLayout(const LayoutValues& values, const Clock& clock,
                                      const QString& attributeCacheFolder);

} // namespace RunOptions
