#pragma once

#include "options/LayoutOptions.h"
#include "platform/FileError.h"

#include <QString>

class Desktop;
class LayoutView;
class Registry;

// Named sets of the main window's option values: the layout list "List.txt"
// and each layout's values in the settings store.
class Layouts {
public:
    // "List.txt" is kept in dataFolder.
    Layouts(LayoutView& view, Registry& registry, Desktop& desktop, const QString& dataFolder);

    // Reads the values of the selected layout (or of the settings root when
    // none is selected) into the controls, each with its default when missing.
    void LoadLayout();
    // Writes the values into the selected layout; nothing when the list is empty.
    void SaveLayout();
    // The view's values differ from those stored in the layout they were
    // loaded from or last saved into; never with no layout selected.
    bool changed() const;
    // The question asked when the view leaves a changed layout for another.
    static QString saveChangesQuestion(const QString& name);
    // Fills the list from "List.txt"; a missing file is made empty. A file
    // that cannot be read gives the lines read before and its error.
    Status LoadLayoutList();
    void SaveLayoutList();
    // The list's current text: the selected item's, or empty when none is
    // selected. The selection is what the user sees highlighted; Qt's current
    // row is not, as it outlives a cleared highlight and follows the focus.
    QString currentName() const;
    // The row of the selected item, or -1 when none is selected.
    int selectedRow() const;
    QString listFilePath() const;
    // A layout's key must be a plain child of the settings root other than the
    // main key: no "\" in the name, and not "Main" in any letter case. The
    // empty name stands for the root itself.
    static bool canNameLayout(const QString& name);

    // False when no layout was added: the name was refused (and told), or
    // it names a listed layout, which is selected instead.
    bool add();
    void remove();
    void update();
    // The list's selection changed: loads the newly selected layout.
    void selectionChanged();

private:
    QString keyPath() const;
    // The values stored in a layout's key (the root's for the empty name), with their defaults.
    LayoutValues storedValues(const QString& keyPath) const;
    // Writes values into the layout named name; false when the store kept nothing.
    bool saveInto(const QString& name, const LayoutValues& values);
    // The first row other than exceptRow whose name is name ignoring letter
    // case, as the store's keys compare; -1 when there is none.
    int rowNaming(const QString& name, int exceptRow) const;

    LayoutView& m_view;
    Registry& m_registry;
    Desktop& m_desktop;
    QString m_dataFolder;
    // The layout whose values the view shows, as loaded or last saved; none
    // before a layout is loaded.
    QString m_shownName;
    LayoutValues m_shownStored;
};
