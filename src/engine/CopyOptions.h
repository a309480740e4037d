#pragma once

#include "options/LayoutOptions.h"

#include <QDate>

// The options of one copy run: a layout's values, with its date read.
struct CopyOptions : LayoutValues {
    // With Date, files changed before this day are not copied.
    QDate fileDay;
    // With KeepHistory, the days a run's history folder is kept; 0 keeps them all.
    int historyDays = 30;
    // With RemoveGone, the most files a run may remove; 0 sets no number (half the target's files still do).
    qint64 removeAtMost = 0;
};
