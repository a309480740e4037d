#pragma once

#include <QRect>
#include <QtMath>

// Places and sizes are given in twips; 15 twips make one logical pixel.
namespace Twips {

constexpr int PerPixel = 15;

inline int toPixels(int twips)
{
    return qRound(twips / double(PerPixel));
}

inline QRect toPixels(int left, int top, int width, int height)
{
    return {toPixels(left), toPixels(top), toPixels(width), toPixels(height)};
}

} // namespace Twips
