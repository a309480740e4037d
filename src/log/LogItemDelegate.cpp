#include "LogItemDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace {

// A tooltip takes text that looks like markup as rich text, and rich text
// drops tags and runs of spaces. A line of the log is data: escaped and with
// its spaces kept, it shows exactly as it stands, on one line.
QString plainTip(const QString& text)
{
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

QString LogItemDelegate::tipText(const QModelIndex& index)
{
    if (!index.isValid())
        return {};
    return QLatin1Char(' ') + index.data(Qt::DisplayRole).toString() + QLatin1Char(' ');
}

bool LogItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return HorizontalExtentDelegate::helpEvent(event, view, option, index);
    const QString tip = tipText(index);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), plainTip(tip), view->viewport());
    return true;
}
