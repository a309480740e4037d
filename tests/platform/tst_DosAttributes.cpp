// The user.DOSATTRIB layout that Samba reads and writes.
#include "platform/DosAttributes.h"

#include <QTest>

// Checks DosAttributes::decode and encode against bytes spelled out in hex, then sends one value
// through both. The layout starts with a text ended by NUL and padded to an even offset, followed
// by the version twice; little-endian fields come after that and depend on the version. Rows
// marked not valid must give an empty optional, and their other columns are not compared.
class DosAttributesTest : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void encodeWritesSambaLayout();
    void roundTripKeepsCreateTime();
};

void DosAttributesTest::decode_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint32>("attributes");
    QTest::addColumn<quint64>("createTime");

    // Written by Samba 4.17 for a hidden, archived file: empty text, version 5.
    QTest::newRow("samba v5, empty text")
        << QByteArray::fromHex("0000 0500 0500 0000 1100 0000 2200 0000 0b62 10ea 858c dd01") << true << quint32(0x22)
        << quint64(0x01dd8c85ea10620b);
    // The text "0x20" with its NUL takes 5 bytes and one byte pads it to 6. The versions end at
    // 10, and two more bytes bring the flags word to offset 12.
    QTest::newRow("v5 with text") << QByteArray::fromHex(
                                         "3078323000 00 0500 0500 0000 01000000 20000000 0000000000000000")
                                  << true << quint32(0x20) << quint64(0);
    // Two times follow the attributes, 1 and then 2; the second is the create time.
    QTest::newRow("v4 create time after itime")
        << QByteArray::fromHex("0000 0400 0400 0000 11000000 21000000 0100000000000000 0200000000000000") << true
        << quint32(0x21) << quint64(2);
    // No flags word here: the attributes come directly after the padding.
    QTest::newRow("v1 word first") << QByteArray::fromHex("0000 0100 0100 0000 06000000") << true << quint32(6)
                                   << quint64(0);
    QTest::newRow("0xFFFF word first") << QByteArray::fromHex("0000 ffff ffff 0000 04000000") << true << quint32(4)
                                       << quint64(0);
    // The flags word is 0, where the accepted rows have 0x01 or 0x11, so the 0x22 after it must
    // not be used.
    QTest::newRow("v5 word not valid") << QByteArray::fromHex("0000 0500 0500 0000 00000000 22000000 0000000000000000")
                                       << false << quint32(0) << quint64(0);
    // Ends two bytes into the four-byte flags word.
    QTest::newRow("truncated") << QByteArray::fromHex("0000 0500 0500 0000 0100") << false << quint32(0) << quint64(0);
    QTest::newRow("no text end") << QByteArray("0x20") << false << quint32(0) << quint64(0);
    QTest::newRow("unknown version") << QByteArray::fromHex("0000 0900 0900 0000 01000000 20000000") << false
                                     << quint32(0) << quint64(0);
}

void DosAttributesTest::decode()
{
    QFETCH(QByteArray, blob);
    QFETCH(bool, valid);
    QFETCH(quint32, attributes);
    QFETCH(quint64, createTime);

    const auto decoded = DosAttributes::decode(blob);
    QCOMPARE(decoded.has_value(), valid);
    if (valid) {
        QCOMPARE(decoded->attributes, attributes);
        // A missing time and a stored zero look the same here, which lets the versions without a
        // time share the column.
        QCOMPARE(decoded->createTime.value_or(0), createTime);
    }
}

void DosAttributesTest::encodeWritesSambaLayout()
{
    DosAttributes hiddenSystemArchive;
    hiddenSystemArchive.attributes = 0x26;
    // "0x26" NUL, pad to 2, version 5, level 5, pad to 4, flags, word, create time.
    QCOMPARE(hiddenSystemArchive.encode().toHex(' '),
             QByteArray::fromHex("3078323600 00 0500 0500 0000 01000000 26000000 0000000000000000").toHex(' '));

    DosAttributes none;
    // The length is given because the expected bytes contain a NUL.
    QCOMPARE(none.encode().left(4), QByteArray("0x0\0", 4));
    // 4 bytes of text, 4 of version and level, no padding, 4 of flags, 4 of attributes and 8 of
    // time make 24.
    QCOMPARE(none.encode().size(), 24);
}

void DosAttributesTest::roundTripKeepsCreateTime()
{
    DosAttributes written;
    written.attributes = 0x21;
    written.createTime = 0x01dd8c85ea10620bULL;
    const auto read = DosAttributes::decode(written.encode());
    QVERIFY(read);
    QCOMPARE(read->attributes, quint32(0x21));
    // Compares the optionals themselves, so a time lost on the way fails too.
    QCOMPARE(read->createTime, written.createTime);
}

QTEST_GUILESS_MAIN(DosAttributesTest)
#include "tst_DosAttributes.moc"
