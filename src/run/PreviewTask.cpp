#include "run/PreviewTask.h"

#include "engine/Preview.h"

namespace {

PreviewTask::List listOf(const Preview::Result& result, const CopyOptions& options, bool answerYes)
{
    PreviewTask::List list{{},
                           result.problems,
                           result.skippedLinks,
                           result.removalRefused,
                           result.refused,
                           PreviewTotals::of(result, options.ToPath)};
    list.rows.reserve(qsizetype(result.files.size() + result.gone.size()));
    for (Preview::File file : result.files) {
        if (answerYes && file.kind == Preview::Kind::WouldAsk)
            file.kind = Preview::Kind::Replaces;
        list.rows.append({Preview::kindText(file), file.size, file.target});
    }
    // After the files, as the run removes them after its copies.
    for (const Preview::Result::Gone& gone : result.gone)
        list.rows.append({Preview::goneText(options), gone.bytes, gone.path});
    return list;
}

} // namespace

PreviewTask::List PreviewTask::run(const CopyOptions& options, bool answerYes,
                                   const std::function<void(const List&)>& then)
{
    List list;
    runAside([&](std::stop_token stop) {
        list = listOf(Preview::of(options.FromPath, options.ToPath, options, std::move(stop),
                                  [this](int seen) { setFilesSeen(seen); }),
                      options, answerYes);
        if (then)
            then(list);
    });
    return list;
}
