/*
 * Finds a place where a window can be seen and dragged. The areas are ranked by how much of the
 * title bar they hold, then by nearness, and the whole frame or just the title bar is clamped into
 * the best one.
 */
#include "gui/mainwindow/WindowPlace.h"

#include <algorithm>

namespace {

qint64 overlap(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    return common.isValid() ? qint64(common.width()) * common.height() : 0;
}

qint64 distanceSquared(const QPoint& a, const QPoint& b)
{
    // Squares are taken in 64 bits, since that of 50000 already overflows an int.
    const QPoint d = a - b;
    return qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
}

} // namespace

QPoint placeOnScreens(QPoint place, QSize frameSize, int titleHeight, const QList<QRect>& areas)
{
    const auto onSomeArea = [&](const QRect& rect) {
        return std::any_of(areas.begin(), areas.end(), [&](const QRect& area) { return area.contains(rect); });
    };
    const QRect frame(place, frameSize);
    // At least 1 high, because an empty rectangle would overlap nothing.
    const QRect titleBar(place, QSize(frameSize.width(), std::max(titleHeight, 1)));
    if (areas.isEmpty() || onSomeArea(frame))
        return place;
    const auto better = [&](const QRect& a, const QRect& b) {
        const qint64 onA = overlap(a, titleBar);
        const qint64 onB = overlap(b, titleBar);
        if (onA != onB)
            return onA > onB;
        return distanceSquared(a.center(), titleBar.center()) < distanceSquared(b.center(), titleBar.center());
    };
    // better stands in for "less than", so the minimum is the best area; on a tie the first listed
    // wins.
    const QRect area = *std::min_element(areas.begin(), areas.end(), better);
    // A window that fits is shown whole: a title bar alone on the screen can
    // leave the status line and most options below its edge.
    const bool fits = frame.width() <= area.width() && frame.height() <= area.height();
    if (!fits && onSomeArea(titleBar))
        return place;
    const QRect kept = fits ? frame : titleBar;
    // In an area from 0 with width 1920, a frame 800 wide at x = 1500 moves to 1120.
    const int x = kept.width() > area.width()
                      ? area.left()
                      : std::clamp(place.x(), area.left(), area.left() + area.width() - kept.width());
    const int y = std::clamp(place.y(), area.top(), area.top() + area.height() - kept.height());
    return {x, y};
}
