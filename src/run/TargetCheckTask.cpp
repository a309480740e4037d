#include "run/TargetCheckTask.h"

QString TargetCheckTask::noHashHint(const Result& result)
{
    if (result.checked > 0 || result.withoutHash == 0)
        return {};
    return QStringLiteral("Only copies made with \"Verify copies /V\" carry a hash to check against.");
}

TargetCheckTask::Result TargetCheckTask::run(const QString& folder, bool subfolders)
{
    Result result;
    runAside([&](std::stop_token stop) {
        const TargetCheck::Control control{std::move(stop), [this](int seen) { setFilesSeen(seen); }};
        result = TargetCheck::of(folder, subfolders, control);
    });
    return result;
}

TargetCheckTask::Repaired TargetCheckTask::repair(const QString& source, const QString& target,
                                                  const QList<QByteArray>& damaged)
{
    Repaired result;
    setFilesSeen(0);
    runAside([&](std::stop_token stop) {
        const TargetCheck::Control control{std::move(stop), [this](int done) { setFilesSeen(done); }};
        result = TargetRepair::copyAgain(source, target, damaged, control);
    });
    return result;
}
