// The window reaches the engine past run, and the settings as run does: the
// check must refuse the first include and pass the second.
#include "engine/Preview.h"
#include "settings/Layouts.h"
