#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window whose frame has size frameSize, and whose title bar is
// titleHeight high, is put back when its stored place would leave it partly
// off the screens' available areas (another screen set, another scale): place
// itself when the frame lies wholly on one area; else the area that holds most
// of the title bar (or is nearest to it) is taken. A frame that fits that area
// is moved the least way that puts it wholly on it. A frame larger than the
// area keeps its place when its title bar lies wholly on one area, else it
// goes the least way that puts the title bar on the area, at the area's left
// edge when the window is wider than the area.
QPoint placeOnScreens(QPoint place, QSize frameSize, int titleHeight, const QList<QRect>& areas);
