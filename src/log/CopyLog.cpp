/*
 * Keeps the log's lines in a string list and wraps each change in the model's begin and end calls,
 * so that attached views follow it.
 */
#include "log/CopyLog.h"

void CopyLog::appendLine(const QString& line)
{
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_lines.append(line);
    endInsertRows();
}

void CopyLog::clear()
{
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

int CopyLog::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a line has no children.
    return parent.isValid() ? 0 : count();
}

QVariant CopyLog::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return m_lines.at(index.row());
}
