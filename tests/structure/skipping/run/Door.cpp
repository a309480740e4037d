// run is the engine's door: the check must pass it.
#include "engine/Preview.h"
