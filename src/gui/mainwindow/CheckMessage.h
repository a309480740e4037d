#pragma once

#include "run/TargetCheckTask.h"

#include <QString>

// The message box after the window's check of a target.
namespace CheckMessage {

// The button of a check that found damaged copies.
inline const QString RepairAction = QStringLiteral("Copy again");

// The summary, the first few files that failed and that could not be read,
// and where to look or what to do next.
QString text(const TargetCheckTask::Result& result);
// The check found nothing wrong and was not stopped: the box informs rather than warns.
bool clean(const TargetCheckTask::Result& result);
// After "Copy again": what was copied again, and the first few that were not, with why.
QString repairText(const TargetCheckTask::Repaired& result);

} // namespace CheckMessage
