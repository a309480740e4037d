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

// One damaged copy: copied again, or why not, as its log line.
struct Again {
    QString line;
    bool copied = false;
    bool stopped = false;
};

Again copyOneAgain(const QByteArray& source, const QByteArray& target, const QByteArray& copyPath,
                   const TargetLock& lock, VerifiedSums& sums, bool& marked, const OpenFolder& top,
                   const std::stop_token& stop)
{
    const QByteArray relative = copyPath.mid(target.size());
    const QByteArray sourceFile = source + relative;
    const auto notCopied = [&](const QString& why) {
        return Again{LogLine::copyFailed(sourceFile, copyPath, QStringLiteral("not copied again: ") + why)};
    };
    if (!copyPath.startsWith(target))
        return notCopied(QStringLiteral("it is not in the target folder"));
    if (lock.state() == TargetLock::State::Busy)
        return notCopied(QStringLiteral("another run is copying into the target"));
    const OpenFolder copyFolder = held(folderOf(copyPath));
    const UniqueFd copyFd(::openat(copyFolder.at(), copyFolder.nameOf(copyPath), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    const std::optional<SingleFileCopy::VerifiedHash> recorded =
        copyFd.valid() ? TargetCheck::recordedHash(copyFd.get(), relative, sums) : std::nullopt;
    if (!recorded)
        return notCopied(QStringLiteral("no hash was recorded for it"));
    if (const QString why = whySourceDiffers(sourceFile, *recorded, stop); !why.isEmpty())
        return notCopied(why);
    // Before the first temporary file: a kill leaves it to be swept by the next run.
    if (!marked)
        marked = RunMark::setIn(top);
    const OpenFolder sourceFolder = held(folderOf(sourceFile));
    SingleFileCopy::CopyControl control{stop, {}};
    control.verify = true;
    const ::Result<SingleFileCopy::CopiedContent> copied =
        SingleFileCopy::copy(FileAt{sourceFolder, sourceFile}, FileAt{copyFolder, copyPath}, false, false, control);
    if (!copied.ok()) {
        Again failed = notCopied(copied.error().message);
        failed.stopped = copied.error().number == FileErrorNumber::UserInterrupt;
        return failed;
    }
    // A disk without extended attributes keeps the hash beside the copies, with the new copy's time.
    if (!copied.value().hashRecorded)
        sums.set(relative, {copied.value().unrecordedHash, copied.value().size, copied.value().copyModified});
    return {LogLine::line(LogLine::Kind::CopiedAgain, LogLine::copiedLine(sourceFile, copyPath)), true};
}

} // namespace

Result copyAgain(const QString& sourcePath, const QString& targetPath, const QList<QByteArray>& damaged,
                 const TargetCheck::Control& control)
{
    Result result;
    const QByteArray source = walkFolderPath(sourcePath);
    const QByteArray target = walkFolderPath(targetPath);
    const OpenFolder top = held(target);
    // Another run's copies in the making are not to be copied over.
    const TargetLock lock = TargetLock::take(top);
    VerifiedSums sums = VerifiedSums::read(top);
    bool marked = false;
    for (const QByteArray& copyPath : damaged) {
        if (control.progress)
            control.progress(result.copied + result.notCopied);
        if (control.stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        const Again again = copyOneAgain(source, target, copyPath, lock, sums, marked, top, control.stop);
        result.lines.append(again.line);
        ++(again.copied ? result.copied : result.notCopied);
        result.stopped = result.stopped || again.stopped;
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
