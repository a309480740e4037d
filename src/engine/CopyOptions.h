#pragma once

#include "options/LayoutOptions.h"

#include <QDate>
#include <QString>

// The options of one copy run: a layout's values, with its date read.
struct CopyOptions : LayoutValues {
    // With Date, files changed before this day are not copied.
    QDate fileDay;
    // Where runs keep the source files' stored attribute bits for the next
    // run, and previews find them (AttributeCache); empty: every walk reads them all.
    QString attributeCacheFolder;

    // With SubDir or Recourse the run walks the whole subfolder tree.
    bool subfolders() const { return SubDir || Recourse; }
    // With SubDir alone a failed copy ends its folder's call, so the walk
    // copies one file after the other.
    bool serial() const { return SubDir && !Recourse; }
};
