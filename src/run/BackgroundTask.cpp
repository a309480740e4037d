/*
 * Runs work on a second thread while a nested event loop waits, then joins it.
 */
#include "run/BackgroundTask.h"

#include <QEventLoop>

#include <thread>

void BackgroundTask::runAside(const std::function<void(std::stop_token)>& work)
{
    QEventLoop loop;
    std::atomic<bool> done = false;
    std::jthread worker([&] {
        work(m_stop.get_token());
        done = true;
        // Queued, so a quit posted before exec() starts still ends the loop.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The program quits: the work is cut short.
    if (!done)
        stop();
    worker.join();
}
