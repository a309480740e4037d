#include "log/LogStore.h"

#include "log/LogLine.h"

#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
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
    if (const qsizetype first = firstLineKept(lines, MaxFileLength); first > 0)
        saveLines(lines.mid(first));
}

qsizetype LogStore::firstLineKept(const QStringList& lines, qint64 maxBytes)
{
    // Bytes from each line to the end, as written: UTF-8 and CR LF.
    std::vector<qint64> fromLine(size_t(lines.size()) + 1, 0);
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        fromLine[size_t(i)] = fromLine[size_t(i) + 1] + lines.at(i).toUtf8().size() + 2;
    qsizetype newestStart = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!LogLine::isRunHeader(lines.at(i)))
            continue;
        // The empty line that sets a run apart goes with it.
        newestStart = i > 0 && lines.at(i - 1).isEmpty() ? i - 1 : i;
        if (fromLine[size_t(newestStart)] <= maxBytes)
            return newestStart;
    }
    // The newest run alone is too long, or there is no run to cut at: it stays whole.
    return newestStart;
}

void LogStore::loadAtStart()
{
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
    saveLines(m_log.lines());
}

void LogStore::saveLines(const QStringList& lines) const
{
    if (lines.isEmpty())
        return;
    // Any failure abandons the temporary file, and the old log stays whole.
    TextFileWriter writer;
    if (!writer.open(nativeFilePath()).ok())
        return;
    for (const QString& line : lines) {
        if (!writer.writeLine(line).ok())
            return;
    }
    (void)writer.commit();
}

void LogStore::appendRunLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    if (m_appender) {
        (void)m_appender->appendLines(lines);
        return;
    }
    saveLines(m_log.lines() + lines);
    m_appender = std::make_unique<TextFileAppender>();
    (void)m_appender->open(nativeFilePath());
}

void LogStore::ClearList()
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
    if (target.ok() && ::lstat(target.value().constData(), &st) == 0 && S_ISREG(st.st_mode))
        (void)FileSystem::deleteFile(target.value());
}
