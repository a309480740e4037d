/*
 * Prefixes each message and flushes it, asking anew on every call whether stderr is a terminal.
 */
#include "cli/ErrorOutput.h"

#include "log/LogPathText.h"

#include <cstdio>
#include <unistd.h>

namespace ErrorOutput {

void print(const QString& text)
{
    std::fprintf(stderr, "tavlo: %s\n", qPrintable(LogLine::lineText(text, ::isatty(STDERR_FILENO) == 1)));
    std::fflush(stderr);
}

} // namespace ErrorOutput
