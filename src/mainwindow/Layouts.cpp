/*
 * Moves the main window's option values between its controls and the settings store, and keeps the
 * list of layout names in a text file. The selected row links the two: keyPath() builds the
 * store's key from its text, and a new selection loads that layout's values. add() puts a name in
 * the list and disables the list; update() saves the controls under the selected name and enables
 * it again.
 */
#include "Layouts.h"

#include "Desktop.h"
#include "FileSystem.h"
#include "FitListWidth.h"
#include "FrmMain.h"
#include "KeyPath.h"
#include "NativePath.h"
#include "Registry.h"
#include "SettingsKeys.h"
#include "TextFile.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// The member pointer picks the control out of the window, so LoadLayout() and SaveLayout() run
// over one table and use the same names and boxes.
struct CheckValue {
    const char* name;
    QCheckBox* FrmMain::*box;
    qint32 defaultState;
};

struct TextValue {
    const char* name;
    QLineEdit* FrmMain::*box;
};

// Values 1 to 12 in the stored order; the five texts follow them.
const CheckValue CheckValues[] = {
    {"SubDir", &FrmMain::chkSubDir, 1},
    {"Recourse", &FrmMain::chkRecourse, 1},
    {"AttributeDont", &FrmMain::chkAttributeDont, 0},
    {"AttributeTurnOff", &FrmMain::chkAttributeTurnOff, 0},
    {"Date", &FrmMain::chkDate, 0},
    {"Hidden", &FrmMain::chkHidden, 0},
    {"ReadOnly", &FrmMain::chkReadOnly, 0},
    {"CopyifExisting", &FrmMain::chkCopyifExisting, 0},
    {"OverCopy", &FrmMain::chkOverCopy, 1},
    {"SlashK", &FrmMain::chkSlashK, 0},
    {"Exclude", &FrmMain::chkExclude, 0},
    {"ExitProg", &FrmMain::chkAvslutt, 0},
};

const TextValue TextValues[] = {
    {"FromPath", &FrmMain::txtFrom},  {"ToPath", &FrmMain::txtTo},           {"FileDate", &FrmMain::Text1},
    {"FileExclude", &FrmMain::Text2}, {"FilePattern", &FrmMain::txtPattern},
};

// FileExclude has no branch and gets the empty text at the end; a new text value with another
// default needs a branch here.
QString textDefault(const FrmMain& window, const QString& name)
{
    if (name == QLatin1String("FromPath"))
        return QDir::homePath() + QStringLiteral("/TestSource");
    if (name == QLatin1String("ToPath"))
        return QDir::homePath() + QStringLiteral("/TestDestination");
    if (name == QLatin1String("FileDate"))
        return window.DefaultFileDate;
    if (name == QLatin1String("FilePattern"))
        return QStringLiteral("*.*");
    return QString();
}

} // namespace

Layouts::Layouts(FrmMain& window)
    : m_window(window)
{}

QString Layouts::currentName() const
{
    const int row = selectedRow();
    return row < 0 ? QString() : m_window.lstLayout->item(row)->text();
}

// Goes by the highlight, not by Qt's current row, which can be set while nothing is selected.
int Layouts::selectedRow() const
{
    const QList<QListWidgetItem*> selected = m_window.lstLayout->selectedItems();
    return selected.isEmpty() ? -1 : m_window.lstLayout->row(selected.first());
}

bool Layouts::canNameLayout(const QString& name)
{
    // Both sides are folded before the comparison, so another spelling of the main key that folds
    // to the same text is refused too.
    return !name.contains(u'\\') && KeyPath::folded(SettingsRoot + name) != KeyPath::folded(MainKey);
}

QString Layouts::keyPath() const
{
    return SettingsRoot + currentName();
}

QString Layouts::listFilePath() const
{
    return m_window.context().appFolder + QStringLiteral("/List.txt");
}

void Layouts::LoadLayout()
{
    Registry& registry = m_window.context().registry;
    for (const CheckValue& value : CheckValues) {
        // A state other than clear or ticked (grey, out of range, not a number) loads the default.
        const auto stored = registry.GetValue(keyPath(), QLatin1String(value.name), value.defaultState).toNumber();
        // A stored 2 gives the default, 1 for SubDir and 0 for Date; a stored 0 for SubDir stays
        // 0.
        const qint32 state = stored && (*stored == 0 || *stored == 1) ? *stored : value.defaultState;
        (m_window.*value.box)->setChecked(state == 1);
    }
    for (const TextValue& value : TextValues) {
        const QString name = QLatin1String(value.name);
        (m_window.*value.box)->setText(registry.GetValue(keyPath(), name, textDefault(m_window, name)).toText());
    }
}

void Layouts::SaveLayout()
{
    if (m_window.lstLayout->count() == 0)
        return;
    Registry& registry = m_window.context().registry;
    for (const CheckValue& value : CheckValues)
        registry.SetDwordValue(keyPath(), QLatin1String(value.name), (m_window.*value.box)->isChecked() ? 1 : 0);
    for (const TextValue& value : TextValues)
        registry.SetStringValue(keyPath(), QLatin1String(value.name), (m_window.*value.box)->text());
    m_window.lstLayout->setEnabled(true);
}

void Layouts::LoadLayoutList()
{
    QListWidget* list = m_window.lstLayout;
    // Without the blocker, clearing the list could report a changed selection in the middle of the
    // reload.
    const QSignalBlocker blocker(list);
    list->clear();
    const QByteArray path = toNativePath(listFilePath());
    TextFileReader reader;
    if (const Status status = reader.open(path); !status.ok()) {
        // When there is no list file yet, an empty one is made; after another error the file is
        // left alone. The list stays empty in both cases.
        if (status.error().number == FileErrorNumber::FileNotFound)
            (void)FileSystem::createFile(path);
        return;
    }
    QString line;
    while (!reader.atEnd()) {
        if (!reader.readLine(line).ok())
            return;
        if (!line.isEmpty())
            list->addItem(line);
    }
}

void Layouts::SaveLayoutList()
{
    TextFileWriter writer;
    if (!writer.open(toNativePath(listFilePath())).ok())
        return;
    for (int row = 0; row < m_window.lstLayout->count(); ++row) {
        if (!writer.writeLine(m_window.lstLayout->item(row)->text()).ok())
            return;
    }
    (void)writer.commit();
}

void Layouts::KillLBDupes(QListWidget& list)
{
    for (int i = 0; i < list.count() - 1; ++i) {
        // j moves on only when nothing was removed, because the next item slides into row j. With
        // A, B, A, A and i = 0, B is passed at j = 1, then both later A's go at j = 2, which
        // leaves A, B.
        for (int j = i + 1; j <= list.count() - 1;) {
            if (list.item(j)->text() == list.item(i)->text())
                delete list.takeItem(j);
            else
                ++j;
        }
    }
}

void Layouts::add()
{
    QListWidget* list = m_window.lstLayout;
    const QString name = m_window.txtNewTask->text();
    if (!canNameLayout(name)) {
        m_window.context().desktop.showMessage(QStringLiteral("A layout cannot be named \"%1\".").arg(name),
                                               QStringLiteral("Tavlo"), Desktop::Icon::Warning);
        return;
    }
    m_window.btnUpdateLayout->setEnabled(true);
    list->addItem(name);
    {
        // Removing duplicates moves no selection: the selection follows below.
        const QSignalBlocker blocker(list);
        KillLBDupes(*list);
    }
    FitListWidth(list);
    // The last row can be selected already when the name was a repetition: with A, B and B
    // selected, adding B drops the new item again, and setCurrentRow() would then change nothing
    // and send no signal.
    if (selectedRow() == list->count() - 1)
        selectionChanged(); // selecting the selected item still loads it
    else
        list->setCurrentRow(list->count() - 1);
    // Keeps the user on this row until SaveLayout() enables the list, so a click on another layout
    // cannot load over the controls first.
    list->setEnabled(false);
}

void Layouts::remove()
{
    QListWidget* list = m_window.lstLayout;
    if (list->count() == 0)
        return;
    // A name from outside ("List.txt") that is no layout's own key, the main
    // key above all, loses its item but never that key.
    if (canNameLayout(currentName()))
        m_window.context().registry.DeleteKey(keyPath());
    {
        // After Del nothing is selected and the controls keep what they show.
        const QSignalBlocker blocker(list);
        // The item goes after the key, since keyPath() takes the name from the selected row.
        if (const int row = selectedRow(); row >= 0)
            delete list->takeItem(row);
        // Qt can make a neighbour current when an item is taken, so both the current row and the
        // highlight are cleared.
        list->setCurrentRow(-1);
        list->clearSelection();
    }
    FitListWidth(list);
}

void Layouts::update()
{
    SaveLayout();
    m_window.btnUpdateLayout->setEnabled(false);
}

void Layouts::selectionChanged()
{
    // A cleared highlight selects nothing: the controls keep what they show.
    if (selectedRow() < 0)
        return;
    m_window.txtNewTask->setText(currentName());
    LoadLayout();
}
