/*
 * Words the facts for an overwrite question from two file records, the one there and its
 * replacement. The sizes are put into units first and checked against each other as text, then the
 * two times are compared as raw seconds. With no file there, one line about the replacement is
 * returned and nothing is compared.
 */
#include "run/OverwriteDetails.h"

#include "platform/DateTimeText.h"
#include "run/RunProgress.h"

#include <QDateTime>

namespace OverwriteDetails {

namespace {

QString modifiedText(qint64 seconds)
{
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(seconds);
    return DateTimeText::date(modified.date()) + QLatin1Char(' ') + DateTimeText::time(modified.time());
}

} // namespace

QString text(const OverwriteFiles& files, const QLocale& locale)
{
    const OverwriteFiles::File& replacement = files.replacement;
    if (!files.there)
        return QStringLiteral("Replacement: %1, modified %2")
            .arg(RunProgress::sizeText(quint64(replacement.size), locale), modifiedText(replacement.modifiedSeconds));
    const OverwriteFiles::File& there = *files.there;
    QString thereSize = RunProgress::sizeText(quint64(there.size), locale);
    QString replacementSize = RunProgress::sizeText(quint64(replacement.size), locale);
    // Sizes that differ never read the same.
    if (thereSize == replacementSize && there.size != replacement.size) {
        // Rounded units can hide a small difference: 1048576 and 1048577 bytes may read alike in
        // MiB. Both sides switch to exact bytes together, so the reader compares like with like.
        thereSize = locale.toString(there.size) + QStringLiteral(" bytes");
        replacementSize = locale.toString(replacement.size) + QStringLiteral(" bytes");
    }
    // Whole seconds are compared, so a smaller difference counts as the same time.
    const QString age = replacement.modifiedSeconds > there.modifiedSeconds   ? QStringLiteral("newer")
                        : replacement.modifiedSeconds < there.modifiedSeconds ? QStringLiteral("older")
                                                                              : QStringLiteral("the same time");
    return QStringLiteral("Existing: %1, modified %2\nReplacement: %3, modified %4 (%5)")
        .arg(thereSize, modifiedText(there.modifiedSeconds), replacementSize, modifiedText(replacement.modifiedSeconds),
             age);
}

} // namespace OverwriteDetails
