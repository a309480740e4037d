#pragma once

#include "engine/TargetCheck.h"

#include <QString>

class QWidget;

// The window's check of a target: the files are read on a thread of their
// own behind a progress window whose Cancel stops the check, so the window
// stays drawn however large the target is.
namespace CheckTarget {

// Returns when the check has ended, whole or stopped.
TargetCheck::Result run(QWidget& parent, const QString& folder, bool subfolders);

} // namespace CheckTarget
