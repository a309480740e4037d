#include "cli/CheckRun.h"

#include "cli/CommandLine.h"
#include "engine/TargetCheck.h"
#include "log/CopyLog.h"
#include "log/LogLine.h"
#include "log/LogPathText.h"
#include "log/LogStore.h"

#include <cstdio>
#include <unistd.h>

namespace CheckRun {

int print(const CopyOptions& options, LogStore& logStore, const Clock& clock)
{
    const TargetCheck::Result result = TargetCheck::of(options.ToPath, options.SubDir || options.Recourse);
    // A terminal also obeys the C1 controls, which the log's form leaves as they are.
    const bool terminal = ::isatty(STDOUT_FILENO);
    QStringList logLines;
    // As a run: an empty line parts it from the lines before.
    if (logStore.log().count() > 0)
        logLines.append(QString());
    logLines.append(LogLine::runHeader(clock));
    for (const QByteArray& path : result.failedPaths) {
        const QString logged = TargetCheck::failedLine(LogLine::pathText(path));
        logLines.append(logged);
        std::printf("%s\n", qPrintable(terminal ? TargetCheck::failedLine(LogLine::terminalText(path)) : logged));
    }
    std::printf("%s\n", qPrintable(TargetCheck::summary(result)));
    std::fflush(stdout);
    for (const QString& problem : result.problems)
        std::fprintf(stderr, "tavlo: %s\n", qPrintable(problem));
    logLines.append(LogLine::doneLine(clock));
    logStore.appendRunLines(logLines);
    return result.failed() > 0 || !result.problems.isEmpty() ? CommandLine::CopyFailed : CommandLine::Copied;
}

} // namespace CheckRun
