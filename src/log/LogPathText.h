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

} // namespace LogLine
