#pragma once

#include <QString>

class FrmMain;
class QListWidget;

// Named sets of the main window's option values: the layout list "List.txt"
// and each layout's 17 values in the settings store.
class Layouts {
public:
    explicit Layouts(FrmMain& window);

    // Reads the 17 values of the selected layout (or of the settings root when
    // none is selected) into the controls, each with its default when missing.
    void LoadLayout();
    // Writes the 17 values into the selected layout; nothing when the list is empty.
    void SaveLayout();
    void LoadLayoutList();
    void SaveLayoutList();
    // Removes every later repetition of an item; letter case counts.
    static void KillLBDupes(QListWidget& list);

    // The list's current text: the selected item's, or empty when none is selected.
    QString currentName() const;
    QString listFilePath() const;

    void add();
    void remove();
    void update();
    void select(int row);

private:
    QString keyPath() const;

    FrmMain& m_window;
};
