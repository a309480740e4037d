/*
 * Runs a preview on the task's thread, passing on its count of files seen, and returns the result.
 */
#include "run/PreviewTask.h"

Preview::Result PreviewTask::run(const CopyOptions& options, const std::function<void(const Preview::Result&)>& then)
{
    Preview::Result result;
    // Locals are captured by reference, so they must outlive this work.
    runAside([&](std::stop_token stop) {
        result = Preview::of(options.FromPath, options.ToPath, options, std::move(stop),
                             [this](int seen) { setFilesSeen(seen); });
        if (then)
            then(result);
    });
    return result;
}
