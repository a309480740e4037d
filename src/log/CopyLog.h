#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The copy log in memory: an ordered list of lines that only grows at the
// end or is emptied whole. The log window shows it as a list model. It holds
// any number of lines.
class CopyLog final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void appendLine(const QString& line);
    void clear();
    int count() const { return int(m_lines.size()); }
    const QString& line(int index) const { return m_lines.at(index); }
    const QStringList& lines() const { return m_lines; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QStringList m_lines;
};
