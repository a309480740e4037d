#include "platform/TextFile.h"

#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"

#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype ChunkSize = 64 * 1024;

Status writeAll(int fd, const QByteArray& data, const QByteArray& path)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, p, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Status::fromErrno(errno, path);
        }
        p += written;
        left -= written;
    }
    return {};
}

// Lines in Windows-1252: bytes 0x80 to 0x9F are where it differs from
// Latin-1 (its five unused codes stay the C1 controls).
QString fromWindows1252(QByteArrayView bytes)
{
    static constexpr char16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        text[i] = byte >= 0x80 && byte < 0xA0 ? QChar(High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// A line that is not valid UTF-8 is read as Windows-1252, so nothing is lost on the next save.
QString decodeLine(QByteArrayView bytes)
{
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : fromWindows1252(bytes);
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// "List.txt" and "Log.dat" are regular files or nothing: a link to a device
// (/dev/null to switch a log off, /dev/zero by mistake) is neither read
// forever nor replaced by a file.
FileError notRegular()
{
    return FileError{FileErrorNumber::PathFileAccess, QStringLiteral("not a regular file")};
}

} // namespace

Status TextFileReader::open(const QByteArray& path)
{
    m_path = path;
    m_buffer.clear();
    m_position = 0;
    m_endOfFile = false;
    // Looked at before the open too: opening some devices has effects of its own.
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return notRegular();
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Status::fromErrno(errno, path);
    m_fd.reset(fd);
    if (::fstat(fd, &st) != 0)
        return Status::fromErrno(errno, path);
    if (S_ISDIR(st.st_mode))
        return Status::fromErrno(EISDIR, path);
    if (!S_ISREG(st.st_mode))
        return notRegular();
    return takeByteOrderMark();
}

Status TextFileReader::takeByteOrderMark()
{
    while (m_buffer.size() < 3 && !m_endOfFile) {
        if (const Status status = fill(); !status.ok())
            return status;
    }
    if (m_buffer.startsWith("\xEF\xBB\xBF")) {
        m_position = 3;
        return {};
    }
    if (!m_buffer.startsWith("\xFF\xFE") && !m_buffer.startsWith("\xFE\xFF"))
        return {};
    // A UTF-16 file is read whole and its lines split as those of any other.
    while (!m_endOfFile) {
        if (const Status status = fill(); !status.ok())
            return status;
    }
    QStringDecoder utf16(QStringConverter::Utf16);
    m_buffer = QString(utf16(m_buffer)).toUtf8();
    return {};
}

Status TextFileReader::fill()
{
    char chunk[ChunkSize];
    for (;;) {
        const ssize_t got = ::read(m_fd.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Status::fromErrno(errno, m_path);
        if (got == 0)
            m_endOfFile = true;
        // The bytes taken already go only when they are most of the buffer, so a long line is not moved for every
        // chunk.
        if (m_position > m_buffer.size() / 2) {
            m_buffer.remove(0, m_position);
            m_position = 0;
        }
        m_buffer.append(chunk, got);
        return {};
    }
}

bool TextFileReader::atEnd()
{
    if (m_position < m_buffer.size())
        return false;
    if (!m_endOfFile && !fill().ok())
        return true;
    return m_position >= m_buffer.size() && m_endOfFile;
}

Status TextFileReader::readLine(QString& line)
{
    qsizetype newline = m_buffer.indexOf('\n', m_position);
    while (newline < 0 && !m_endOfFile) {
        // Only the bytes read now are looked at again: a long line costs its length, not its square.
        const qsizetype scanned = m_buffer.size() - m_position;
        const Status status = fill();
        if (!status.ok())
            return status;
        newline = m_buffer.indexOf('\n', m_position + scanned);
    }
    const qsizetype end = newline < 0 ? m_buffer.size() : newline;
    qsizetype length = end - m_position;
    if (length > 0 && m_buffer.at(m_position + length - 1) == '\r')
        --length;
    line = decodeLine(QByteArrayView(m_buffer).sliced(m_position, length));
    m_position = newline < 0 ? end : newline + 1;
    return {};
}

Result<QString> TextFileReader::readAll(const QByteArray& path)
{
    TextFileReader reader;
    if (const Status status = reader.open(path); !status.ok())
        return status.error();
    while (!reader.m_endOfFile) {
        if (const Status status = reader.fill(); !status.ok())
            return status.error();
    }
    const QByteArrayView bytes = QByteArrayView(reader.m_buffer).sliced(reader.m_position);
    QString text;
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype newline = bytes.indexOf('\n', start);
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        text += decodeLine(bytes.sliced(start, end - start));
        start = end;
    }
    return text;
}

Status TextFileWriter::open(const QByteArray& path)
{
    // Through a symbolic link the link stays and the file it ends at is replaced.
    const Result<QByteArray> target = FileSystem::finalTarget(path);
    if (!target.ok())
        return target.error();
    m_path = target.value();
    m_buffer.clear();
    struct stat st {};
    const bool exists = ::stat(m_path.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return Status::fromErrno(EISDIR, m_path);
    if (exists && !S_ISREG(st.st_mode))
        return notRegular();
    if (const Status status = m_file.create(folderOf(m_path)); !status.ok())
        return status;
    // The new file keeps the old one's user.* attributes (before its mode,
    // which may take away the write permission they need) and permissions,
    // or gets those of any new file.
    if (exists) {
        const UniqueFd old(::open(m_path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
        const auto all = [](const char*) { return true; };
        const Status kept =
            old.valid() ? ExtendedAttributes::copyUser(old.get(), m_file.fd(), all, m_path, m_path) : Status();
        if (!kept.ok())
            return kept;
    }
    const mode_t mode = exists ? st.st_mode & 07777 : 0666 & ~currentUmask();
    if (::fchmod(m_file.fd(), mode) != 0)
        return Status::fromErrno(errno, m_path);
    return {};
}

Status TextFileWriter::writeLine(const QString& line)
{
    m_buffer += line.toUtf8();
    m_buffer += "\r\n";
    return m_buffer.size() >= ChunkSize ? flush() : Status{};
}

Status TextFileWriter::flush()
{
    const Status status = writeAll(m_file.fd(), m_buffer, m_path);
    m_buffer.clear();
    return status;
}

Status TextFileWriter::commit(bool flushToDisk)
{
    if (const Status status = flush(); !status.ok())
        return status;
    // The data must be on the disk before the rename makes it the file.
    if (flushToDisk && ::fdatasync(m_file.fd()) != 0)
        return Status::fromErrno(errno, m_path);
    return m_file.replace(m_path);
}

Status TextFileAppender::open(const QByteArray& path)
{
    m_path = path;
    // Looked at before the open too: opening some devices has effects of its own.
    struct stat st {};
    if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return notRegular();
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Status::fromErrno(errno, path);
    m_fd.reset(fd);
    if (::fstat(fd, &st) != 0)
        return Status::fromErrno(errno, path);
    if (!S_ISREG(st.st_mode)) {
        m_fd.reset();
        return notRegular();
    }
    return {};
}

Status TextFileAppender::appendLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return writeAll(m_fd.get(), bytes, m_path);
}

Status TextFileAppender::flush()
{
    if (::fdatasync(m_fd.get()) != 0)
        return Status::fromErrno(errno, m_path);
    // The file may be new since the last flush of its folder; best effort,
    // as its data is on the disk already.
    const Result<QByteArray> file = FileSystem::finalTarget(m_path);
    const QByteArray folderPath = folderOf(file.ok() ? file.value() : m_path);
    const UniqueFd folder(::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        (void)::fsync(folder.get());
    return {};
}
