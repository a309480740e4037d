#include "gui/mainwindow/CheckMessage.h"

#include "log/LogLine.h"
#include "log/LogPathText.h"

#include <QStringList>

namespace CheckMessage {

namespace {

// The first few of a list say what it holds; the rest would only make the box taller.
void addFirst(QString& text, const QString& heading, const QStringList& items)
{
    constexpr int Shown = 5;
    if (items.isEmpty())
        return;
    text += QStringLiteral("\n\n") + heading + u'\n' + items.mid(0, Shown).join(u'\n');
    if (items.size() > Shown)
        text += QStringLiteral("\n(and %1 more)").arg(items.size() - Shown);
}

} // namespace

QString text(const TargetCheckTask::Result& result)
{
    QString text = TargetCheckTask::summary(result);
    if (result.stopped)
        text.prepend(QStringLiteral("The check was cancelled.\n\n"));
    QStringList failed;
    for (const QByteArray& path : result.failedPaths)
        failed.append(LogLine::pathText(path));
    addFirst(text, QStringLiteral("Failed:"), failed);
    if (result.failed() > 0)
        text += QStringLiteral("\n\nThe files that failed are listed in the log. \"%1\" copies them again from "
                               "their sources, where a source still holds what was copied.")
                    .arg(RepairAction);
    if (const QString hint = TargetCheckTask::noHashHint(result); !hint.isEmpty())
        text += QStringLiteral("\n\n") + hint;
    addFirst(text, QStringLiteral("Not read:"), result.problems);
    return text;
}

QString repairText(const TargetCheckTask::Repaired& result)
{
    QString text = TargetCheckTask::summary(result);
    if (result.stopped)
        text.prepend(QStringLiteral("Copying again was cancelled.\n\n"));
    QStringList notCopied;
    for (const QString& line : result.lines) {
        if (LogLine::isFailure(line))
            notCopied.append(line);
    }
    addFirst(text, QStringLiteral("Not copied again:"), notCopied);
    return text;
}

bool clean(const TargetCheckTask::Result& result)
{
    return result.failed() == 0 && result.problems.isEmpty() && !result.stopped;
}

} // namespace CheckMessage
