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

std::optional<CopyOptions> fromLayout(const LayoutValues& values, const Clock& clock)
{
    CopyOptions options;
    options.FromPath = values.FromPath;
    options.ToPath = values.ToPath;
    options.SubDir = values.SubDir;
    options.Recourse = values.Recourse;
    options.FilePattern = values.FilePattern;
    options.AttributeDont = values.AttributeDont;
    options.AttributeTurnOff = values.AttributeTurnOff;
    options.Date = values.Date;
    options.Hidden = values.Hidden;
    options.ReadOnly = values.ReadOnly;
    options.CopyifExisting = values.CopyifExisting;
    options.OverCopy = values.OverCopy;
    options.SlashK = values.SlashK;
    options.Exclude = values.Exclude;
    options.FileExclude = values.FileExclude;

    const auto parsed = DateTimeText::parse(values.FileDate, clock.now().date());
    if (parsed)
        options.FileDate = QDateTime(parsed->date, parsed->time.value_or(QTime(0, 0)));
    // With no readable date the date test cannot be made: the run copies nothing.
    if (options.Date && !parsed)
        return std::nullopt;
    return options;
}

} // namespace RunOptions
