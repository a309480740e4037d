#pragma once

#include <QFont>

// The program's windows were drawn for "MS Sans Serif" and "Fixedsys". Their
// captions fit their places only in a font of Arial's metrics, so those names
// map to Liberation Sans (or Nimbus Sans) and to the system's fixed font.
namespace ClassicFonts {

QFont msSansSerif(qreal pointSize, bool bold = false);
QFont fixedsys(qreal pointSize);
QFont arial(qreal pointSize, bool bold = false);

} // namespace ClassicFonts
