/*
 * Builds the preview dialog once in the constructor and fills it in showFiles, which may be called
 * again while the dialog is open. Rows go into a PreviewFileModel that the table view draws from,
 * while the totals, notes and warning go into labels below it. The notes and warning labels stay
 * hidden until showFiles gets a text for them. The model and widgets are children of the dialog
 * and are deleted with it.
 */
#include "gui/dialogs/frmPreview.h"

#include "gui/dialogs/LogItemDelegate.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

frmPreview::frmPreview(PreviewFileModel::SizeText sizeText, QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Preview: what Copy would copy"));
    auto* layout = new QVBoxLayout(this);
    m_files = new PreviewFileModel(std::move(sizeText), this);
    // A table, not a tree: a tree view lays out every row when its rows change.
    m_fileList = new QTableView(this);
    m_fileList->setObjectName(QStringLiteral("lstFiles"));
    m_fileList->setModel(m_files);
    m_fileList->setShowGrid(false);
    m_fileList->setWordWrap(false);
    m_fileList->setAlternatingRowColors(true);
    m_fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fileList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_fileList->verticalHeader()->hide();
    m_fileList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed height spares the view from measuring rows: a font 16 pixels high gives rows of 20.
    m_fileList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_fileList->horizontalHeader()->setHighlightSections(false);
    m_fileList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_fileList->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_fileList);
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("lblTotals"));
    m_totals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_totals);
    // In the log's quiet colour: the run tells these lines, and they are no failures.
    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("lblNotes"));
    m_notes->setWordWrap(true);
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // By default a label guesses whether its text is rich text, so a file name with angle brackets
    // could be taken for markup and lose characters.
    m_notes->setTextFormat(Qt::PlainText);
    QPalette quiet = m_notes->palette();
    // WindowText is the role a label draws its text with. The colour is worked out from the list's
    // palette, so it follows the current theme.
    quiet.setColor(QPalette::WindowText, LogItemDelegate::quietColour(m_fileList->palette()));
    m_notes->setPalette(quiet);
    m_notes->hide();
    layout->addWidget(m_notes);
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("lblWarning"));
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    m_warning->hide();
    layout->addWidget(m_warning);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so a click on it arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 420);
}

void frmPreview::showFiles(const QList<Row>& rows, const QString& totals, const QString& warning, const QString& notes)
{
    // Off while the rows change and the indicator is reset: with sorting on, each change of the
    // indicator would sort the model.
    m_fileList->setSortingEnabled(false);
    m_files->setRows(rows);
    // A view sizes a column from its first rows only, so this costs the same for any length.
    m_fileList->resizeColumnToContents(PreviewFileModel::KindColumn);
    m_fileList->resizeColumnToContents(PreviewFileModel::SizeColumn);
    // In the run's order until a header is clicked.
    m_fileList->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the header's indicator. It must be cleared first, or a
    // column clicked for the previous rows would reorder the new ones.
    m_fileList->setSortingEnabled(true);
    m_totals->setText(totals);
    m_notes->setText(notes);
    m_notes->setVisible(!notes.isEmpty());
    m_warning->setText(warning);
    m_warning->setVisible(!warning.isEmpty());
}
