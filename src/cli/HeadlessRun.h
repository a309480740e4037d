#pragma once

struct CommandLine;

// The program without its window: the command line's --run, --check and --list. They
// need a QCoreApplication and no display.
namespace HeadlessRun {

inline constexpr const char* WindowOpenMessage = "Tavlo is open. Close it, or run the layout from its window.";
inline constexpr const char* RunInProgressMessage = "A copy run without the window is in progress.";
inline constexpr const char* LockUnavailableMessage =
    "Tavlo cannot make sure that it runs only once here: its lock file in the data folder cannot be used.";
inline constexpr const char* StoreDamagedMessage =
    "The settings store was damaged and has been set aside; the layout's values are lost. Set the layout up "
    "again in the window.";

// Runs the layout that the command line names, or with --check checks its
// target; returns the exit status.
int runLayout(const CommandLine& commandLine);
// Prints the names of "List.txt", one a line; returns the exit status.
int listLayouts(bool withLastResult = false);

} // namespace HeadlessRun
