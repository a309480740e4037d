#include "engine/FileRules.h"

#include "platform/FileAttributes.h"
#include "platform/Listing.h"
#include "platform/NativePath.h"

#include <QDateTime>

FileRules::FileRules(const CopyOptions& options)
    : m_archivedOnly(options.AttributeDont || options.AttributeTurnOff)
    , m_hidden(options.Hidden)
    , m_existingOnly(options.CopyifExisting)
    , m_overwrite(options.OverCopy)
    , m_replaceReadOnly(options.ReadOnly)
    , m_copyLinks(options.CopyLinks)
{
    if (options.Date)
        m_fromDay = options.fileDay;
    if (options.Exclude)
        m_exclude = toNativePath(options.FileExclude);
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
    if (m_archivedOnly && !(entry.attributes & ArchiveAttribute))
        return {Decision::Skip, Reason::NotArchived};
    if (!m_hidden && (entry.attributes & (HiddenAttribute | SystemAttribute)))
        return {Decision::Skip, Reason::HiddenOrSystem};
    if (m_fromDay && QDateTime::fromSecsSinceEpoch(entry.modifiedSeconds).date() < *m_fromDay)
        return {Decision::Skip, Reason::BeforeDate};
    // An empty exclude text excludes every file.
    if (m_exclude && (m_exclude->isEmpty() || targetPath.contains(*m_exclude)))
        return {Decision::Skip, Reason::Excluded};
    if (!target)
        return {Decision::LookAtTarget};
    if (m_existingOnly && !target->exists)
        return {Decision::Skip, Reason::NoTarget};
    if (!target->exists)
        return {Decision::Copy};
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
