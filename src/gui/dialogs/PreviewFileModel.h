#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

// The preview's files as a table a view reads on demand: a view over a model
// draws only the rows in sight, so a list of a hundred thousand files opens
// without the window stopping to build an item for each.
class PreviewFileModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { KindColumn, SizeColumn, PathColumn, ColumnCount };

    struct Row {
        QString kind;
        // Sorts the list; shown in the size's units, its tooltip in bytes.
        qint64 size = 0;
        QString path;
    };
    // The size's text is made for the rows in sight only: one text less to make per file.
    using SizeText = std::function<QString(qint64 bytes)>;

    PreviewFileModel(SizeText sizeText, QObject* parent);

    // In the run's order until sorted.
    void setRows(QList<Row> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Sizes by their numbers, the other columns by their text; column -1
    // puts back the run's order.
    void sort(int column, Qt::SortOrder order) override;

private:
    const Row& rowAt(int row) const { return m_rows[m_order[size_t(row)]]; }

    SizeText m_sizeText;
    QList<Row> m_rows;
    // Row on screen -> row in the run's order.
    std::vector<qsizetype> m_order;
};
