/*
 * Packs a DOS attribute word and an optional create time into a blob and unpacks them again.
 * Decoding accepts versions 1 to 5 and 0xFFFF, while encoding writes version 5. Both directions
 * place the fields with the same rounding helper, and each read is checked against the blob's end,
 * so a field that is cut off reads as missing.
 */
#include "platform/DosAttributes.h"

#include <QtEndian>

namespace {

constexpr quint32 AttributesValid = 0x1;
constexpr quint32 CreateTimeValid = 0x10;

// Rounds offset up to a multiple of boundary: 5 with 2 gives 6, and 12 with 4 stays 12.
qsizetype alignUp(qsizetype offset, qsizetype boundary)
{
    return (offset + boundary - 1) / boundary * boundary;
}

template <typename T> std::optional<T> readLittleEndian(const QByteArray& blob, qsizetype offset)
{
    if (offset < 0 || offset + qsizetype(sizeof(T)) > blob.size())
        return std::nullopt;
    return qFromLittleEndian<T>(blob.constData() + offset);
}

template <typename T> void appendLittleEndian(QByteArray& blob, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    blob.append(bytes, sizeof(T));
}

} // namespace

std::optional<DosAttributes> DosAttributes::decode(const QByteArray& blob)
{
    const qsizetype textEnd = blob.indexOf('\0');
    if (textEnd < 0)
        return std::nullopt;
    const qsizetype header = alignUp(textEnd + 1, 2);
    const auto version = readLittleEndian<quint16>(blob, header);
    if (!version)
        return std::nullopt;
    const qsizetype body = alignUp(header + 4, 4);

    DosAttributes result;
    if (*version == 1 || *version == 0xFFFF) {
        const auto word = readLittleEndian<quint32>(blob, body);
        if (!word)
            return std::nullopt;
        result.attributes = *word;
        return result;
    }
    if (*version < 2 || *version > 5)
        return std::nullopt;
    const auto flags = readLittleEndian<quint32>(blob, body);
    const auto word = readLittleEndian<quint32>(blob, body + 4);
    // From version 3 on the flags must mark the word as valid; version 2 is taken without that
    // check.
    if (!flags || !word || (*version >= 3 && !(*flags & AttributesValid)))
        return std::nullopt;
    result.attributes = *word;
    // Where each version keeps the create time, counted from the flags word.
    const qsizetype createOffset = *version == 3 ? 28 : *version == 4 ? 16 : 8;
    if (*version >= 3 && (*flags & CreateTimeValid)) {
        // A zero or cut-off create time counts as unknown, and the attributes are still returned.
        if (const auto created = readLittleEndian<quint64>(blob, body + createOffset); created && *created != 0)
            result.createTime = created;
    }
    return result;
}

// With attributes 0x22 the text and its NUL take 5 bytes, so version and level start at 6, the
// flags at 12, the word at 16 and the create time at 20, 28 bytes in all.
QByteArray DosAttributes::encode() const
{
    QByteArray blob = "0x" + QByteArray::number(attributes, 16);
    blob.append('\0');
    blob.resize(alignUp(blob.size(), 2), '\0');
    appendLittleEndian<quint16>(blob, 5);
    appendLittleEndian<quint16>(blob, 5);
    blob.resize(alignUp(blob.size(), 4), '\0');
    appendLittleEndian<quint32>(blob, AttributesValid | (createTime ? CreateTimeValid : 0));
    appendLittleEndian<quint32>(blob, attributes);
    appendLittleEndian<quint64>(blob, createTime.value_or(0));
    return blob;
}
