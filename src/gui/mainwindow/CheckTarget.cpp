#include "gui/mainwindow/CheckTarget.h"

#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

namespace CheckTarget {

TargetCheck::Result run(QWidget& parent, const QString& folder, bool subfolders)
{
    QProgressDialog dialog(&parent);
    dialog.setWindowTitle(QStringLiteral("Tavlo"));
    dialog.setWindowModality(Qt::WindowModal);
    // No percentage: the number of files is not known before the walk.
    dialog.setRange(0, 0);
    const auto showFilesRead = [&dialog, &folder](int files) {
        dialog.setLabelText(QStringLiteral("Checking %1\n%2 files read")
                                .arg(QDir::toNativeSeparators(folder), QLocale().toString(files)));
    };
    showFilesRead(0);

    std::atomic<int> filesSeen = 0;
    std::stop_source stop;
    TargetCheck::Result result;
    QEventLoop loop;
    std::jthread checker([&] {
        const TargetCheck::Control control{stop.get_token(), [&filesSeen](int seen) { filesSeen = seen; }};
        result = TargetCheck::of(folder, subfolders, control);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&stop] { stop.request_stop(); });
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, &dialog, [&] { showFilesRead(filesSeen); });
    counter.start(100);
    dialog.show();
    loop.exec();
    // The loop also ends when the program quits; the check goes with it.
    stop.request_stop();
    checker.join();
    return result;
}

} // namespace CheckTarget
