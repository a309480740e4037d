#include "run/TargetCheckTask.h"

#include <QEventLoop>

#include <thread>

QString TargetCheckTask::noHashHint(const TargetCheck::Result& result)
{
    if (result.checked > 0 || result.withoutHash == 0)
        return {};
    return QStringLiteral("Only copies made with \"Verify copies /V\" carry a hash to check against.");
}

TargetCheck::Result TargetCheckTask::run(const QString& folder, bool subfolders)
{
    TargetCheck::Result result;
    QEventLoop loop;
    std::jthread checker([&] {
        const TargetCheck::Control control{m_stop.get_token(), [this](int seen) { m_filesSeen = seen; }};
        result = TargetCheck::of(folder, subfolders, control);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    m_stop.request_stop();
    checker.join();
    return result;
}
