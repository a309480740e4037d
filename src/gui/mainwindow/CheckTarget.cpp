#include "gui/mainwindow/CheckTarget.h"

#include "run/TargetCheckTask.h"

#include <QDir>
#include <QLocale>
#include <QProgressDialog>
#include <QTimer>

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

    TargetCheckTask task;
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&task] { task.stop(); });
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, &dialog, [&] { showFilesRead(task.filesSeen()); });
    counter.start(100);
    dialog.show();
    return task.run(folder, subfolders);
}

} // namespace CheckTarget
