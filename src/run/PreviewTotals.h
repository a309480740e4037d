#pragma once

#include "engine/Preview.h"
#include "platform/FreeSpace.h"

#include <QString>

#include <optional>

// The sums under a preview's list, in the window and from the command line:
// how many files and bytes a run would copy, and whether the target's file
// system has room for them.
struct PreviewTotals {
    qsizetype files = 0;
    qint64 bytes = 0;
    // Of the target's nearest existing folder; nothing when unknown.
    std::optional<FreeSpace> free;
    // /P: what the run removes, or with /J moves into history.
    qint64 goneFiles = 0;
    qint64 goneBytes = 0;
    bool goneToHistory = false;

    static PreviewTotals of(const Preview::Result& result, const QString& toPath);

    // The whole bytes are counted: each copy is written beside its old target
    // before it replaces it.
    bool exceedsFreeSpace() const { return free && bytes > free->bytes; }
    // How the sums read: exact bytes for scripts, or the progress dialog's units.
    enum class Sizes { Bytes, Units };
    // "2 files, 6 bytes; 9876 bytes free on /media/disk", or with units
    // "2 files, 6 B; 9.6 KiB free on /media/disk"; with /P what goes after
    // the files: "2 files, 6 B; 4 files to history, 12.0 MiB; ..."
    QString text(Sizes sizes = Sizes::Bytes) const;
    // Empty when there is room.
    QString warning(Sizes sizes = Sizes::Bytes) const;
};
