#include "gui/widgets/ClassicFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace ClassicFonts {

QFont msSansSerif(qreal pointSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QFont fixedsys(qreal pointSize)
{
    return fixedsys(pointSize, QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
}

QFont fixedsys(qreal pointSize, const QString& themed)
{
    // Asked for by its pitch, not by a name alone: a theme's fixed font may
    // name a face that is not fixed-width, and a family that is there is
    // taken whatever its pitch. Where none of these is, the style hint has
    // fontconfig give its monospace face.
    QStringList families;
    if (QFontDatabase::isFixedPitch(themed))
        families.append(themed);
    families.append(
        {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), QStringLiteral("monospace")});
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPointSizeF(pointSize);
    return font;
}

QFont arial(qreal pointSize, bool bold)
{
    // Named as it is: fontconfig gives the metric-compatible face where Arial is missing.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace ClassicFonts
