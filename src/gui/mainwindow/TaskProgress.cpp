/*
 * Shows a modal progress dialog while work runs, with a timer that renews the file count and a
 * Cancel that stops the task.
 */
#include "gui/mainwindow/TaskProgress.h"

#include "run/BackgroundTask.h"

#include <QProgressDialog>
#include <QTimer>

namespace TaskProgress {

void run(QWidget& parent, BackgroundTask& task, const std::function<QString(int files)>& label,
         const std::function<void()>& work)
{
    QProgressDialog dialog(&parent);
    dialog.setWindowTitle(QStringLiteral("Tavlo"));
    dialog.setWindowModality(Qt::WindowModal);
    // No percentage: the number of files is not known before the walk.
    dialog.setRange(0, 0);
    dialog.setLabelText(label(0));
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&task] { task.stop(); });
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, &dialog, [&] { dialog.setLabelText(label(task.filesSeen())); });
    counter.start(100);
    dialog.show();
    // The timer and Cancel are served only while work runs an event loop in this thread. Both
    // locals go when it returns.
    work();
}

} // namespace TaskProgress
