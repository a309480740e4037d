#pragma once

#include "gui/widgets/HorizontalExtentDelegate.h"

#include <QColor>

class QPalette;

// Draws the log's lines, failure lines in an error colour that reads on the
// list's background and notes that are no failures (links skipped) in a quiet
// grey that still reads, and shows the whole line under the pointer as a
// tooltip, with a space before and after it; no tooltip off the lines.
class LogItemDelegate final : public HorizontalExtentDelegate {
    Q_OBJECT

public:
    using HorizontalExtentDelegate::HorizontalExtentDelegate;

    static QString tipText(const QModelIndex& index);
    // The contrast ratio of two colours, 1 to 21, as the web's accessibility guidelines define it.
    static double contrast(const QColor& a, const QColor& b);
    // A red with at least a 4.5:1 contrast to the palette's background of
    // lines, light or dark.
    static QColor errorColour(const QPalette& palette);
    // The text colour mixed towards the background as far as it still has a
    // 4.5:1 contrast to it: a grey on a light background, light or dark.
    static QColor quietColour(const QPalette& palette);

    // Public so that the options a line is painted with can be checked.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
