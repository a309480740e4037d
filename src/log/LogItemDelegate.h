#pragma once

#include "HorizontalExtentDelegate.h"

// Draws the log's lines and shows the whole line under the pointer as a
// tooltip, with a space before and after it; no tooltip off the lines.
class LogItemDelegate final : public HorizontalExtentDelegate {
    Q_OBJECT

public:
    using HorizontalExtentDelegate::HorizontalExtentDelegate;

    static QString tipText(const QModelIndex& index);

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
