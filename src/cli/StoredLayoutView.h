#pragma once

#include "settings/LayoutView.h"

// The layouts' view when there is no window: the list and the values
// held as plain values, so a run from the command line loads a layout
// exactly as the window does.
class StoredLayoutView final : public LayoutView {
public:
    LayoutValues values;
    QStringList names;
    int selectedRow = -1;
    QString DefaultFileDate;

    LayoutValues layoutValues() const override { return values; }
    void showLayoutValues(const LayoutValues& shown) override { values = shown; }
    QString defaultFileDate() const override { return DefaultFileDate; }
    QStringList layoutNames() const override { return names; }
    int selectedLayoutRow() const override { return selectedRow; }
    void setLayoutNames(const QStringList& list) override
    {
        names = list;
        selectedRow = -1;
    }
    void appendLayoutName(const QString& name) override { names.append(name); }
    void removeLayoutRow(int row) override { names.removeAt(row); }
    void selectLayoutRow(int row) override { selectedRow = row; }
    void clearLayoutSelection() override { selectedRow = -1; }
    void setLayoutChoiceAllowed(bool) override {}
    QString newLayoutName() const override { return {}; }
    void setNewLayoutName(const QString&) override {}
    void setUpdateAllowed(bool) override {}
};
