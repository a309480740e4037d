#pragma once

#include "RunCounts.h"

#include <QString>

// The texts with which a run without the window reports on what it does.
namespace ProgressText {

// One line, at most width characters: entries checked, files copied, bytes,
// rate and the folder the walk is in (cut at its start when it is too long).
QString line(const RunCounts::Snapshot& counts, qint64 elapsedMs, int width);
// The line printed at the end of a run.
QString summary(const QString& layoutName, const RunCounts::Snapshot& counts, int skipped, int failures,
                bool cancelled);
// A byte count with SI units, the same in every locale: "12.3 MB".
QString bytes(quint64 count);

} // namespace ProgressText
