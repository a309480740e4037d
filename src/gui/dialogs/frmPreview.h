#pragma once

#include "gui/dialogs/PreviewFileModel.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QTableView;

// What a run of the window's values would copy, before it copies: each file
// with its size and whether it is new, replaces a target or would be asked
// about, then the totals, the links the run would skip and, when the files
// do not fit or folders cannot be reached, a warning. It only shows
// what it is given; the main window finds the files.
class frmPreview final : public QDialog {
    Q_OBJECT

public:
    using Row = PreviewFileModel::Row;

    frmPreview(PreviewFileModel::SizeText sizeText, QWidget* owner);

    // warning: empty when the files fit. notes: what the run would tell
    // without it being a failure (links it would skip), empty when nothing.
    void showFiles(const QList<Row>& rows, const QString& totals, const QString& warning, const QString& notes = {});

private:
    PreviewFileModel* m_files = nullptr;
    QTableView* m_fileList = nullptr;
    QLabel* m_totals = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_notes = nullptr;
};
