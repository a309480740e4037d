#include "engine/TargetRepair.h"

#include "engine/FolderPaths.h"
#include "engine/RunMark.h"
#include "engine/TargetCheck.h"
#include "engine/VerifiedSums.h"
#include "log/LogLine.h"
#include "log/LogLineKind.h"
#include "log/LogPathText.h"
#include "platform/FileSystem.h"
#include "platform/OpenFolder.h"
#include "platform/SingleFileCopy.h"
#include "platform/TargetLock.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace TargetRepair {
namespace {

OpenFolder held(const QByteArray& folder)
{
    OpenFolder open = OpenFolder::byPath(folder);
    open.fd = FileSystem::openFolderAt(AT_FDCWD, open.path.constData());
    return open;
}

QByteArray folderOf(const QByteArray& path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

// Why the source may not replace the damaged copy; empty when it may.
QString whySourceDiffers(const QByteArray& source, const SingleFileCopy::VerifiedHash& recorded,
                         const std::stop_token& stop)
{
    const UniqueFd fd(::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return QStringLiteral("its source could not be read: %1").arg(FileError::fromErrno(errno, source).message);
    if (!S_ISREG(st.st_mode) || qint64(st.st_size) != recorded.size)
        return QStringLiteral("its source is no longer what was copied");
    const ::Result<QByteArray> hash = SingleFileCopy::storedContentHash(fd.get(), source, stop);
    if (!hash.ok())
        return QStringLiteral("its source could not be read: %1").arg(hash.error().message);
    if (hash.value() != recorded.canonicalHash)
        return QStringLiteral("its source is no longer what was copied");
    return {};
}

} // namespace

Result copyAgain(const QString& sourcePath, const QString& targetPath, const QList<QByteArray>& damaged,
                 const TargetCheck::Control& control)
{
    const std::stop_token& stop = control.stop;
    Result result;
    const QByteArray source = walkFolderPath(sourcePath);
    const QByteArray target = walkFolderPath(targetPath);
    const OpenFolder top = held(target);
    // Another run's copies in the making are not to be copied over.
    const TargetLock lock = TargetLock::take(top);
    VerifiedSums sums = VerifiedSums::read(top);
    bool marked = false;
    int done = 0;
    for (const QByteArray& copyPath : damaged) {
        if (control.progress && done > 0)
            control.progress(done);
        ++done;
        if (stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        const QByteArray relative = copyPath.mid(target.size());
        const QByteArray sourceFile = source + relative;
        const auto notCopied = [&](const QString& why) {
            result.lines.append(LogLine::copyFailed(sourceFile, copyPath, QStringLiteral("not copied again: ") + why));
            ++result.notCopied;
        };
        if (!copyPath.startsWith(target)) {
            notCopied(QStringLiteral("it is not in the target folder"));
            continue;
        }
        if (lock.state() == TargetLock::State::Busy) {
            notCopied(QStringLiteral("another run is copying into the target"));
            continue;
        }
        const OpenFolder copyFolder = held(folderOf(copyPath));
        const UniqueFd copyFd(::openat(copyFolder.at(), copyFolder.nameOf(copyPath), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        const std::optional<SingleFileCopy::VerifiedHash> recorded =
            copyFd.valid() ? TargetCheck::recordedHash(copyFd.get(), relative, sums) : std::nullopt;
        if (!recorded) {
            notCopied(QStringLiteral("no hash was recorded for it"));
            continue;
        }
        if (const QString why = whySourceDiffers(sourceFile, *recorded, stop); !why.isEmpty()) {
            notCopied(why);
            continue;
        }
        // Before the first temporary file: a kill leaves it to be swept by the next run.
        if (!marked)
            marked = RunMark::setIn(top);
        const OpenFolder sourceFolder = held(folderOf(sourceFile));
        SingleFileCopy::CopyControl copyControl{stop, {}};
        copyControl.verify = true;
        const ::Result<SingleFileCopy::CopiedContent> copied = SingleFileCopy::copy(
            FileAt{sourceFolder, sourceFile}, FileAt{copyFolder, copyPath}, false, false, copyControl);
        if (!copied.ok()) {
            notCopied(copied.error().message);
            result.stopped = result.stopped || copied.error().number == FileErrorNumber::UserInterrupt;
            continue;
        }
        // A disk without extended attributes keeps the hash beside the copies, with the new copy's time.
        if (!copied.value().hashRecorded)
            sums.set(relative, {copied.value().unrecordedHash, copied.value().size, copied.value().copyModified});
        result.lines.append(LogLine::line(LogLine::Kind::CopiedAgain, LogLine::copiedLine(sourceFile, copyPath)));
        ++result.copied;
    }
    if (sums.changed()) {
        if (const Status written = sums.write(top); !written.ok())
            result.lines.append(LogLine::copyFailed(target + VerifiedSums::SumFileName, written.error().message));
    }
    if (marked)
        RunMark::clearIn(top);
    return result;
}

QString summary(const Result& result)
{
    QString text = result.copied == 1 ? QStringLiteral("1 copy copied again")
                                      : QStringLiteral("%1 copies copied again").arg(result.copied);
    if (result.notCopied > 0)
        text += QStringLiteral(", %1 not (the log says why)").arg(result.notCopied);
    return text;
}

} // namespace TargetRepair
