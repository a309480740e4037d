#pragma once

#include "CopyLog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class Desktop;

// The copy log and its file "Log.dat" in the folder it is given. The file is
// opened and closed within each operation; none of them reports a failure
// except LoadLog's missing folder.
class LogStore {
public:
    // Files over this many bytes are dropped whole at startup.
    static constexpr qint64 MaxFileLength = 500000;

    LogStore(const QString& folder, Desktop& desktop);

    CopyLog& log() { return m_log; }
    const CopyLog& log() const { return m_log; }
    QString filePath() const;

    // Deletes "Log.dat" when it is longer than MaxFileLength.
    void TrimLog();
    // Replaces the log with the lines of "Log.dat", leaving out empty lines and
    // comments (";" first). A missing file is created empty; a missing folder
    // is reported; another error keeps the lines read so far.
    void LoadLog();
    // Writes the whole log over "Log.dat", unless it is empty. The file is
    // replaced only once the new one is complete, so a failure leaves the old one.
    void SaveLog();
    // The same for lines taken from the log before; callable from any thread.
    void saveLines(const QStringList& lines) const;
    // What every session of the program does first, with or without the
    // window: TrimLog, then LoadLog.
    void loadAtStart();
    // Empties the log and deletes "Log.dat".
    void ClearList();

private:
    QByteArray nativeFilePath() const;
    void deleteFile();

    QString m_folder;
    Desktop& m_desktop;
    CopyLog m_log;
};
