#pragma once

#include <QString>

#include <functional>

class BackgroundTask;
class QWidget;

// The window's progress window for a BackgroundTask: a count of the files
// looked at and Cancel, which stops the task, so the window stays drawn and
// can be stopped however large the tree is.
namespace TaskProgress {

// Calls work, which runs task, behind the progress window; label gives its
// text for the files seen so far. Returns when work has returned.
void run(QWidget& parent, BackgroundTask& task, const std::function<QString(int files)>& label,
         const std::function<void()>& work);

} // namespace TaskProgress
