/*
 * Turns path bytes or whole messages into text in which control characters and broken bytes show
 * as octal escapes. Paths go through escaped, which steps along one UTF-8 sequence at a time,
 * copies good runs whole and escapes the rest. lineText gets text that is already decoded, so it
 * tests characters instead of bytes.
 */
#include "log/LogPathText.h"

namespace LogLine {

namespace {

void appendEscaped(QString& text, unsigned char byte)
{
    text += QStringLiteral("\\#");
    // The byte is split into 2, 3 and 3 bits: 0xC2 is 11 000 010 and gives "\#302".
    text += QLatin1Char(char('0' + (byte >> 6)));
    text += QLatin1Char(char('0' + ((byte >> 3) & 7)));
    text += QLatin1Char(char('0' + (byte & 7)));
}

bool isContinuation(const QByteArray& bytes, qsizetype at)
{
    return at < bytes.size() && (static_cast<unsigned char>(bytes.at(at)) & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence that starts at the given byte, or 0.
// Overlong forms, surrogates and values past U+10FFFF are not valid.
qsizetype utf8Length(const QByteArray& bytes, qsizetype at)
{
    const auto lead = static_cast<unsigned char>(bytes.at(at));
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms, so they end in the 0 below, as a stray
    // continuation byte does.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The second byte's range rules out overlong forms after 0xE0 and surrogates after 0xED:
        // ED A0 80 would be U+D800 and gives 0.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // Likewise, below 0x90 after 0xF0 is overlong, and above 0x8F after 0xF4 lies past
        // U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + 1 >= bytes.size())
        return 0;
    const auto second = static_cast<unsigned char>(bytes.at(at + 1));
    if (second < low || second > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (!isContinuation(bytes, at + i))
            return 0;
    }
    return length;
}

QString escaped(const QByteArray& path, bool escapeC1)
{
    QString text;
    text.reserve(path.size());
    // Runs of bytes that stand as they are go in whole, between the escapes.
    qsizetype runStart = 0;
    for (qsizetype at = 0; at < path.size();) {
        const auto byte = static_cast<unsigned char>(path.at(at));
        const qsizetype length = utf8Length(path, at);
        // A name that really holds "\#" has its backslash escaped, "\#134#", so it cannot read
        // like an escape.
        const bool escapeMark = byte == '\\' && at + 1 < path.size() && path.at(at + 1) == '#';
        // U+0080 to U+009F: C1 controls, which a terminal may obey as ESC sequences.
        if (escapeC1 && length == 2 && byte == 0xC2 && static_cast<unsigned char>(path.at(at + 1)) < 0xA0) {
            text += QString::fromUtf8(path.constData() + runStart, at - runStart);
            appendEscaped(text, byte);
            appendEscaped(text, static_cast<unsigned char>(path.at(at + 1)));
            runStart = at += 2;
        } else if (length == 0 || byte < 0x20 || byte == 0x7F || escapeMark) {
            text += QString::fromUtf8(path.constData() + runStart, at - runStart);
            appendEscaped(text, byte);
            // Only one byte is passed over, so the next is judged afresh: E2 41 becomes "\#342A".
            runStart = ++at;
        } else {
            at += length;
        }
    }
    text += QString::fromUtf8(path.constData() + runStart, path.size() - runStart);
    return text;
}

} // namespace

QString pathText(const QByteArray& path)
{
    return escaped(path, false);
}

QString terminalText(const QByteArray& path)
{
    return escaped(path, true);
}

QString lineText(const QString& line, bool terminal)
{
    QString text;
    text.reserve(line.size());
    for (const QChar c : line) {
        const char16_t code = c.unicode();
        if ((code < 0x20 && code != u'\n') || code == 0x7F) {
            appendEscaped(text, static_cast<unsigned char>(code));
        } else if (terminal && code >= 0x80 && code < 0xA0) {
            // U+0080 to U+009F are 0xC2 and the code itself in UTF-8, so U+009B becomes
            // "\#302\#233", the same form terminalText gives.
            appendEscaped(text, 0xC2);
            appendEscaped(text, static_cast<unsigned char>(code));
        } else {
            text += c;
        }
    }
    return text;
}

} // namespace LogLine
