/*
 * Carries layout values and layout names between the main window's widgets and the LayoutView
 * interface. Values go by the LayoutOptions table: a row tells which member of LayoutValues is
 * meant and, by its kind, which widget class stands at the same index in optionBoxes. Nothing is
 * cached but the default file date; the widgets themselves hold the state.
 */
#include "gui/mainwindow/LayoutControls.h"

#include "gui/mainwindow/MainControls.h"
#include "gui/widgets/FitListWidth.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

// Keeps only a reference, so controls must outlive this object.
LayoutControls::LayoutControls(const MainControls& controls)
    : m_controls(controls)
{}

LayoutValues LayoutControls::layoutValues() const
{
    LayoutValues values;
    for (std::size_t row = 0; row < std::size(LayoutOptions); ++row) {
        const LayoutOption& option = LayoutOptions[row];
        // The casts are unchecked: they hold because MainControls files under each row a box of
        // the class that fits the row's kind. A row without a box would be a null pointer here.
        if (option.check)
            values.*option.check = static_cast<QCheckBox*>(m_controls.optionBoxes[row])->isChecked();
        else if (option.number)
            values.*option.number = static_cast<QSpinBox*>(m_controls.optionBoxes[row])->value();
        else
            values.*option.text = static_cast<QLineEdit*>(m_controls.optionBoxes[row])->text();
    }
    return values;
}

void LayoutControls::showLayoutValues(const LayoutValues& values)
{
    // In the table's order, the ticks first: ticking Date writes yesterday
    // into the date box, which the layout's own date then replaces.
    for (std::size_t row = 0; row < std::size(LayoutOptions); ++row) {
        const LayoutOption& option = LayoutOptions[row];
        if (option.check)
            static_cast<QCheckBox*>(m_controls.optionBoxes[row])->setChecked(values.*option.check);
        else if (option.number)
            static_cast<QSpinBox*>(m_controls.optionBoxes[row])->setValue(values.*option.number);
        else
            static_cast<QLineEdit*>(m_controls.optionBoxes[row])->setText(values.*option.text);
    }
}

QStringList LayoutControls::layoutNames() const
{
    QStringList names;
    for (int row = 0; row < m_controls.lstLayout->count(); ++row)
        names.append(m_controls.lstLayout->item(row)->text());
    return names;
}

int LayoutControls::selectedLayoutRow() const
{
    // Asks for the selection, not the current row, since a list can have a current row that is not
    // selected.
    const QList<QListWidgetItem*> selected = m_controls.lstLayout->selectedItems();
    return selected.isEmpty() ? -1 : m_controls.lstLayout->row(selected.first());
}

void LayoutControls::setLayoutNames(const QStringList& names)
{
    // Clearing a list with a selected row would otherwise signal a change of selection while the
    // names are being replaced.
    const QSignalBlocker blocker(m_controls.lstLayout);
    m_controls.lstLayout->clear();
    m_controls.lstLayout->addItems(names);
}

void LayoutControls::appendLayoutName(const QString& name)
{
    m_controls.lstLayout->addItem(name);
    {
        const QSignalBlocker blocker(m_controls.lstLayout);
        // The new name stands last, so if it is already in the list the new item goes and the
        // older one keeps its row.
        KillLBDupes(*m_controls.lstLayout);
    }
    FitListWidth(m_controls.lstLayout);
}

void LayoutControls::removeLayoutRow(int row)
{
    {
        const QSignalBlocker blocker(m_controls.lstLayout);
        // takeItem hands the item over to the caller, so it must be deleted here.
        delete m_controls.lstLayout->takeItem(row);
    }
    FitListWidth(m_controls.lstLayout);
}

void LayoutControls::selectLayoutRow(int row)
{
    // Signals are left on, so slots connected to the list hear of the new row, unlike in
    // clearLayoutSelection.
    m_controls.lstLayout->setCurrentRow(row);
}

void LayoutControls::clearLayoutSelection()
{
    const QSignalBlocker blocker(m_controls.lstLayout);
    m_controls.lstLayout->setCurrentRow(-1);
    m_controls.lstLayout->clearSelection();
}

void LayoutControls::setLayoutChoiceAllowed(bool allowed)
{
    m_controls.lstLayout->setEnabled(allowed);
}

QString LayoutControls::newLayoutName() const
{
    return m_controls.txtNewTask->text();
}

void LayoutControls::setNewLayoutName(const QString& name)
{
    m_controls.txtNewTask->setText(name);
}

void LayoutControls::setUpdateAllowed(bool allowed)
{
    m_controls.btnUpdateLayout->setEnabled(allowed);
}

void LayoutControls::KillLBDupes(QListWidget& list)
{
    for (int i = 0; i < list.count() - 1; ++i) {
        // j moves on only when nothing was removed, because the next item slides into the freed
        // row. With A, B, A, A and i = 0, both removals happen at j = 2, leaving A, B.
        for (int j = i + 1; j <= list.count() - 1;) {
            if (list.item(j)->text() == list.item(i)->text())
                delete list.takeItem(j);
            else
                ++j;
        }
    }
}
