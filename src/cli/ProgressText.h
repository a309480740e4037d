#pragma once

#include "run/RunProgress.h"

#include <QString>

// The texts with which a run without the window reports on what it does.
namespace ProgressText {

// One line, at most width characters: how far through the whole and the
// time left once known, entries checked, files copied, bytes, with /V the
// bytes read back, the rate (bytes a second) and the folder the walk is in,
// or the large file being copied with its bytes (cut at its start when too long).
QString line(const RunProgress& progress, int width);
// The line printed at the end of a run.
QString summary(const QString& layoutName, const RunCounts::Snapshot& counts, int skipped, int failures,
                bool cancelled);
// A byte count as the window gives it, the same in every locale: "12.3 MiB".
QString bytes(quint64 count);

} // namespace ProgressText
