#pragma once

#include "options/LayoutOptions.h"

#include <QDate>

// The options of one copy run: a layout's values, with its date read.
struct CopyOptions : LayoutValues {
    // With Date, files changed before this day are not copied.
    QDate fileDay;
};
