#include "engine/FileRules.h"

#include "platform/FileAttributes.h"
#include "platform/Listing.h"
#include "platform/NativePath.h"

#include <QDateTime>

namespace {

constexpr qint64 NsPerSecond = 1'000'000'000;

} // namespace

FileRules::FileRules(const CopyOptions& options, TargetDisk::Kind disk)
    : m_archivedOnly(options.AttributeDont || options.AttributeTurnOff)
    , m_hidden(options.Hidden)
    , m_existingOnly(options.CopyifExisting)
    // A file that differs is replaced as /Y replaces it: the point of /N.
    , m_overwrite(options.OverCopy || options.OnlyChanged)
    , m_replaceReadOnly(options.ReadOnly)
    , m_copyLinks(options.CopyLinks)
    , m_onlyChanged(options.OnlyChanged)
    , m_mirror(options.RemoveGone && options.subfolders())
    , m_timePrecisionNs(timePrecisionNs(disk))
    , m_localTime(disk == TargetDisk::Kind::Fat)
{
    if (options.Date)
        m_fromDay = options.fileDay;
    if (options.Exclude)
        m_exclude = toNativePath(options.FileExclude);
}

// The result is an exclusive bound in unchanged(): with 1 the times must be equal, with 100 they
// may differ by up to 99 ns.
qint64 FileRules::timePrecisionNs(TargetDisk::Kind disk)
{
    switch (disk) {
    case TargetDisk::Kind::Fat:
        return 2 * NsPerSecond;
    case TargetDisk::Kind::Exfat:
        // exFAT itself keeps 10 ms, but its FUSE driver whole seconds.
        return NsPerSecond;
    case TargetDisk::Kind::Ntfs:
    case TargetDisk::Kind::WindowsShare:
        return 100;
    case TargetDisk::Kind::Other:
        break;
    }
    return 1;
}

bool FileRules::unchanged(const ListingEntry& entry, const Target& target) const
{
    if (!target.exists || target.size != entry.size)
        return false;
    // Positive when the source is newer. On FAT, a source at 11.5 s and a target at 10 s are 1.5 s
    // apart, under the 2 s bound, so they count as equal.
    const qint64 apart = entry.modifiedSeconds * NsPerSecond + entry.modifiedNanoseconds - target.modifiedNs;
    const auto near = [this](qint64 difference) {
        return difference > -m_timePrecisionNs && difference < m_timePrecisionNs;
    };
    if (near(apart))
        return true;
    // As other backup tools take it: an hour apart on FAT is the same time
    // read on the other side of a daylight-saving change.
    constexpr qint64 Hour = 3600 * NsPerSecond;
    // Both directions are tried, as either side may be the later one: 3601.5 s apart leaves 1.5 s
    // after taking off the hour, which passes.
    return m_localTime && (near(apart - Hour) || near(apart + Hour));
}

FileRules::Handling FileRules::handlingOf(const ListingEntry& entry, const QByteArray& targetFolder) const
{
    if (entry.attributes & FolderAttribute)
        return Handling::Leave;
    switch (entry.link) {
    case ListingEntry::Link::None:
        return Handling::AsFile;
    case ListingEntry::Link::ToFile:
        return m_copyLinks ? Handling::AsLink : Handling::AsFile;
    case ListingEntry::Link::Dangling:
        if (m_copyLinks)
            return Handling::AsLink;
        // Called without a target, decide() can only answer Skip or LookAtTarget, so a dangling
        // link that the options filter out stays unmentioned.
        return decide(entry, targetFolder + entry.name).decision == Decision::LookAtTarget ? Handling::TellDangling
                                                                                           : Handling::Leave;
    case ListingEntry::Link::ToFolder:
    case ListingEntry::Link::Elsewhere:
        break;
    }
    return m_copyLinks ? Handling::AsLink : Handling::Leave;
}

FileRules::Verdict FileRules::decide(const ListingEntry& entry, const QByteArray& targetPath, const Target* target,
                                     std::optional<bool> answer) const
{
    // With /P these say only what need not be copied again: a file the
    // target lacks (moved, restored, or lost there) is copied all the same.
    Reason unlessMissing = Reason::None;
    if (m_archivedOnly && !(entry.attributes & ArchiveAttribute)) {
        if (!m_mirror)
            return {Decision::Skip, Reason::NotArchived};
        unlessMissing = Reason::NotArchived;
    }
    if (!m_hidden && (entry.attributes & (HiddenAttribute | SystemAttribute)))
        return {Decision::Skip, Reason::HiddenOrSystem};
    if (m_fromDay && QDateTime::fromSecsSinceEpoch(entry.modifiedSeconds).date() < *m_fromDay) {
        if (!m_mirror)
            return {Decision::Skip, Reason::BeforeDate};
        if (unlessMissing == Reason::None)
            unlessMissing = Reason::BeforeDate;
    }
    // An empty exclude text excludes every file.
    if (m_exclude && (m_exclude->isEmpty() || targetPath.contains(*m_exclude)))
        return {Decision::Skip, Reason::Excluded};
    if (!target)
        return {Decision::LookAtTarget, unlessMissing};
    if (m_existingOnly && !target->exists)
        return {Decision::Skip, Reason::NoTarget};
    if (!target->exists)
        return {Decision::Copy};
    if (unlessMissing != Reason::None)
        return {Decision::Skip, unlessMissing};
    // Before the question: a file that is there as it is needs no answer.
    if (m_onlyChanged && unchanged(entry, *target))
        return {Decision::Skip, Reason::Unchanged};
    if (!m_overwrite && !answer)
        return {Decision::Ask};
    if (!m_overwrite && !*answer)
        return {Decision::Skip, Reason::AnsweredNo};
    if (!target->attributes)
        return {Decision::Skip, Reason::TargetUnreadable};
    if ((*target->attributes & ReadOnlyAttribute) && !m_replaceReadOnly)
        return {Decision::Skip, Reason::ReadOnlyTarget};
    return {Decision::Copy};
}
