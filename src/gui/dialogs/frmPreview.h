#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QTreeWidget;

// What a run of the window's values would copy, before it copies: each file
// with its size and whether it is new, replaces a target or would be asked
// about, then the totals and, when they do not fit, a warning. It only shows
// what it is given; the main window finds the files.
class frmPreview final : public QDialog {
    Q_OBJECT

public:
    struct Row {
        QString kind;
        qint64 size = 0;
        QString path;
    };

    explicit frmPreview(QWidget* owner);

    // warning: empty when the files fit.
    void showFiles(const QList<Row>& rows, const QString& totals, const QString& warning);

    QTreeWidget* lstFiles = nullptr;
    QLabel* lblTotals = nullptr;
    QLabel* lblWarning = nullptr;
};
