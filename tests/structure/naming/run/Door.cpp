// run is the engine's door: it names the engine, and the check must pass it.
#include "engine/Preview.h"

QString kindOf(const Preview::File& file)
{
    return Preview::kindText(file);
}
