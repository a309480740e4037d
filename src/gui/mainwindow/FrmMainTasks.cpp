// The main window's Copy menu: the preview of a run, and the check of its target with the repair it offers.
#include "gui/mainwindow/FrmMain.h"

#include "gui/mainwindow/CheckMessage.h"
#include "gui/mainwindow/TaskProgress.h"
#include "log/LogPathText.h"
#include "log/LogStore.h"
#include "platform/Desktop.h"
#include "run/CopyRun.h"
#include "run/PreviewTask.h"
#include "run/RunOptions.h"
#include "run/RunProgress.h"
#include "run/TargetCheckTask.h"

#include <QDir>
#include <QLocale>

void FrmMain::preview()
{
    // The options exactly as Copy would read them, the date box put right as
    // Copy does; nothing is made, so a missing disk is not asked about.
    PreviewTask task;
    PreviewTask::List result;
    QList<frmPreview::Row> rows;
    const std::optional<CopyOptions> options =
        runTask(task, RunPreflight::Use::Preview, QStringLiteral("Previewing %1\n%2 files looked at"),
                [&](const CopyOptions& read) {
                    // The list's rows are made on the preview's thread: for a large tree that takes a while.
                    result = task.run(read, /*answerYes*/ false, [&rows](const PreviewTask::List& found) {
                        rows.reserve(found.rows.size());
                        for (const PreviewTask::Row& row : found.rows)
                            rows.append({row.kind, row.size, LogLine::pathText(row.target)});
                    });
                });
    if (!options)
        return;
    // A cancelled preview shows nothing: its list would lack files.
    if (task.stopped())
        return;
    const PreviewTotals& totals = result.totals;
    if (result.refused) {
        m_context.desktop.showMessage(RunOptions::TargetInsideSourceMessage, QStringLiteral("Tavlo"),
                                      Desktop::Icon::Warning);
        return;
    }
    // Folders the run could not reach are told with the warning: the list lacks their files.
    QStringList warnings = result.problems;
    if (const QString excluded = RunOptions::emptyExcludeWarning(*options); !excluded.isEmpty())
        warnings.prepend(excluded);
    if (!result.removalRefused.isEmpty())
        warnings.append(result.removalRefused);
    if (totals.exceedsFreeSpace())
        warnings.append(totals.warning(PreviewTotals::Sizes::Units));
    if (!m_preview) {
        m_preview = new frmPreview([](qint64 bytes) { return RunProgress::sizeText(quint64(bytes)); }, this);
        m_preview->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_preview->showFiles(rows, totals.text(PreviewTotals::Sizes::Units), warnings.join(u'\n'),
                         result.skippedLinks.join(u'\n'));
    m_preview->open();
}

void FrmMain::checkTarget()
{
    // Only the target is read: the From folder is not asked for.
    TargetCheckTask task;
    TargetCheckTask::Result result;
    const std::optional<CopyOptions> options =
        runTask(task, RunPreflight::Use::Check, QStringLiteral("Checking %1\n%2 files read"),
                [&](const CopyOptions& read) { result = task.run(read.ToPath, read.subfolders()); });
    if (!options)
        return;
    // Damaged copies can be copied again from their sources, when the user says so.
    std::optional<TargetCheckTask::Repaired> repaired;
    if (!m_stopped && result.failed() > 0 && !result.stopped &&
        m_context.desktop.showMessageOffering(CheckMessage::text(result), QStringLiteral("Tavlo"),
                                              Desktop::Icon::Warning, CheckMessage::RepairAction)) {
        TargetCheckTask::Repaired copied;
        if (runTask(
                task, RunPreflight::Use::Repair, QStringLiteral("Copying again from %1\n%2 copies done"),
                [&](const CopyOptions& read) { copied = task.repair(read.FromPath, read.ToPath, result.failedPaths); }))
            repaired = copied;
    }
    CopyLog& log = m_context.logStore.log();
    for (const QString& line :
         TargetCheckTask::logLines(result, m_context.clock, log.count() > 0, repaired ? &*repaired : nullptr))
        log.appendLine(line);
    m_context.logStore.SaveLog();
    enableLogButtons(true);
    if (m_stopped)
        return; // the program is ending: the check was stopped with it
    if (repaired)
        m_context.desktop.showMessage(CheckMessage::repairText(*repaired), QStringLiteral("Tavlo"),
                                      repaired->notCopied > 0 ? Desktop::Icon::Warning : Desktop::Icon::Information);
    else if (result.failed() == 0 || result.stopped)
        m_context.desktop.showMessage(CheckMessage::text(result), QStringLiteral("Tavlo"),
                                      CheckMessage::clean(result) ? Desktop::Icon::Information
                                                                  : Desktop::Icon::Warning);
}

std::optional<CopyOptions> FrmMain::runTask(BackgroundTask& task, RunPreflight::Use use, const QString& label,
                                            const std::function<void(const CopyOptions&)>& work)
{
    if (m_copyRun->running())
        return std::nullopt;
    const bool sourceUsed = use != RunPreflight::Use::Check;
    std::optional<CopyOptions> options = readOptions(use);
    if (!options)
        return std::nullopt;
    const QString folder = QDir::toNativeSeparators(sourceUsed ? options->FromPath : options->ToPath);
    TaskProgress::run(
        *this, task, [&](int files) { return label.arg(folder, QLocale().toString(files)); }, [&] { work(*options); });
    return options;
}
