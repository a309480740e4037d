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
// was stopped, else 0. With repair, the damaged copies are copied again
// (TargetRepair), each told on stdout and logged before the done line; a
// damaged copy then fails the check only when it was not copied again.
namespace CheckRun {

int print(const CopyOptions& options, LogStore& logStore, const Clock& clock, bool repair = false);

} // namespace CheckRun
