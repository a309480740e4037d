#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// Gives every item of a list the same width, the list's horizontal scroll
// extent, so the list scrolls exactly that far, as a list box with a set
// extent does. Without an extent the items keep their natural width.
class HorizontalExtentDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The view's own delegate when it is one, else a new one installed on the view.
    static HorizontalExtentDelegate* of(QAbstractItemView* view);

    int extent() const { return m_extent; }
    void setExtent(int pixels);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_extent = -1;
};
