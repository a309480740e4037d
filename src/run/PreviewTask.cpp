#include "run/PreviewTask.h"

Preview::Result PreviewTask::run(const CopyOptions& options)
{
    Preview::Result result;
    runAside([&](std::stop_token stop) {
        result = Preview::of(options.FromPath, options.ToPath, options, std::move(stop),
                             [this](int seen) { setFilesSeen(seen); });
    });
    return result;
}
