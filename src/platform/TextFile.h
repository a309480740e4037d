#pragma once

#include "platform/FileError.h"
#include "platform/TemporaryFile.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads a UTF-8 text file line by line; anything but a regular file (links
// followed) fails to open. Lines may end with CR LF or LF alone.
// Older files are read too: a file that starts with a UTF-16 byte order mark
// as UTF-16, a line that is not valid UTF-8 as Windows-1252. A UTF-8 byte
// order mark is left out.
class TextFileReader {
public:
    // Fails with FileErrorNumber::FileNotFound or PathNotFound when the file
    // or its folder is missing.
    Status open(const QByteArray& path);
    bool atEnd();
    // The next line without its line end. A read error keeps the lines read so far.
    Status readLine(QString& line);

    // The whole file as text, line ends as they stand.
    static Result<QString> readAll(const QByteArray& path);

private:
    Status fill();
    Status takeByteOrderMark();

    UniqueFd m_fd;
    QByteArray m_path;
    QByteArray m_buffer;
    qsizetype m_position = 0;
    bool m_endOfFile = false;
};

// Writes a new UTF-8 text file with CR LF line ends. The lines go to a
// temporary file beside the target, which commit() renames over it, so a
// crash or a full disk leaves the old file whole. A target that is a symbolic
// link stays one: the file at the end of its chain is replaced, with its
// permissions and user.* extended attributes, and only when it is a regular
// file (or missing).
class TextFileWriter {
public:
    Status open(const QByteArray& path);
    Status writeLine(const QString& line);
    // flushToDisk: the data is on the disk before the rename makes it the
    // file; without, a crash of the machine (not of the program) soon after
    // may leave the file empty, which a later flush of the caller's prevents.
    Status commit(bool flushToDisk = true);

private:
    Status flush();

    TemporaryFile m_file;
    QByteArray m_path;
    QByteArray m_buffer;
};

// Adds UTF-8 lines with CR LF line ends at the end of an existing regular
// file (links followed), each call written at once, so a process killed later
// leaves them in the file.
class TextFileAppender {
public:
    Status open(const QByteArray& path);
    Status appendLines(const QStringList& lines);
    // Writes the file's data to the disk.
    Status flush();

private:
    UniqueFd m_fd;
    QByteArray m_path;
};
