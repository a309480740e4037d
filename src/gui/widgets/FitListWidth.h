#pragma once

class QAbstractItemView;
class QString;
class QFont;

// Sets the list's horizontal scroll extent so that its longest item, the one
// with the most characters (the first of equally long ones), can be scrolled
// into view: the item's text and one space, measured in the font of the window
// that holds the list, plus 10 pixels. Works on any list view or list widget;
// it installs a HorizontalExtentDelegate unless the list has one already.
void FitListWidth(QAbstractItemView* list);

// The extent FitListWidth gives for a longest item text in a window's font.
int ListExtentFor(const QString& longestItem, const QFont& windowFont);
