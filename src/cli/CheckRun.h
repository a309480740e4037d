#pragma once

#include "run/RunOptions.h"

class Clock;
class LogStore;

// --check NAME: the layout's target checked against the hashes of its
// verified copies. Each file that fails is a "Check failed: " line on stdout,
// its path escaped as the log escapes names, then one summary line; files
// that cannot be read are told on stderr. SIGINT, SIGTERM and SIGHUP stop the
// check at the next file. The check is logged as a run is: a header, the
// failed lines and a done line (a cancel line when it was stopped). Returns
// the exit status: 1 when a file failed or could not be read or the check
// was stopped, else 0.
namespace CheckRun {

int print(const CopyOptions& options, LogStore& logStore, const Clock& clock);

} // namespace CheckRun
