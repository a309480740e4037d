#pragma once

#include "engine/CopyOptions.h"
#include "engine/Preview.h"
#include "run/BackgroundTask.h"

// The preview of a run as a BackgroundTask, for the window.
class PreviewTask : public BackgroundTask {
public:
    // What a run with options would copy, found until the preview has ended,
    // whole or stopped.
    Preview::Result run(const CopyOptions& options);
};
