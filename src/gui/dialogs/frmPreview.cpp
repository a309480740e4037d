#include "gui/dialogs/frmPreview.h"

#include "gui/dialogs/LogItemDelegate.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum Column { KindColumn, SizeColumn, PathColumn };

// Sizes sort by their numbers, not by their text.
class FileItem final : public QTreeWidgetItem {
public:
    explicit FileItem(const frmPreview::Row& row)
        : QTreeWidgetItem(QStringList{row.kind, row.sizeText, row.path})
        , m_size(row.size)
    {
        setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
        setToolTip(SizeColumn, QStringLiteral("%L1 bytes").arg(row.size));
    }
    bool operator<(const QTreeWidgetItem& other) const override
    {
        if (treeWidget() && treeWidget()->sortColumn() == SizeColumn)
            return m_size < static_cast<const FileItem&>(other).m_size;
        return QTreeWidgetItem::operator<(other);
    }

private:
    qint64 m_size;
};

} // namespace

frmPreview::frmPreview(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Preview: what Copy would copy"));
    auto* layout = new QVBoxLayout(this);
    lstFiles = new QTreeWidget(this);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setHeaderLabels({QStringLiteral("Kind"), QStringLiteral("Size"), QStringLiteral("Target")});
    lstFiles->setRootIsDecorated(false);
    lstFiles->setUniformRowHeights(true);
    lstFiles->setAlternatingRowColors(true);
    lstFiles->header()->setStretchLastSection(true);
    layout->addWidget(lstFiles);
    lblTotals = new QLabel(this);
    lblTotals->setObjectName(QStringLiteral("lblTotals"));
    lblTotals->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblTotals);
    // In the log's quiet colour: the run tells these lines, and they are no failures.
    lblNotes = new QLabel(this);
    lblNotes->setObjectName(QStringLiteral("lblNotes"));
    lblNotes->setWordWrap(true);
    lblNotes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblNotes->setTextFormat(Qt::PlainText);
    QPalette quiet = lblNotes->palette();
    quiet.setColor(QPalette::WindowText, LogItemDelegate::quietColour(lstFiles->palette()));
    lblNotes->setPalette(quiet);
    lblNotes->hide();
    layout->addWidget(lblNotes);
    lblWarning = new QLabel(this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);
    lblWarning->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    lblWarning->hide();
    layout->addWidget(lblWarning);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 420);
}

void frmPreview::showFiles(const QList<Row>& rows, const QString& totals, const QString& warning, const QString& notes)
{
    lstFiles->setSortingEnabled(false);
    lstFiles->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const Row& row : rows)
        items.append(new FileItem(row));
    lstFiles->addTopLevelItems(items);
    lstFiles->resizeColumnToContents(KindColumn);
    lstFiles->resizeColumnToContents(SizeColumn);
    // In the run's order until a header is clicked.
    lstFiles->header()->setSortIndicator(-1, Qt::AscendingOrder);
    lstFiles->setSortingEnabled(true);
    lblTotals->setText(totals);
    lblNotes->setText(notes);
    lblNotes->setVisible(!notes.isEmpty());
    lblWarning->setText(warning);
    lblWarning->setVisible(!warning.isEmpty());
}
