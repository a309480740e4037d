#pragma once

#include "platform/OpenFolder.h"

#include <QByteArray>

// A file a run keeps in its top target folder from its first copy to its
// end, so that a run finding one of the same user knows the run before was
// killed and may have left temporary files anywhere below. A clean target is
// then looked at only where the run needs it, and one after a kill is swept
// whole. A file and not an extended attribute: exFAT and FAT hold none.
class RunMark {
public:
    // Named like a temporary file but with fewer letters, so that no sweep
    // takes it for one, and marked for the running user, so that another
    // user's run neither finds it nor removes it.
    static QByteArray name();

    // The mark of the running user is in folder (a regular file, not a link).
    static bool foundIn(const OpenFolder& folder);
    // Puts the mark in folder; false when it could not (a read-only disk:
    // then no copy can leave anything either).
    static bool setIn(const OpenFolder& folder);
    static void clearIn(const OpenFolder& folder);
};
