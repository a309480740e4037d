#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QTreeWidget;

// What a run of the window's values would copy, before it copies: each file
// with its size and whether it is new, replaces a target or would be asked
// about, then the totals, the links the run would skip and, when the files
// do not fit or folders cannot be reached, a warning. It only shows
// what it is given; the main window finds the files.
class frmPreview final : public QDialog {
    Q_OBJECT

public:
    struct Row {
        QString kind;
        // The bytes sort the list; the text shows them, its tooltip the bytes.
        qint64 size = 0;
        QString sizeText;
        QString path;
    };

    explicit frmPreview(QWidget* owner);

    // warning: empty when the files fit. notes: what the run would tell
    // without it being a failure (links it would skip), empty when nothing.
    void showFiles(const QList<Row>& rows, const QString& totals, const QString& warning, const QString& notes = {});

    QTreeWidget* lstFiles = nullptr;
    QLabel* lblTotals = nullptr;
    QLabel* lblWarning = nullptr;
    QLabel* lblNotes = nullptr;
};
