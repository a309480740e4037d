// A file of the lowest module that reaches up: the check must refuse it.
#include "run/CopyRun.h"
