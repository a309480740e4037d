#pragma once

#include "run/RunOptions.h"

// --run NAME --dry-run: what the run would copy, one file a line on stdout,
// "kind<TAB>size<TAB>path" with the path escaped as the log escapes it, then
// "total<TAB>bytes<TAB>counts and free space"; a warning on stderr when the
// bytes exceed the free space. Returns the exit status: that of a run which
// fails at once when the run would (a missing source, a target inside the
// source), else 0.
namespace DryRun {

// answerYes: the run answers the overwrite question yes (--answer yes), so
// a file it would ask for is listed as one it replaces.
int print(const CopyOptions& options, bool answerYes);

} // namespace DryRun
