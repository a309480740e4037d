#pragma once

#include "engine/FileRules.h"
#include "platform/OpenFolder.h"

// What the rules need to know of a file's target, looked at on the disk: the
// run and its preview look the same way. asLink: the source is copied as a
// link, which replaces a link at the target, where a file's copy would look
// through it. One look at the target: its attributes are not read for a file
// that /N leaves as it is.
FileRules::Target lookAtTarget(const FileAt& target, bool asLink, const ListingEntry& entry, const FileRules& rules);
