// The help box's fixed-width font stays fixed-width whatever the theme names.
#include "gui/widgets/ClassicFonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QTest>

class ClassicFontsTest : public QObject {
    Q_OBJECT

private slots:
    void fixedsysIsFixedWidth_data();
    void fixedsysIsFixedWidth();
};

namespace {

// A face of this machine whose glyphs are not all of one width; empty when it has none.
QString proportionalFamily()
{
    for (const QString& family : QFontDatabase::families()) {
        const QFontMetrics metrics{QFont(family)};
        if (!QFontDatabase::isFixedPitch(family) &&
            metrics.horizontalAdvance(QStringLiteral("iiiiii")) != metrics.horizontalAdvance(QStringLiteral("WWWWWW")))
            return family;
    }
    return {};
}

} // namespace

void ClassicFontsTest::fixedsysIsFixedWidth_data()
{
    QTest::addColumn<QString>("themed");
    QTest::newRow("the theme's own fixed font") << QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    // A theme (a dark one, say) that names a proportional face as its fixed font.
    QTest::newRow("a proportional face named as fixed") << proportionalFamily();
    QTest::newRow("a face that is not there") << QStringLiteral("No Such Face");
}

void ClassicFontsTest::fixedsysIsFixedWidth()
{
    QFETCH(QString, themed);
    if (themed.isEmpty())
        QSKIP("this machine has no proportional face to name");
    const QFont font = ClassicFonts::fixedsys(9, themed);
    QCOMPARE(font.pointSizeF(), 9.0);
    // Fixed pitch by what it means: some faces whose glyphs all have one width
    // do not call themselves fixed pitch.
    const QFontMetrics metrics(font);
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("iiiiii")), metrics.horizontalAdvance(QStringLiteral("WWWWWW")));
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("......")), metrics.horizontalAdvance(QStringLiteral("MMMMMM")));
}

QTEST_MAIN(ClassicFontsTest)
#include "tst_ClassicFonts.moc"
