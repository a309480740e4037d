#pragma once

#include "log/CopyLog.h"
#include "platform/FileError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class Desktop;
class RunLogWriter;

// The copy log and its file "Log.dat" in the folder it is given. The file is
// opened and closed within each operation (a run that appends its lines keeps
// it open while it goes); none of them reports a failure except LoadLog's
// missing folder.
class LogStore {
public:
    // Files over this many bytes lose their oldest runs at startup.
    static constexpr qint64 MaxFileLength = 500000;

    LogStore(const QString& folder, Desktop& desktop);
    ~LogStore();

    CopyLog& log() { return m_log; }
    const CopyLog& log() const { return m_log; }
    QString filePath() const;

    // When "Log.dat" is longer than MaxFileLength, drops its oldest runs,
    // whole, until it fits; the newest run stays even when it alone is longer.
    // A log with no run in it keeps its newest lines that fit.
    void TrimLog();
    // The first line that TrimLog keeps of lines when they may take maxBytes
    // as written: the start of a run (its header, or the empty line before
    // it), or 0 when nothing is dropped; without a run header, the first of
    // the newest lines that fit (lines.size() when not even the last does).
    static qsizetype firstLineKept(const QStringList& lines, qint64 maxBytes);
    // Replaces the log with the lines of "Log.dat", leaving out empty lines and
    // comments (";" first). A missing file is created empty; a missing folder
    // is reported; another error keeps the lines read so far.
    void LoadLog();
    // Writes the whole log over "Log.dat", unless it is empty. The file is
    // replaced only once the new one is complete, so a failure leaves the old one.
    void SaveLog();
    // The same for lines taken from the log before; callable from any thread.
    // flushToDisk: see TextFileWriter::commit.
    Status saveLines(const QStringList& lines, bool flushToDisk = true) const;
    // For a run that logs as it goes (without the window): its lines go to
    // "Log.dat" as they come, on a thread of their own, and are not kept here.
    // The first batch writes the log loaded at start with them, as SaveLog
    // would; later ones are appended, so a run that is killed leaves the lines
    // of what it did.
    void appendRunLines(const QStringList& lines);
    // Waits until the run's lines are written and flushes them to the disk;
    // the first failure to write them, when the run is not (wholly) logged.
    Status finishRunLines();
    // What every session of the program does first, with or without the
    // window: removes the temporary files that a program killed while it
    // saved left in the folder, then TrimLog, then LoadLog.
    void loadAtStart();
    // Empties the log and deletes "Log.dat".
    void clearList();

private:
    QByteArray nativeFilePath() const;
    void deleteFile();

    QString m_folder;
    Desktop& m_desktop;
    CopyLog m_log;
    // Started by a run that appends its lines.
    std::unique_ptr<RunLogWriter> m_runWriter;
};
