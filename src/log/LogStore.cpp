#include "log/LogStore.h"

#include "log/LogLine.h"
#include "log/RunLogWriter.h"

#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/TemporaryFile.h"
#include "platform/TextFile.h"

#include <sys/stat.h>
#include <vector>

LogStore::LogStore(const QString& folder, Desktop& desktop)
    : m_folder(folder)
    , m_desktop(desktop)
{}

LogStore::~LogStore() = default;

QString LogStore::filePath() const
{
    return m_folder + QStringLiteral("/Log.dat");
}

QByteArray LogStore::nativeFilePath() const
{
    return toNativePath(filePath());
}

void LogStore::TrimLog()
{
    const QByteArray path = nativeFilePath();
    const Result<qint64> length = FileSystem::fileLength(path);
    if (!length.ok() || length.value() <= MaxFileLength)
        return;
    TextFileReader reader;
    if (!reader.open(path).ok())
        return;
    QStringList lines;
    QString line;
    while (!reader.atEnd()) {
        if (!reader.readLine(line).ok())
            return; // a log that cannot be read whole is left as it is
        lines.append(line);
    }
    const qsizetype first = firstLineKept(lines, MaxFileLength);
    if (first == 0)
        return;
    // A log that cannot be trimmed stays whole: the new file replaces it or nothing does.
    if (first < lines.size()) {
        (void)saveLines(lines.mid(first));
        return;
    }
    // Not even the newest line fits: the log starts empty.
    TextFileWriter empty;
    if (empty.open(path).ok())
        (void)empty.commit(); // as above: the old file stays when the empty one cannot replace it
}

qsizetype LogStore::firstLineKept(const QStringList& lines, qint64 maxBytes)
{
    // Bytes from each line to the end, as written: UTF-8 and CR LF.
    std::vector<qint64> fromLine(size_t(lines.size()) + 1, 0);
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        fromLine[size_t(i)] = fromLine[size_t(i) + 1] + lines.at(i).toUtf8().size() + 2;
    qsizetype newestStart = 0;
    bool runFound = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!LogLine::isRunHeader(lines.at(i)))
            continue;
        runFound = true;
        // The empty line that sets a run apart goes with it.
        newestStart = i > 0 && lines.at(i - 1).isEmpty() ? i - 1 : i;
        if (fromLine[size_t(newestStart)] <= maxBytes)
            return newestStart;
    }
    if (runFound)
        return newestStart; // the newest run alone is too long: it stays whole
    // No run to cut at: the newest lines that fit stay, cut at a line break.
    qsizetype first = lines.size();
    while (first > 0 && fromLine[size_t(first - 1)] <= maxBytes)
        --first;
    return first;
}

void LogStore::loadAtStart()
{
    // Only one program runs per data folder, and this one saves nothing yet:
    // a temporary file here is a save that was killed, a whole copy of the log
    // that no later save would remove.
    (void)TemporaryFile::removeLeftovers(OpenFolder::byPath(toNativePath(m_folder)), QDateTime::currentDateTime());
    TrimLog();
    LoadLog();
}

void LogStore::LoadLog()
{
    m_log.clear();
    const QByteArray path = nativeFilePath();
    TextFileReader reader;
    if (const Status status = reader.open(path); !status.ok()) {
        if (status.error().number == FileErrorNumber::FileNotFound) {
            // A log that cannot be made is empty all the same; the first save makes it.
            (void)FileSystem::createFile(path);
        } else if (status.error().number == FileErrorNumber::PathNotFound) {
            m_desktop.showMessage(QStringLiteral("Mappen ") + m_folder + QStringLiteral(" ikke funnet."),
                                  QStringLiteral("Tavlo"), Desktop::Icon::Warning);
        }
        return;
    }
    QString line;
    while (!reader.atEnd()) {
        if (!reader.readLine(line).ok())
            return;
        if (!line.isEmpty() && !line.startsWith(QLatin1Char(';')))
            m_log.appendLine(line);
    }
}

void LogStore::SaveLog()
{
    // Silent, as the class says: the lines stay in the log, and the next save writes them.
    (void)saveLines(m_log.lines());
}

Status LogStore::saveLines(const QStringList& lines, bool flushToDisk) const
{
    if (lines.isEmpty())
        return {};
    // Any failure abandons the temporary file, and the old log stays whole.
    TextFileWriter writer;
    if (const Status opened = writer.open(nativeFilePath()); !opened.ok())
        return opened;
    for (const QString& line : lines) {
        if (const Status written = writer.writeLine(line); !written.ok())
            return written;
    }
    return writer.commit(flushToDisk);
}

void LogStore::appendRunLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    if (!m_runWriter) {
        // Not flushed to the disk at once: that would wait behind the copies'
        // data; finishRunLines flushes it.
        m_runWriter =
            std::make_unique<RunLogWriter>(nativeFilePath(), [this, loaded = m_log.lines()](const QStringList& first) {
                return saveLines(loaded + first, /*flushToDisk*/ false);
            });
    }
    m_runWriter->add(lines);
}

Status LogStore::finishRunLines()
{
    return m_runWriter ? m_runWriter->finish() : Status();
}

void LogStore::clearList()
{
    m_log.clear();
    deleteFile();
}

void LogStore::deleteFile()
{
    // A linked log keeps its link, which the next save follows to make the
    // file again. A link to a device (/dev/null) stays as it is.
    const Result<QByteArray> target = FileSystem::finalTarget(nativeFilePath());
    struct stat st {};
    // A file that cannot be deleted keeps its lines: the log is emptied all the same.
    if (target.ok() && ::lstat(target.value().constData(), &st) == 0 && S_ISREG(st.st_mode))
        (void)FileSystem::deleteFile(target.value());
}
