#include "run/RunPreflight.h"

#include "run/MissingDisk.h"
#include "run/RunOptions.h"

namespace RunPreflight {

Outcome of(const LayoutValues& values, Use use, const Clock& clock, const QString& attributeCacheFolder)
{
    Outcome outcome;
    const std::optional<QString> date = RunOptions::normalisedDate(values.FileDate, clock);
    outcome.date = date.value_or(QString());
    outcome.dateInvalid = !date;
    // A check reads the target alone; its repair the source too.
    if (const std::optional<QString> problem = use == Use::Check
                                                   ? RunOptions::folderProblem(values.ToPath, "To")
                                                   : RunOptions::foldersProblem(values.FromPath, values.ToPath)) {
        outcome.step = Outcome::Step::FoldersRefused;
        outcome.text = *problem;
        return outcome;
    }
    LayoutValues read = values;
    read.FileDate = outcome.date;
    outcome.options = RunOptions::fromLayout(read, clock, attributeCacheFolder);
    if (!outcome.options) {
        outcome.step = Outcome::Step::NoDate;
        return outcome;
    }
    if (const std::optional<QString> missing =
            use == Use::Copy || use == Use::Preview ? MissingDisk::problem(values.ToPath) : std::nullopt) {
        outcome.step = Outcome::Step::DiskMissing;
        outcome.text = *missing;
    }
    return outcome;
}

} // namespace RunPreflight
