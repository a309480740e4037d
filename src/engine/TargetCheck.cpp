#include "engine/TargetCheck.h"

#include "engine/History.h"
#include "engine/RunMark.h"
#include "engine/VerifiedSums.h"
#include "log/LogLine.h"
#include "log/LogLineKind.h"
#include "log/LogPathText.h"
#include "platform/FileAttributes.h"
#include "platform/Listing.h"
#include "platform/NativePath.h"
#include "platform/SingleFileCopy.h"
#include "platform/TargetLock.h"
#include "platform/TemporaryFile.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace TargetCheck {
namespace {

// The recorded hash is some 90 bytes; more is no text of ours.
constexpr size_t HashTextMax = 256;

// One check's walk: what it found, and how it is followed.
struct Check {
    const Control& control;
    Result result;
    int filesSeen = 0;
    // The hashes kept beside copies on a disk without extended attributes.
    VerifiedSums sums;

    bool stopped()
    {
        result.stopped = result.stopped || control.stop.stop_requested();
        return result.stopped;
    }
    void fileSeen()
    {
        if (control.progress)
            control.progress(++filesSeen);
    }
};

void unreadable(Result& result, const QByteArray& path, const QString& why)
{
    result.problems.append(LogLine::line(
        LogLine::Kind::CheckFailed, QStringLiteral("%1 (it could not be read: %2)").arg(LogLine::pathText(path), why)));
}

} // namespace

std::optional<SingleFileCopy::VerifiedHash> recordedHash(int fd, const QByteArray& relative, const VerifiedSums& sums)
{
    char text[HashTextMax];
    const ssize_t size = ::fgetxattr(fd, SingleFileCopy::VerifiedHashName, text, sizeof text);
    if (size >= 0) {
        if (auto recorded = SingleFileCopy::parseVerifiedHash(QByteArray(text, size)))
            return recorded;
    }
    if (const VerifiedSums::Record* kept = sums.find(relative))
        return SingleFileCopy::VerifiedHash{kept->canonicalHash, kept->size, kept->modified};
    return std::nullopt;
}

namespace {

// relative: the file's path from the top folder, as the kept hashes name it.
void checkFile(const OpenFolder& folder, const QByteArray& name, const QByteArray& relative, Check& check)
{
    Result& result = check.result;
    const QByteArray path = folder.path + name;
    const UniqueFd fd(::openat(folder.at(), folder.fd.valid() ? name.constData() : path.constData(),
                               O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        unreadable(result, path, FileError::fromErrno(errno, path).message);
        return;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    const std::optional<SingleFileCopy::VerifiedHash> recorded = recordedHash(fd.get(), relative, check.sums);
    if (!recorded) {
        ++result.withoutHash;
        return;
    }
    if (recorded->size != qint64(st.st_size) || recorded->modified.tv_sec != st.st_mtim.tv_sec ||
        recorded->modified.tv_nsec != st.st_mtim.tv_nsec) {
        ++result.changed;
        return;
    }
    const ::Result<QByteArray> hash = SingleFileCopy::storedContentHash(fd.get(), path, check.control.stop);
    if (check.stopped())
        return;
    if (!hash.ok()) {
        unreadable(result, path, hash.error().message);
        return;
    }
    ++result.checked;
    if (hash.value() != recorded->canonicalHash)
        result.failedPaths.append(path);
}

// relative: the folder's path from the top folder, ending in "/" (empty for the top one).
void checkFolder(const QByteArray& folder, const OpenFolder* parent, const QByteArray& relative, bool subfolders,
                 Check& check)
{
    Listing listing;
    const Status opened = parent ? listing.open(*parent, folder) : listing.open(folder);
    // A target folder that is not there (a disk not mounted) is no target
    // without copies to check: it fails the check, as a missing source fails a run.
    // A subfolder gone since it was listed is passed over.
    const QByteArray& path = listing.folder()->path;
    int missing = 0;
    if (!parent && opened.ok() && !listing.folder()->fd.valid()) {
        struct stat st {};
        missing = ::stat(path.constData(), &st) == 0 ? ENOTDIR : errno;
    }
    if (!opened.ok() || missing != 0) {
        const QString why = missing != 0 ? FileError::fromErrno(missing, path).message : opened.error().message;
        check.result.problems.append(LogLine::folderSkipped(path, why));
        return;
    }
    const OpenFolder& open = *listing.folder();
    if (!parent)
        check.sums = VerifiedSums::read(open);
    const int everything = HiddenAttribute | SystemAttribute | FolderAttribute;
    const std::vector<const ListingEntry*> entries = listing.select(NamePattern(), everything);
    for (const ListingEntry* entry : entries) {
        if (check.stopped())
            return;
        // A link that leads to no file (copied as a link with /B) holds no copy to check.
        const bool linkToNoFile = entry->link != ListingEntry::Link::None && entry->link != ListingEntry::Link::ToFile;
        // The kept hashes are no copy either, nor is a killed run's mark, a run's lock or a temporary file.
        const bool ownFile = (!parent && (VerifiedSums::isOwnFile(entry->name) || entry->name == RunMark::name())) ||
                             entry->name == TargetLock::FileName || TemporaryFile::isTemporaryName(entry->name);
        if (!(entry->attributes & FolderAttribute) && !linkToNoFile && !ownFile) {
            checkFile(open, entry->name, relative + entry->name, check);
            check.fileSeen();
        }
    }
    if (!subfolders)
        return;
    for (const ListingEntry* entry : entries) {
        // The old versions a run kept (/J) are no copies of the source's files.
        if (!parent && entry->name == History::FolderName)
            continue;
        if (entry->attributes & FolderAttribute && !check.stopped())
            checkFolder(entry->name, &open, relative + entry->name + '/', subfolders, check);
    }
}

} // namespace

Result of(const QString& folder, bool subfolders, const Control& control)
{
    Check check{control, {}, 0, {}};
    checkFolder(toNativePath(folder), nullptr, {}, subfolders, check);
    return std::move(check.result);
}

QString failedLine(const QString& pathText)
{
    return LogLine::line(LogLine::Kind::CheckFailed, pathText) +
           QStringLiteral(" (the content changed since it was copied, but its size and time did not)");
}

QStringList logLines(const Result& result, const Clock& clock, bool logHasLines, const QStringList& repairLines)
{
    QStringList lines;
    if (logHasLines)
        lines.append(QString());
    lines.append(LogLine::checkHeader(clock));
    for (const QByteArray& path : result.failedPaths)
        lines.append(failedLine(LogLine::pathText(path)));
    lines.append(result.problems);
    lines.append(repairLines);
    lines.append(result.stopped ? LogLine::checkCancelLine(clock) : LogLine::checkDoneLine(clock));
    return lines;
}

QString summary(const Result& result)
{
    QString text =
        QStringLiteral("Checked %1 files: %2 failed, %3 changed since they were copied, %4 without a recorded hash")
            .arg(result.checked)
            .arg(result.failed())
            .arg(result.changed)
            .arg(result.withoutHash);
    if (!result.problems.isEmpty())
        text += QStringLiteral(", %1 could not be read").arg(result.problems.size());
    return text;
}

} // namespace TargetCheck
