/*
 * Checks and completes the settings of a run: dates become uniform text, folder paths are tested
 * for their form without looking at the disk, and a layout's values become copy options. An empty
 * optional means failure from the date and options functions, but success from the folder checks.
 */
#include "run/RunOptions.h"

#include "platform/Clock.h"
#include "platform/DateTimeText.h"

namespace RunOptions {

QString yesterdayText(const Clock& clock)
{
    return DateTimeText::date(clock.now().date().addDays(-1));
}

std::optional<QString> normalisedDate(const QString& text, const Clock& clock)
{
    if (text.isEmpty())
        return yesterdayText(clock);
    if (const auto parsed = DateTimeText::parse(text, clock.now().date()))
        return DateTimeText::text(*parsed);
    return std::nullopt;
}

std::optional<QString> folderProblem(const QString& path, const char* caption)
{
    // Trimming serves this test alone: a path with a space before its slash still fails the next
    // one.
    if (path.trimmed().isEmpty())
        return QStringLiteral("No %1 folder entered.").arg(QLatin1String(caption));
    if (!path.startsWith(u'/'))
        return QStringLiteral("The %1 folder must be a full path, beginning with /: %2")
            .arg(QLatin1String(caption), path);
    return std::nullopt;
}

std::optional<QString> foldersProblem(const QString& fromPath, const QString& toPath)
{
    // From comes first, so when both are wrong only its problem is told.
    if (auto problem = folderProblem(fromPath, "From"))
        return problem;
    return folderProblem(toPath, "To");
}

std::optional<CopyOptions> fromLayout(const LayoutValues& values, const Clock& clock,
                                      const QString& attributeCacheFolder)
{
    CopyOptions options{values, {}, attributeCacheFolder};
    // Parsed even when the date test is off; an unreadable date then leaves fileDay as it was and
    // the options are still returned.
    const auto parsed = DateTimeText::parse(values.FileDate, clock.now().date());
    if (parsed)
        options.fileDay = parsed->date;
    // With no readable date the date test cannot be made: the run copies nothing.
    if (options.Date && !parsed)
        return std::nullopt;
    return options;
}

} // namespace RunOptions
