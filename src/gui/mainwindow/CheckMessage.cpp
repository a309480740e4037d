/*
 * Builds the message box text from a check's result and decides whether the box may inform rather
 * than warn. Both read the same result, so a stopped check or an unread item shows in the text and
 * also makes clean false.
 */
#include "gui/mainwindow/CheckMessage.h"

#include "log/LogPathText.h"

#include <QStringList>

namespace CheckMessage {

QString text(const TargetCheck::Result& result)
{
    QString text = TargetCheck::summary(result);
    if (result.stopped)
        text.prepend(QStringLiteral("The check was cancelled.\n\n"));
    // The first few of a list say what it holds; the rest would only make the box taller.
    const auto addFirst = [&text](const QString& heading, const QStringList& items) {
        // With 7 items, 5 are listed and "(and 2 more)" follows; with exactly 5 there is no such
        // line.
        constexpr int Shown = 5;
        if (items.isEmpty())
            return;
        text += QStringLiteral("\n\n") + heading + u'\n' + items.mid(0, Shown).join(u'\n');
        if (items.size() > Shown)
            text += QStringLiteral("\n(and %1 more)").arg(items.size() - Shown);
    };
    QStringList failed;
    for (const QByteArray& path : result.failedPaths)
        failed.append(LogLine::pathText(path));
    addFirst(QStringLiteral("Failed:"), failed);
    if (result.failed() > 0)
        text += QStringLiteral("\n\nThe files that failed are listed in the log.");
    if (const QString hint = TargetCheckTask::noHashHint(result); !hint.isEmpty())
        text += QStringLiteral("\n\n") + hint;
    addFirst(QStringLiteral("Not read:"), result.problems);
    return text;
}

bool clean(const TargetCheck::Result& result)
{
    // The hint about missing hashes does not count here: a result can be clean and still show it.
    return result.failed() == 0 && result.problems.isEmpty() && !result.stopped;
}

} // namespace CheckMessage
