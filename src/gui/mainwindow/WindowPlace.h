#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window whose frame has size frameSize, and whose title bar is
// titleHeight high, is put back when its stored place would leave its title
// bar off the screens' available areas (another screen set, another scale):
// place itself when the title bar lies wholly on one area; else the nearest
// place on the area that holds most of it (or is nearest to it), at the area's
// left edge when the window is wider than the area.
QPoint placeOnScreens(QPoint place, QSize frameSize, int titleHeight, const QList<QRect>& areas);
