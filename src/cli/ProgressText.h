#pragma once

#include "run/RunProgress.h"

#include <QString>

// The texts with which a run without the window reports on what it does.
namespace ProgressText {

// One line, at most width characters: entries checked, files copied, bytes,
// with /V the bytes read back, the rate (bytes a second) and the folder the
// walk is in (cut at its start when it is too long).
QString line(const RunCounts::Snapshot& counts, quint64 rate, int width);
// The line printed at the end of a run.
QString summary(const QString& layoutName, const RunCounts::Snapshot& counts, int skipped, int failures,
                bool cancelled);
// A byte count as the window gives it, the same in every locale: "12.3 MiB".
QString bytes(quint64 count);

} // namespace ProgressText
