#include "cli/DryRun.h"

#include "cli/CommandLine.h"
#include "cli/ErrorOutput.h"
#include "log/LogPathText.h"
#include "run/PreviewTask.h"
#include "run/PreviewTotals.h"
#include "run/RunOptions.h"

#include <cstdio>
#include <unistd.h>

namespace DryRun {

int print(const CopyOptions& options, bool answerYes)
{
    // No stop: an interrupted dry run must not print a short list as if it were whole.
    PreviewTask task;
    const PreviewTask::List result = task.run(options, answerYes);
    if (result.refused) {
        std::fprintf(stderr, "tavlo: %s\n", qPrintable(RunOptions::TargetInsideSourceMessage));
        return CommandLine::CopyFailed;
    }
    // A terminal also obeys the C1 controls, which the log's form leaves as they are.
    const bool terminal = ::isatty(STDOUT_FILENO);
    for (const PreviewTask::Row& row : result.rows) {
        const QString path = terminal ? LogLine::terminalText(row.target) : LogLine::pathText(row.target);
        std::printf("%s\t%lld\t%s\n", qPrintable(row.kind), static_cast<long long>(row.size), qPrintable(path));
    }
    const PreviewTotals& totals = result.totals;
    std::printf("total\t%lld\t%s\n", static_cast<long long>(totals.bytes), qPrintable(totals.text()));
    std::fflush(stdout);
    for (const QString& problem : result.problems)
        ErrorOutput::print(problem);
    // Told as the run logs them, and as there no failure.
    for (const QString& link : result.skippedLinks)
        ErrorOutput::print(link);
    if (!result.removalRefused.isEmpty())
        ErrorOutput::print(result.removalRefused);
    if (totals.exceedsFreeSpace())
        ErrorOutput::print(QStringLiteral("warning: ") + totals.warning());
    if (const QString excluded = RunOptions::emptyExcludeWarning(options); !excluded.isEmpty())
        ErrorOutput::print(QStringLiteral("warning: ") + excluded);
    return result.problems.isEmpty() && result.removalRefused.isEmpty() ? CommandLine::Copied : CommandLine::CopyFailed;
}

} // namespace DryRun
