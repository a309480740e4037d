#include "LogItemDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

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
        QToolTip::showText(event->globalPos(), tip, view->viewport());
    return true;
}
