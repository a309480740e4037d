#include "engine/VerifiedSums.h"

#include "platform/TemporaryFile.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As the sum tools escape a name: a backslash and a line feed (and a
// carriage return, which a line end would swallow) as \\, \n and \r.
QByteArray escaped(const QByteArray& path)
{
    QByteArray text;
    text.reserve(path.size());
    for (const char c : path) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    return text;
}

// Goes through the text once from the left, so an escaped backslash followed by the letter n gives
// those two characters and not a line feed. A lone backslash at the end is kept as it is.
QByteArray unescaped(const QByteArray& text)
{
    QByteArray path;
    path.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != '\\' || i + 1 == text.size()) {
            path += text.at(i);
            continue;
        }
        const char next = text.at(++i);
        path += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return path;
}

// Calls take with each line of the file fd, read in pieces: a file of
// millions of lines is never held whole.
void forEachLine(int fd, const std::function<void(const QByteArray& line)>& take)
{
    QByteArray pending;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, got);
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1)
            take(QByteArray::fromRawData(pending.constData() + start, end - start));
        pending.remove(0, start);
    }
    if (!pending.isEmpty())
        take(pending);
}

// One line of the times file: "SIZE SECONDS.NANOSECONDS HASH  PATH".
bool parseTimesLine(const QByteArray& line, QByteArray& path, VerifiedSums::Record& record)
{
    // The first double space ends the fields, which are parted by single ones, so a path may hold
    // double spaces itself: "5 10.000000007 HASH  a  b" gives the path "a  b".
    const qsizetype split = line.indexOf("  ");
    if (split < 0)
        return false;
    const QList<QByteArray> fields = line.left(split).split(' ');
    if (fields.size() != 3 || fields.at(2).size() != 32)
        return false;
    bool sizeOk = false;
    bool secondsOk = false;
    bool nanosecondsOk = false;
    record.size = fields.at(0).toLongLong(&sizeOk);
    const QList<QByteArray> time = fields.at(1).split('.');
    if (time.size() != 2)
        return false;
    record.modified.tv_sec = time_t(time.at(0).toLongLong(&secondsOk));
    record.modified.tv_nsec = long(time.at(1).toLong(&nanosecondsOk));
    record.canonicalHash = QByteArray::fromHex(fields.at(2));
    path = unescaped(line.mid(split + 2));
    // fromHex skips characters that are not hex digits, so 32 characters with a wrong one among
    // them give fewer than 16 bytes and are refused here.
    return sizeOk && secondsOk && nanosecondsOk && record.canonicalHash.size() == 16 && !path.isEmpty();
}

// The content goes to a temporary file first, and replace is reached only when every byte was
// written.
Status writeFile(const OpenFolder& folder, const char* name, const QByteArray& content)
{
    TemporaryFile file;
    if (const Status status = file.create(folder); !status.ok())
        return status;
    const QByteArray path = folder.path + name;
    // A write may take only part: of 100 bytes with 60 taken, the next round offers the last 40.
    for (qsizetype done = 0; done < content.size();) {
        const ssize_t written = ::write(file.fd(), content.constData() + done, size_t(content.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return Status::fromErrno(errno, path);
        done += written;
    }
    return file.replace(FileAt{folder, path});
}

} // namespace

VerifiedSums VerifiedSums::read(const OpenFolder& folder)
{
    VerifiedSums sums;
    const QByteArray path = folder.path + TimesFileName;
    const UniqueFd fd(::openat(folder.at(), folder.nameOf(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return sums;
    forEachLine(fd.get(), [&sums](const QByteArray& line) {
        QByteArray file;
        Record record;
        if (parseTimesLine(line, file, record))
            sums.m_records[file] = record;
    });
    return sums;
}

bool VerifiedSums::isOwnFile(const QByteArray& name)
{
    return name == SumFileName || name == TimesFileName;
}

void VerifiedSums::set(const QByteArray& path, const Record& record)
{
    m_records[path] = record;
    m_changed = true;
}

void VerifiedSums::remove(const QByteArray& path)
{
    // The erase stands first because || would skip it once m_changed is true.
    m_changed = m_records.erase(path) > 0 || m_changed;
}

// The pointer leads into m_records, so it must not be used after that record is removed.
const VerifiedSums::Record* VerifiedSums::find(const QByteArray& path) const
{
    const auto found = m_records.find(path);
    return found == m_records.end() ? nullptr : &found->second;
}

Status VerifiedSums::write(const OpenFolder& folder) const
{
    QByteArray sums;
    QByteArray times;
    for (const auto& [path, record] : m_records) {
        // A file gone from the target since (removed by hand) keeps no line.
        struct stat st {};
        if (::fstatat(folder.at(), folder.nameOf(folder.path + path), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
            continue;
        const QByteArray hash = record.canonicalHash.toHex();
        char time[48];
        std::snprintf(time, sizeof time, "%lld.%09ld", static_cast<long long>(record.modified.tv_sec),
                      long(record.modified.tv_nsec));
        times += QByteArray::number(record.size) + ' ' + time + ' ' + hash + "  " + escaped(path) + '\n';
        // xxh128sum takes a backslash in a name as it stands; a line break no
        // form of its serves, so such a line is escaped as other sum tools
        // read it, marked by a backslash before the hash (see withLineBreaks).
        sums += withLineBreak(path) ? '\\' + hash + "  " + escaped(path) + '\n' : hash + "  " + path + '\n';
    }
    // No sum file without sums: a standard tool would find no line to check, and say so.
    if (sums.isEmpty()) {
        for (const char* name : {SumFileName, TimesFileName}) {
            const QByteArray path = folder.path + name;
            if (::unlinkat(folder.at(), folder.nameOf(path), 0) != 0 && errno != ENOENT)
                return Status::fromErrno(errno, path);
        }
        return {};
    }
    if (const Status status = writeFile(folder, TimesFileName, times); !status.ok())
        return status;
    return writeFile(folder, SumFileName, sums);
}

bool VerifiedSums::withLineBreak(const QByteArray& path)
{
    return path.contains('\n') || path.contains('\r');
}

int VerifiedSums::withLineBreaks() const
{
    int count = 0;
    for (const auto& record : m_records)
        count += withLineBreak(record.first);
    return count;
}

void VerifiedSums::removeUnder(const QByteArray& path, bool isFolder)
{
    remove(path);
    if (!isFolder)
        return;
    // The slash keeps neighbours out: removing folder a takes a/x but not ab/x. Paths with the
    // same prefix stand together in the ordered records, so the loop can stop at the first one
    // without it.
    const QByteArray prefix = path + '/';
    for (auto it = m_records.lower_bound(prefix); it != m_records.end() && it->first.startsWith(prefix);) {
        // erase returns the next record, which is why the loop header has no step.
        it = m_records.erase(it);
        m_changed = true;
    }
}
