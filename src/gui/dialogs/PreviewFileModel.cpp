/*
 * Serves a list of files to a view as a read-only, three-column table. The rows stay where setRows
 * put them: sorting rearranges only m_order, and data looks each row up through it. A row number
 * coming from a view is therefore a place on screen, not a place in m_rows.
 */
#include "gui/dialogs/PreviewFileModel.h"

#include <algorithm>
#include <numeric>

PreviewFileModel::PreviewFileModel(SizeText sizeText, QObject* parent)
    : QAbstractTableModel(parent)
    , m_sizeText(std::move(sizeText))
{}

void PreviewFileModel::setRows(QList<Row> rows)
{
    // The reset makes views drop their indexes and selection. m_order is rebuilt inside it, so it
    // has as many entries as m_rows when a view reads again, and an earlier sort is forgotten.
    beginResetModel();
    m_rows = std::move(rows);
    m_order.resize(size_t(m_rows.size()));
    std::iota(m_order.begin(), m_order.end(), qsizetype(0));
    endResetModel();
}

int PreviewFileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PreviewFileModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PreviewFileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // isValid() does not compare the row with the row count and rowAt checks no range, so the
    // index must belong to the present rows.
    const Row& row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case KindColumn:
            return row.kind;
        case SizeColumn:
            return m_sizeText(row.size);
        case PathColumn:
            return row.path;
        }
        break;
    case Qt::ToolTipRole:
        if (index.column() == SizeColumn)
            return QStringLiteral("%L1 bytes").arg(row.size);
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        break;
    }
    return {};
}

QVariant PreviewFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case KindColumn:
        return QStringLiteral("Kind");
    case SizeColumn:
        return QStringLiteral("Size");
    case PathColumn:
        return QStringLiteral("Target");
    }
    return {};
}

void PreviewFileModel::sort(int column, Qt::SortOrder order)
{
    // Sent before the persistent indexes are read, because a selection model answers this signal
    // by making more of them.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    const std::vector<qsizetype> shownBefore = m_order;

    // Starting from the run's order keeps an earlier sort from deciding ties, and is all that
    // column -1 needs.
    std::iota(m_order.begin(), m_order.end(), qsizetype(0));
    const auto less = [this, column](qsizetype a, qsizetype b) {
        const Row& left = m_rows[a];
        const Row& right = m_rows[b];
        switch (column) {
        case KindColumn:
            return left.kind < right.kind;
        case SizeColumn:
            return left.size < right.size;
        case PathColumn:
            return left.path < right.path;
        }
        return false;
    };
    // Descending swaps the arguments instead of reversing the result, so equal rows keep the run's
    // order both ways: sizes 5, 9, 5 give 0, 2, 1 ascending and 1, 0, 2 descending.
    if (column >= 0) {
        if (order == Qt::AscendingOrder)
            std::stable_sort(m_order.begin(), m_order.end(), less);
        else
            std::stable_sort(m_order.begin(), m_order.end(), [&less](qsizetype a, qsizetype b) { return less(b, a); });
    }

    // The selection and the current row follow their files.
    std::vector<int> nowAt(m_order.size());
    // Inverts m_order: with 1, 2, 0 on screen, nowAt becomes 2, 0, 1, so file 0 is found at screen
    // row 2.
    for (size_t i = 0; i < m_order.size(); ++i)
        nowAt[size_t(m_order[i])] = int(i);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after.append(this->index(nowAt[size_t(shownBefore[size_t(index.row())])], index.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
