#include "run/TargetCheckTask.h"

TargetCheck::Result TargetCheckTask::run(const QString& folder, bool subfolders)
{
    TargetCheck::Result result;
    runAside([&](std::stop_token stop) {
        const TargetCheck::Control control{std::move(stop), [this](int seen) { setFilesSeen(seen); }};
        result = TargetCheck::of(folder, subfolders, control);
    });
    return result;
}
