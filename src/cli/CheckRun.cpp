#include "cli/CheckRun.h"

#include "cli/CommandLine.h"
#include "cli/ErrorOutput.h"
#include "log/CopyLog.h"
#include "log/LogPathText.h"
#include "log/LogStore.h"
#include "run/StopSignals.h"
#include "run/TargetCheckTask.h"

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace CheckRun {

int print(const CopyOptions& options, LogStore& logStore, const Clock& clock, bool repair)
{
    TargetCheckTask task;
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::received, [&task] { task.stop(); });
    const TargetCheckTask::Result result = task.run(options.ToPath, options.subfolders());
    // A terminal also obeys the C1 controls, which the log's form leaves as they are.
    const bool terminal = ::isatty(STDOUT_FILENO);
    for (const QByteArray& path : result.failedPaths) {
        const QString pathText = terminal ? LogLine::terminalText(path) : LogLine::pathText(path);
        std::printf("%s\n", qPrintable(TargetCheckTask::failedLine(pathText)));
    }
    std::printf("%s\n", qPrintable(TargetCheckTask::summary(result)));
    std::fflush(stdout);
    for (const QString& problem : result.problems)
        ErrorOutput::print(problem);
    if (result.stopped)
        ErrorOutput::print(QStringLiteral("the check was stopped before it had read every file"));
    if (const QString hint = TargetCheckTask::noHashHint(result); !hint.isEmpty())
        ErrorOutput::print(hint);
    std::optional<TargetCheckTask::Repaired> repaired;
    if (repair && result.failed() > 0 && !task.stopped()) {
        repaired = task.repair(options.FromPath, options.ToPath, result.failedPaths);
        for (const QString& line : repaired->lines)
            std::printf("%s\n", qPrintable(terminal ? LogLine::terminalText(line.toUtf8()) : line));
        std::printf("%s\n", qPrintable(TargetCheckTask::summary(*repaired)));
        std::fflush(stdout);
    }
    logStore.appendRunLines(
        TargetCheckTask::logLines(result, clock, logStore.log().count() > 0, repaired ? &*repaired : nullptr));
    const Status logged = logStore.finishRunLines();
    if (!logged.ok())
        ErrorOutput::print(QStringLiteral("The copy log %1 could not be written (%2), so this check is not logged.")
                               .arg(logStore.filePath(), logged.error().message));
    const bool whole = result.problems.isEmpty() && !result.stopped && logged.ok();
    const bool damagedLeft = repaired ? repaired->notCopied > 0 || repaired->stopped : result.failed() > 0;
    return damagedLeft || !whole ? CommandLine::CopyFailed : CommandLine::Copied;
}

} // namespace CheckRun
