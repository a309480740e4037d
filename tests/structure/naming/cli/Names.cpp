// The command line names the engine's check; a comment may: TargetCheck::of.
#include "run/TargetCheckTask.h"

QString told(const TargetCheckTask::Result& result)
{
    return TargetCheck::summary(result);
}
