#pragma once

#include <QRect>

// Places and sizes are given in twips; 15 twips make one logical pixel. Every
// window turns them into pixels here, rounded to the nearest.
namespace Twips {

constexpr int PerPixel = 15;

constexpr int toPixels(int twips)
{
    // 15 is odd, so no number of twips lies halfway between two pixels.
    return twips >= 0 ? (twips + PerPixel / 2) / PerPixel : -((-twips + PerPixel / 2) / PerPixel);
}

constexpr QRect toPixels(int left, int top, int width, int height)
{
    return {toPixels(left), toPixels(top), toPixels(width), toPixels(height)};
}

} // namespace Twips
