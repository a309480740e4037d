// The main window's layouts: their buttons and list, the mark of a changed
// layout, the selected layout's last result, and Swap, which saves at once.
#include "gui/mainwindow/FrmMain.h"

#include "gui/dialogs/LogItemDelegate.h"
#include "platform/Desktop.h"
#include "run/CopyRun.h"
#include "settings/LastResult.h"
#include "settings/Layouts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <utility>

void FrmMain::connectLayoutControls()
{
    const MainControls& c = m_controls;
    // Every value the layout keeps, "Exit after copying" too, moves the mark of a changed layout.
    for (QWidget* box : c.optionBoxes) {
        if (auto* tick = qobject_cast<QCheckBox*>(box))
            connect(tick, &QCheckBox::toggled, this, &FrmMain::showChangedMark);
        else if (auto* text = qobject_cast<QLineEdit*>(box))
            connect(text, &QLineEdit::textChanged, this, &FrmMain::showChangedMark);
        else if (auto* number = qobject_cast<QSpinBox*>(box))
            connect(number, &QSpinBox::valueChanged, this, &FrmMain::showChangedMark);
    }
    connect(c.btnAddLayout, &QPushButton::clicked, this, [this] {
        // The new layout shows the defaults, and is kept only once it is saved.
        if (m_layouts->add())
            showStatusText(NewLayoutStatus);
        showLastResult();
        showChangedMark();
    });
    connect(c.btnDelLayout, &QPushButton::clicked, this, [this] {
        // An Enter or Space meant for another button deletes no layout unasked.
        const bool byMouse = std::exchange(m_delPressedByMouse, false);
        if (const QListWidgetItem* item = m_controls.lstLayout->currentItem();
            item && m_layouts->selectedRow() >= 0 && !byMouse &&
            !m_context.desktop.askYesNo(QStringLiteral("Delete the layout %1?").arg(item->text()),
                                        QStringLiteral("Tavlo")))
            return;
        m_layouts->remove();
        showLastResult();
        showChangedMark();
    });
    c.btnDelLayout->installEventFilter(this);
    connect(c.btnUpdateLayout, &QPushButton::clicked, this, [this] {
        m_layouts->update();
        showChangedMark();
        // Says that the new layout's step is done, and what was kept.
        if (const QString name = m_layouts->currentName(); !name.isEmpty() && !m_layouts->changed())
            showStatusText(QStringLiteral("Status: Layout %1 saved.").arg(name));
        // Update disables itself: the focus goes where a next Enter does no harm, not on to Del.
        m_controls.lstLayout->setFocus(Qt::OtherFocusReason);
    });
    connect(c.lstLayout, &QListWidget::itemSelectionChanged, this, [this] {
        m_layouts->selectionChanged();
        showLastResult();
        showChangedMark();
    });
}

void FrmMain::showChangedMark()
{
    m_controls.Frame3->setTitle(m_layouts->changed() ? ChangedLayoutTitle : QStringLiteral("Save Layout"));
}

void FrmMain::showLastResult()
{
    QLabel* line = m_controls.lblLastRun;
    const QString name = m_layouts->currentName();
    const std::optional<LastResult> last = name.isEmpty() ? std::nullopt : LastResult::read(m_context.registry, name);
    line->setText(name.isEmpty() ? QString()
                  : last         ? QStringLiteral("Last run: ") + last->text()
                                 : QStringLiteral("Last run: none yet"));
    // Failures in the colour the log gives them, readable on the window's background.
    const bool failed = last && last->end == LastResult::End::Failed;
    QPalette palette = line->parentWidget()->palette();
    if (failed) {
        QPalette onWindow = palette;
        onWindow.setColor(QPalette::Base, palette.color(QPalette::Window));
        palette.setColor(QPalette::WindowText, LogItemDelegate::errorColour(onWindow));
    }
    line->setPalette(palette);
}

void FrmMain::swap()
{
    QLineEdit* from = m_controls.textBox(&LayoutValues::FromPath);
    QLineEdit* to = m_controls.textBox(&LayoutValues::ToPath);
    const QString fromText = from->text();
    from->setText(to->text());
    to->setText(fromText);
    m_layouts->SaveLayout();
    showChangedMark();
}
