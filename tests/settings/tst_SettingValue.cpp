/*
 * Checks what a SettingValue made from a number or from text reports as its kind, its text and its
 * 32-bit number. Qt Test runs conversions() once for each row of conversions_data(). An invalid
 * QVariant in the "number" column means that no conversion may succeed.
 */
#include "settings/SettingValue.h"

#include <QTest>

class SettingValueTest : public QObject {
    Q_OBJECT

private slots:
    void conversions_data();
    void conversions();
};

void SettingValueTest::conversions_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("number");

    QTest::newRow("number") << QVariant(-1500) << QStringLiteral("-1500") << QVariant(-1500);
    QTest::newRow("text of digits") << QVariant(QStringLiteral(" 42 ")) << QStringLiteral(" 42 ") << QVariant(42);
    QTest::newRow("empty text") << QVariant(QString()) << QString() << QVariant();
    QTest::newRow("text, no number") << QVariant(QStringLiteral("12abc")) << QStringLiteral("12abc") << QVariant();
    // The largest qint32 is 2147483647, so this text is one too high and must give nothing instead
    // of wrapping.
    QTest::newRow("text past 32 bits") << QVariant(QStringLiteral("2147483648")) << QStringLiteral("2147483648")
                                       << QVariant();
}

void SettingValueTest::conversions()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(QVariant, number);

    // The row's QVariant type picks the constructor, so " 42 " stays text although it converts to
    // 42.
    const SettingValue setting =
        value.typeId() == QMetaType::Int ? SettingValue(value.toInt()) : SettingValue(value.toString());
    QCOMPARE(setting.isNumber(), value.typeId() == QMetaType::Int);
    QCOMPARE(setting.toText(), text);
    const std::optional<qint32> converted = setting.toNumber();
    QCOMPARE(converted.has_value(), number.isValid());
    if (converted)
        QCOMPARE(*converted, number.toInt());
}

QTEST_GUILESS_MAIN(SettingValueTest)
#include "tst_SettingValue.moc"
