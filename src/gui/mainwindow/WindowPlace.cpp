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
    const QPoint d = a - b;
    return qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
}

} // namespace

QPoint placeOnScreens(QPoint place, QSize frameSize, int titleHeight, const QList<QRect>& areas)
{
    const QRect titleBar(place, QSize(frameSize.width(), std::max(titleHeight, 1)));
    if (areas.isEmpty() ||
        std::any_of(areas.begin(), areas.end(), [&](const QRect& area) { return area.contains(titleBar); }))
        return place;
    const auto better = [&](const QRect& a, const QRect& b) {
        const qint64 onA = overlap(a, titleBar);
        const qint64 onB = overlap(b, titleBar);
        if (onA != onB)
            return onA > onB;
        return distanceSquared(a.center(), titleBar.center()) < distanceSquared(b.center(), titleBar.center());
    };
    const QRect area = *std::min_element(areas.begin(), areas.end(), better);
    const int x = titleBar.width() > area.width()
                      ? area.left()
                      : std::clamp(place.x(), area.left(), area.left() + area.width() - titleBar.width());
    const int y = std::clamp(place.y(), area.top(), area.top() + area.height() - titleBar.height());
    return {x, y};
}
