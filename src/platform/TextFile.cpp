#include "TextFile.h"

#include "NativePath.h"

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

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

Status TextFileReader::open(const QByteArray& path)
{
    m_path = path;
    m_buffer.clear();
    m_position = 0;
    m_endOfFile = false;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Status::fromErrno(errno, path);
    m_fd.reset(fd);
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
        m_buffer.remove(0, m_position);
        m_position = 0;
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
        const Status status = fill();
        if (!status.ok())
            return status;
        newline = m_buffer.indexOf('\n', m_position);
    }
    const qsizetype end = newline < 0 ? m_buffer.size() : newline;
    qsizetype length = end - m_position;
    if (length > 0 && m_buffer.at(m_position + length - 1) == '\r')
        --length;
    line = QString::fromUtf8(m_buffer.constData() + m_position, length);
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
    return QString::fromUtf8(reader.m_buffer);
}

Status TextFileWriter::open(const QByteArray& path)
{
    m_path = path;
    m_buffer.clear();
    if (const Status status = m_file.create(folderOf(path)); !status.ok())
        return status;
    // The new file keeps the old one's permissions, or gets those of any new file.
    struct stat st {};
    const mode_t mode = ::stat(path.constData(), &st) == 0 ? st.st_mode & 07777 : 0666 & ~currentUmask();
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

Status TextFileWriter::commit()
{
    if (const Status status = flush(); !status.ok())
        return status;
    // The data must be on the disk before the rename makes it the file.
    if (::fdatasync(m_file.fd()) != 0)
        return Status::fromErrno(errno, m_path);
    return m_file.replace(m_path);
}
