#pragma once

#include "settings/LayoutView.h"

struct MainControls;
class QListWidget;

// The main window as the layouts see it: the value boxes, the layout
// list, the name box and the Update button.
class LayoutControls final : public LayoutView {
public:
    explicit LayoutControls(const MainControls& controls);

    // Yesterday's date as text, computed at start: the default of a layout's FileDate.
    void setDefaultFileDate(const QString& date) { m_defaultFileDate = date; }

    LayoutValues layoutValues() const override;
    void showLayoutValues(const LayoutValues& values) override;
    QString defaultFileDate() const override { return m_defaultFileDate; }
    QStringList layoutNames() const override;
    int selectedLayoutRow() const override;
    void setLayoutNames(const QStringList& names) override;
    void appendLayoutName(const QString& name) override;
    void removeLayoutRow(int row) override;
    void selectLayoutRow(int row) override;
    void clearLayoutSelection() override;
    void setLayoutChoiceAllowed(bool allowed) override;
    QString newLayoutName() const override;
    void setNewLayoutName(const QString& name) override;
    void setUpdateAllowed(bool allowed) override;

    // Removes every later repetition of an item; letter case counts.
    static void KillLBDupes(QListWidget& list);

private:
    const MainControls& m_controls;
    QString m_defaultFileDate;
};
