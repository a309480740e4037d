#pragma once

#include <QByteArray>
#include <QString>

namespace LogLine {

// A path as it goes into a log line. One file of the log is one line, and two
// names that differ only in odd bytes must log differently, so a path's control
// characters (below U+0020, and U+007F), each byte that is not part of valid
// UTF-8, and a "\" followed by "#" are written as "\#" and three octal digits:
// a line feed becomes "\#012". Everything else stands as it is.
QString pathText(const QByteArray& path);
// The same for a terminal, which also obeys the C1 controls (U+0080 to
// U+009F) as escape sequences: those are escaped byte by byte as well.
QString terminalText(const QByteArray& path);
// A whole message whose names may or may not be in one of those forms already:
// its control characters but line feeds, and with terminal its C1 controls,
// written as "\#" and the octal digits of their UTF-8 bytes. A "\#" in it is
// left alone, so names in their log form stay as they are.
QString lineText(const QString& line, bool terminal);

} // namespace LogLine
