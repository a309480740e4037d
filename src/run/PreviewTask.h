#pragma once

#include "engine/CopyOptions.h"
#include "engine/Preview.h"
#include "run/BackgroundTask.h"

// The preview of a run as a BackgroundTask, for the window.
class PreviewTask : public BackgroundTask {
public:
    // What a run with options would copy, found until the preview has ended,
    // whole or stopped. then, on the task's thread once the preview has
    // ended: work on the result that would hold up the window.
    Preview::Result run(const CopyOptions& options, const std::function<void(const Preview::Result&)>& then = {});
};
