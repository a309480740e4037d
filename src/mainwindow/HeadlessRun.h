#pragma once

struct CommandLine;

// The program without its window: the command line's --run and --list. They
// need a QCoreApplication and no display.
namespace HeadlessRun {

inline constexpr const char* WindowOpenMessage = "Tavlo is open. Close it, or run the layout from its window.";
inline constexpr const char* RunInProgressMessage = "A copy run without the window is in progress.";

// Runs the layout that the command line names; returns the exit status.
int runLayout(const CommandLine& commandLine);
// Prints the names of "List.txt", one a line; returns the exit status.
int listLayouts();

} // namespace HeadlessRun
