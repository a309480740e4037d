#pragma once

#include "engine/FileRules.h"
#include "platform/OpenFolder.h"

// What the rules need to know of a file's target, looked at on the disk: the
// run and its preview look the same way. asLink: the source is copied as a
// link, which replaces a link at the target, where a file's copy would look
// through it.
FileRules::Target lookAtTarget(const FileAt& target, bool asLink);
