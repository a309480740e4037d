#include "settings/Layouts.h"

#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/TextFile.h"
#include "settings/KeyPath.h"
#include "settings/LayoutView.h"
#include "settings/Registry.h"
#include "settings/SettingsKeys.h"

#include <QDir>

namespace {

QString textDefault(const LayoutView& view, TextDefault textDefault)
{
    switch (textDefault) {
    case TextDefault::Empty:
        return QString();
    case TextDefault::AllFiles:
        return QStringLiteral("*.*");
    case TextDefault::HomeSource:
        return QDir::homePath() + QStringLiteral("/TestSource");
    case TextDefault::HomeTarget:
        return QDir::homePath() + QStringLiteral("/TestDestination");
    case TextDefault::Yesterday:
        return view.defaultFileDate();
    }
    return QString();
}

} // namespace

Layouts::Layouts(LayoutView& view, Registry& registry, Desktop& desktop, const QString& dataFolder)
    : m_view(view)
    , m_registry(registry)
    , m_desktop(desktop)
    , m_dataFolder(dataFolder)
{}

QString Layouts::currentName() const
{
    const int row = selectedRow();
    return row < 0 ? QString() : m_view.layoutNames().at(row);
}

int Layouts::selectedRow() const
{
    return m_view.selectedLayoutRow();
}

bool Layouts::canNameLayout(const QString& name)
{
    return !name.contains(u'\\') && KeyPath::folded(SettingsRoot + name) != KeyPath::folded(MainKey);
}

int Layouts::rowNaming(const QString& name, int exceptRow) const
{
    const QByteArray folded = KeyPath::folded(name);
    const QStringList names = m_view.layoutNames();
    for (int row = 0; row < names.size(); ++row) {
        if (row != exceptRow && KeyPath::folded(names.at(row)) == folded)
            return row;
    }
    return -1;
}

QString Layouts::keyPath() const
{
    return SettingsRoot + currentName();
}

QString Layouts::listFilePath() const
{
    return m_dataFolder + QStringLiteral("/List.txt");
}

LayoutValues Layouts::storedValues(const QString& key) const
{
    LayoutValues values;
    for (const LayoutOption& option : LayoutOptions) {
        const QString name = QLatin1String(option.storedName);
        if (option.check) {
            // A state other than clear or ticked (grey, out of range, not a number) loads the default.
            const auto stored = m_registry.GetValue(key, name, option.defaultState).toNumber();
            const qint32 state = stored && (*stored == 0 || *stored == 1) ? *stored : option.defaultState;
            values.*option.check = state == 1;
        } else if (option.number) {
            // A count below 0, or no number, loads the default.
            const auto stored = m_registry.GetValue(key, name, option.defaultState).toNumber();
            values.*option.number = stored && *stored >= 0 ? *stored : option.defaultState;
        } else {
            values.*option.text = m_registry.GetValue(key, name, textDefault(m_view, option.textDefault)).toText();
        }
    }
    return values;
}

void Layouts::LoadLayout()
{
    const LayoutValues values = storedValues(keyPath());
    m_shownName = currentName();
    m_shownStored = values;
    m_view.showLayoutValues(values);
}

void Layouts::SaveLayout()
{
    if (m_view.layoutNames().isEmpty())
        return;
    const LayoutValues values = m_view.layoutValues();
    if (saveInto(currentName(), values)) {
        m_shownName = currentName();
        m_shownStored = values;
    }
    m_view.setLayoutChoiceAllowed(true);
}

bool Layouts::saveInto(const QString& layoutName, const LayoutValues& values)
{
    const QString key = SettingsRoot + layoutName;
    // All or none, so a layout is never left half old and half new: a
    // failed write fails the commit (each write's own status is the commit's
    // to tell), and the store keeps what it held. A save that fails is silent:
    // the window keeps the values, and the next save tries them again.
    Registry::Transaction transaction(m_registry);
    for (const LayoutOption& option : LayoutOptions) {
        const QString name = QLatin1String(option.storedName);
        if (option.check)
            (void)m_registry.SetDwordValue(key, name, values.*option.check ? 1 : 0);
        else if (option.number)
            (void)m_registry.SetDwordValue(key, name, values.*option.number);
        else
            (void)m_registry.SetStringValue(key, name, values.*option.text);
    }
    return transaction.commit() == RegistryStatus::Success;
}

bool Layouts::changed() const
{
    return !m_shownName.isEmpty() && selectedRow() >= 0 && m_view.layoutValues() != m_shownStored;
}

QString Layouts::saveChangesQuestion(const QString& name)
{
    return QStringLiteral("Save the changes to %1?").arg(name);
}

Status Layouts::LoadLayoutList()
{
    QStringList names;
    const QByteArray path = toNativePath(listFilePath());
    TextFileReader reader;
    if (const Status status = reader.open(path); !status.ok()) {
        m_view.setLayoutNames(names);
        if (status.error().number != FileErrorNumber::FileNotFound)
            return status;
        // A list that cannot be made is empty all the same; SaveLayoutList makes it later.
        (void)FileSystem::createFile(path);
        return {};
    }
    // A line that cannot be read ends the list; the lines before it stay.
    QString line;
    Status read;
    while (!reader.atEnd() && (read = reader.readLine(line)).ok()) {
        if (!line.isEmpty())
            names.append(line);
    }
    m_view.setLayoutNames(names);
    return read;
}

void Layouts::SaveLayoutList()
{
    TextFileWriter writer;
    if (!writer.open(toNativePath(listFilePath())).ok())
        return;
    for (const QString& name : m_view.layoutNames()) {
        if (!writer.writeLine(name).ok())
            return;
    }
    // As above: a list that cannot be written leaves the file that was there whole.
    (void)writer.commit();
}

bool Layouts::add()
{
    const QString name = m_view.newLayoutName();
    if (!canNameLayout(name)) {
        m_desktop.showMessage(QStringLiteral("A layout cannot be named \"%1\".").arg(name), QStringLiteral("Tavlo"),
                              Desktop::Icon::Warning);
        return false;
    }
    // The store's keys ignore letter case: a name equal to one in the list
    // ignoring case is that layout, not a second one sharing its key.
    if (const int existing = rowNaming(name, -1); existing >= 0) {
        if (selectedRow() == existing)
            selectionChanged();
        else
            m_view.selectLayoutRow(existing);
        return false;
    }
    m_view.setUpdateAllowed(true);
    // Removing duplicates moves no selection: the selection follows below.
    m_view.appendLayoutName(name);
    const int last = m_view.layoutNames().size() - 1;
    if (selectedRow() == last)
        selectionChanged(); // selecting the selected item still loads it
    else
        m_view.selectLayoutRow(last);
    m_view.setLayoutChoiceAllowed(false);
    return true;
}

void Layouts::remove()
{
    if (m_view.layoutNames().isEmpty())
        return;
    // A name from outside ("List.txt") that is no layout's own key, the main
    // key above all, loses its item but never that key.
    // Nor the key of another item that names it in other letter case.
    // A layout never saved has no key, and a key that cannot be deleted is
    // named by no item after this: either way the item goes.
    if (canNameLayout(currentName()) && rowNaming(currentName(), selectedRow()) < 0)
        (void)m_registry.DeleteKey(keyPath());
    // After Del nothing is selected and the controls keep what they show.
    if (const int row = selectedRow(); row >= 0)
        m_view.removeLayoutRow(row);
    m_view.clearLayoutSelection();
    // A layout added and deleted before Update leaves nothing to wait for.
    m_view.setLayoutChoiceAllowed(true);
}

void Layouts::update()
{
    SaveLayout();
    m_view.setUpdateAllowed(false);
}

void Layouts::selectionChanged()
{
    // A cleared highlight selects nothing: the controls keep what they show.
    if (selectedRow() < 0)
        return;
    // Leaving a layout whose values were changed and not saved: they are
    // kept only when the user says so, else they go, as the new layout loads.
    const QString left = m_shownName;
    if (!left.isEmpty() && KeyPath::folded(left) != KeyPath::folded(currentName()) && rowNaming(left, -1) >= 0 &&
        m_view.layoutValues() != m_shownStored &&
        m_desktop.askYesNo(saveChangesQuestion(left), QStringLiteral("Tavlo")))
        (void)saveInto(left, m_view.layoutValues());
    m_view.setNewLayoutName(currentName());
    LoadLayout();
}
