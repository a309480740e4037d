// The command line reaches the engine past run: the check must refuse it.
#include "engine/TargetCheck.h"
#include "run/TargetCheckTask.h"
