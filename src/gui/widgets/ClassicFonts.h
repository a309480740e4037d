#pragma once

#include <QFont>

// The windows name their fonts "MS Sans Serif" and "Fixedsys", and their
// captions are sized for a font of Arial's metrics, so those names map to
// Liberation Sans (or Nimbus Sans) and to a fixed-width face, the theme's
// fixed font when it is one.
namespace ClassicFonts {

QFont msSansSerif(qreal pointSize, bool bold = false);
QFont fixedsys(qreal pointSize);
// With the family the theme names as its fixed font, which is passed over when it is not fixed-pitch.
QFont fixedsys(qreal pointSize, const QString& themed);
QFont arial(qreal pointSize, bool bold = false);

} // namespace ClassicFonts
