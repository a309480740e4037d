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
    CopyOptions options{values, {}};
    const auto parsed = DateTimeText::parse(values.FileDate, clock.now().date());
    if (parsed)
        options.fileDay = parsed->date;
    // With no readable date the date test cannot be made: the run copies nothing.
    if (options.Date && !parsed)
        return std::nullopt;
    return options;
}

} // namespace RunOptions
