/*
 * Finds the item text with the most characters, measures that one string in the window's font and
 * hands the width to the list's HorizontalExtentDelegate.
 */
#include "gui/widgets/FitListWidth.h"

#include "gui/widgets/HorizontalExtentDelegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QListView>

namespace {

// Scans by character count, not by measured width: one measurement for any
// number of lines keeps a large log quick.
QString longestItemText(const QAbstractItemView& list)
{
    const QAbstractItemModel* model = list.model();
    if (!model)
        return {};
    const QModelIndex root = list.rootIndex();
    const auto* listView = qobject_cast<const QListView*>(&list);
    // A QListView may show a column other than the first; other views are read at column 0.
    const int column = listView ? listView->modelColumn() : 0;
    QString longest;
    const int rows = model->rowCount(root);
    for (int row = 0; row < rows; ++row) {
        QString text = model->index(row, column, root).data(Qt::DisplayRole).toString();
        if (text.size() > longest.size())
            longest = std::move(text);
    }
    return longest;
}

} // namespace

int ListExtentFor(const QString& longestItem, const QFont& windowFont)
{
    // An empty text still gives one space plus 10, which stays clear of the delegate's -1 for "no
    // extent".
    return QFontMetrics(windowFont).horizontalAdvance(longestItem + QLatin1Char(' ')) + 10;
}

void FitListWidth(QAbstractItemView* list)
{
    const int extent = ListExtentFor(longestItemText(*list), list->window()->font());
    HorizontalExtentDelegate::of(list)->setExtent(extent);
}
