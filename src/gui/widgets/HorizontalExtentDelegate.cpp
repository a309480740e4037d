#include "gui/widgets/HorizontalExtentDelegate.h"

#include <QAbstractItemView>

HorizontalExtentDelegate* HorizontalExtentDelegate::of(QAbstractItemView* view)
{
    if (auto* delegate = qobject_cast<HorizontalExtentDelegate*>(view->itemDelegate()))
        return delegate;
    auto* delegate = new HorizontalExtentDelegate(view);
    view->setItemDelegate(delegate);
    return delegate;
}

void HorizontalExtentDelegate::setExtent(int pixels)
{
    if (pixels == m_extent)
        return;
    m_extent = pixels;
    // The view lays its items out again, and a list of uniform items forgets the size it kept.
    emit sizeHintChanged(QModelIndex());
}

QSize HorizontalExtentDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (m_extent >= 0)
        size.setWidth(m_extent);
    return size;
}
