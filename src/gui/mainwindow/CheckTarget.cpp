/*
 * Runs a TargetCheckTask behind TaskProgress; the work fills result by reference, so the progress
 * call must not return before the work has ended.
 */
#include "gui/mainwindow/CheckTarget.h"

#include "gui/mainwindow/TaskProgress.h"
#include "run/TargetCheckTask.h"

#include <QDir>
#include <QLocale>

namespace CheckTarget {

TargetCheck::Result run(QWidget& parent, const QString& folder, bool subfolders)
{
    TargetCheckTask task;
    TargetCheck::Result result;
    TaskProgress::run(
        parent, task,
        [&folder](int files) {
            // One arg call fills both places, so a folder name containing "%2" is left as it is.
            return QStringLiteral("Checking %1\n%2 files read")
                .arg(QDir::toNativeSeparators(folder), QLocale().toString(files));
        },
        [&] { result = task.run(folder, subfolders); });
    return result;
}

} // namespace CheckTarget
