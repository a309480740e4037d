#include "engine/Preview.h"

#include "engine/FilePlanner.h"
#include "engine/FolderPaths.h"
#include "engine/History.h"
#include "engine/TargetLook.h"
#include "log/LogLine.h"
#include "log/LogPathText.h"
#include "platform/AttributeCache.h"
#include "platform/FileAttributes.h"
#include "platform/FileSystem.h"
#include "platform/Listing.h"

#include <cerrno>
#include <memory>
#include <sys/stat.h>

// Sums the full size of each listed file, so one that replaces an older copy, or that would first
// need an answer, counts as much as a new one.
qint64 Preview::Result::bytes() const
{
    qint64 total = 0;
    for (const File& file : files)
        total += file.size;
    return total;
}

// The callback given to m_folders captures this, so the object must stay where it was built; only
// its result is moved out. The rules set here are replaced once the target's disk is known.
Preview::Preview(const CopyOptions& options, std::stop_token stop, Progress progress)
    : m_options(options)
    , m_stop(std::move(stop))
    , m_progress(std::move(progress))
    , m_rules(options)
    , m_pattern(options.FilePattern)
    , m_folders([this](const QByteArray& folder, const QString& why) {
        m_result.problems.append(LogLine::folderSkipped(folder, why));
    })
{}

Preview::Result Preview::of(const QString& fromPath, const QString& toPath, const CopyOptions& options,
                            std::stop_token stop, Progress progress)
{
    Preview preview(options, std::move(stop), std::move(progress));
    // The same refusal, and the same failure for a missing source, as the run's.
    if (targetInsideSource(fromPath, toPath, options.subfolders())) {
        preview.m_result.refused = true;
        return std::move(preview.m_result);
    }
    const QByteArray source = walkFolderPath(fromPath);
    const auto cache = AttributeCache::load(options.attributeCacheFolder, source, options.subfolders());
    auto listing = std::make_unique<Listing>();
    const Status listed = listing->open(source, cache);
    const QByteArray target = walkFolderPath(toPath);
    preview.m_targetFolder = target;
    if (options.RemoveGone)
        preview.m_mirror.emplace(options, source, target, listed, *listing);
    if (listed.ok() && !listing->folder()->fd.valid()) {
        preview.mirrorResult();
        preview.m_folders.skip(source, TargetFolders::missingSource(source));
        return std::move(preview.m_result);
    }
    preview.m_mounts = SourceMounts(source);
    preview.m_names = TargetNames(TargetDisk::of(target));
    preview.m_rules = FileRules(options, preview.m_names.disk().kind);
    // The kept attributes are used, not saved: a preview, the dry run's too, writes nothing.
    TreeWalk walk(preview, options.subfolders(), /*readAhead*/ true);
    walk.walk(std::move(listing), listed, source, target);
    preview.mirrorResult();
    return std::move(preview.m_result);
}

QString Preview::kindText(Kind kind)
{
    switch (kind) {
    case Kind::New:
        return QStringLiteral("new");
    case Kind::Replaces:
        return QStringLiteral("replaces");
    case Kind::WouldAsk:
        return QStringLiteral("would ask");
    }
    return {};
}

QString Preview::kindText(const File& file)
{
    return file.keptAside ? kindText(file.kind) + QStringLiteral(", old to history") : kindText(file.kind);
}

QString Preview::goneText(const CopyOptions& options)
{
    return options.KeepHistory ? QStringLiteral("to history") : QStringLiteral("removes");
}

bool Preview::enter(TreeWalk::Folder& folder, Listing&)
{
    if (History::isHistoryFolder(m_targetFolder, folder.target))
        return false;
    if (m_mounts.unmounted(folder.source)) {
        m_result.problems.append(Mirror::unmountedLine(folder.source, m_mirror.has_value()));
        if (!folder.parent)
            m_mirror.reset();
        return false;
    }
    if (const QString why = m_names.refusal(folder); !why.isEmpty()) {
        m_folders.skip(folder.source, why);
        return false;
    }
    return m_folders.enter(folder);
}

void Preview::unreadable(const TreeWalk::Folder& folder, const FileError& error)
{
    m_folders.skip(folder.source, error.message);
}

bool Preview::files(TreeWalk::Folder& folder, const Listing& listing)
{
    if (m_mirror && m_folders.hold(folder))
        m_mirror->compare(folder, listing);
    for (const ListingEntry* entry : listing.select(m_pattern, FileRules::ListedAttributes)) {
        if (m_stop.stop_requested())
            return false;
        if (m_progress)
            m_progress(++m_filesSeen);
        switch (m_rules.handlingOf(*entry, folder.target)) {
        case FileRules::Handling::AsFile:
            if (const std::optional<Kind> kind = kindOf(*entry, listing.caseTwinOf(*entry), folder, /*asLink*/ false)) {
                add({folder.target + entry->name, entry->size, *kind}, folder);
            }
            break;
        case FileRules::Handling::AsLink: {
            const ListingEntry link = entry->linkItself();
            if (const std::optional<Kind> kind = kindOf(link, listing.caseTwinOf(*entry), folder, /*asLink*/ true))
                add({folder.target + link.name, link.size, *kind}, folder);
            break;
        }
        case FileRules::Handling::TellDangling:
            m_result.skippedLinks.append(
                LogLine::linkSkipped(folder.source + entry->name, LogLine::SkippedLink::Dangling));
            break;
        case FileRules::Handling::Leave:
            break;
        }
        // As the run, which leaves a folder whose target it cannot open.
        if (folder.targetUnreachable)
            return false;
    }
    return true;
}

void Preview::folderLink(const TreeWalk::Folder& folder, const QByteArray& name)
{
    if (!m_options.CopyLinks)
        m_result.skippedLinks.append(LogLine::linkSkipped(folder.source + name, LogLine::SkippedLink::ToFolder));
}

std::optional<Preview::Kind> Preview::kindOf(const ListingEntry& entry, const QByteArray& caseTwinOf,
                                             TreeWalk::Folder& folder, bool asLink)
{
    const FilePlanner::Plan plan = m_planner.plan(entry, caseTwinOf, folder, asLink);
    const QByteArray targetPath = folder.target + entry.name;
    if (!plan.refusal.isEmpty())
        m_result.problems.append(LogLine::copyFailed(folder.source + entry.name, targetPath, plan.refusal));
    if (plan.verdict.decision == FileRules::Decision::Copy)
        return plan.found.exists ? Kind::Replaces : Kind::New;
    // Listed when the answer Yes would copy it.
    if (plan.verdict.decision == FileRules::Decision::Ask &&
        m_rules.decide(entry, targetPath, &plan.found, true).decision == FileRules::Decision::Copy)
        return Kind::WouldAsk;
    return std::nullopt;
}

void Preview::add(File file, const TreeWalk::Folder& folder)
{
    // As the run, which keeps a file but leaves a folder in the way to fail the copy.
    struct stat st {};
    // The kind is tested before the target is looked up, so a new file never touches targetHeld.
    // The link itself is examined, not what it points to.
    file.keptAside =
        m_options.KeepHistory && file.kind != Kind::New &&
        ::fstatat(folder.targetHeld->at(), folder.targetHeld->nameOf(file.target), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(st.st_mode);
    m_result.files.push_back(std::move(file));
}

void Preview::mirrorResult()
{
    if (!m_mirror || m_stop.stop_requested())
        return;
    m_result.goneToHistory = m_options.KeepHistory;
    for (const Mirror::Gone& gone : m_mirror->gone()) {
        if (gone.onAnotherDisk)
            m_result.problems.append(LogLine::notRemoved(gone.path(), QLatin1String(FileSystem::AnotherDiskMessage)));
        else
            m_result.gone.push_back({gone.path(), gone.files, gone.bytes});
    }
    if (const std::optional<QString> line = m_mirror->refusalLine())
        m_result.removalRefused = *line;
}
