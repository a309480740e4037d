// The window names the engine through run's header: the check must refuse it.
#include "run/PreviewTask.h"

QString kindOf(int kind)
{
    return Preview::kindText(Preview::Kind(kind));
}
