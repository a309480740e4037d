#pragma once

#include "options/LayoutOptions.h"

#include <QString>
#include <QStringList>

// What the layouts ask of the view that shows them: its values, the list of
// layout names, the name of a new layout, and whether a choice or an update
// of a layout can be made now.
class LayoutView {
public:
    virtual ~LayoutView() = default;

    virtual LayoutValues layoutValues() const = 0;
    virtual void showLayoutValues(const LayoutValues& values) = 0;
    // Yesterday's date as the window computed it: the default of FileDate.
    virtual QString defaultFileDate() const = 0;

    virtual QStringList layoutNames() const = 0;
    // The row of the highlighted item, or -1 when none is highlighted.
    virtual int selectedLayoutRow() const = 0;
    // Replaces the list's items; selects nothing and reports no selection change.
    virtual void setLayoutNames(const QStringList& names) = 0;
    // Adds an item at the end and removes every later repetition of an item;
    // reports no selection change. The list's scroll extent follows.
    virtual void appendLayoutName(const QString& name) = 0;
    // Removes a row; reports no selection change. The list's scroll extent follows.
    virtual void removeLayoutRow(int row) = 0;
    // Makes the row current and highlighted; a change of selection is reported.
    virtual void selectLayoutRow(int row) = 0;
    // Leaves no row current or highlighted, and reports no selection change.
    virtual void clearLayoutSelection() = 0;
    virtual void setLayoutChoiceAllowed(bool allowed) = 0;

    virtual QString newLayoutName() const = 0;
    virtual void setNewLayoutName(const QString& name) = 0;
    virtual void setUpdateAllowed(bool allowed) = 0;
};
