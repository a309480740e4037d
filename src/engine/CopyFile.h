#pragma once

#include "engine/ClearedArchiveBits.h"
#include "engine/CopyHost.h"
#include "engine/CopyOptions.h"
#include "engine/FileRules.h"
#include "engine/History.h"
#include "engine/Mirror.h"
#include "engine/OrderedLog.h"
#include "engine/RunCopies.h"
#include "engine/SourceMounts.h"
#include "engine/TargetFolders.h"
#include "engine/TargetNames.h"
#include "engine/TreeWalk.h"
#include "platform/NamePattern.h"
#include "platform/TargetLock.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>
#include <optional>
#include <stop_token>

class Clock;
class RunCounts;
struct ListingEntry;

// The copy engine: walks a source folder, and with SubDir or Recourse its
// whole subfolder tree, and copies the files that pass the options into the
// mirror folders under the target folder: the composition of the pipeline.
// TreeWalk walks, FileRules decides, TargetFolders opens and makes the target
// folders, RunCopies copies (on the walk's thread and on a CopyQueue's workers) and
// the run's OrderedLog orders every line.
class CopyFile final : private TreeWalk::Visitor {
public:
    // spareCores: how each run chooses its copy workers.
    CopyFile(CopyHost& host, RunCounts& counts, const Clock& clock, SpareCores spareCores = SpareCores());
    ~CopyFile() override;

    // Why a run did nothing: the target lies inside the source, or another
    // run is copying into the target (TargetLock).
    enum class Refusal { None, TargetInsideSource, TargetBusy };

    // One run, its lines given to log; it stops at the next entry, and its
    // copies in flight within a chunk, once stop is requested. Relative paths
    // are made absolute here, once, against the process's current folder,
    // which the walk never changes. A run refused does nothing and logs nothing.
    Refusal CopyTree(const QString& fromPath, const QString& toPath, const CopyOptions& options, OrderedLog& log,
                     std::stop_token stop = {});

    // After a run: writes what it copied to the target's disk, so that "DONE"
    // means it is there. A failure is logged and counted as one of the run's.
    void flushTarget(OrderedLog& log);

private:
    // The walk of the source with its copies, to the last copy's end;
    // readAhead: the subfolders are listed ahead of the walk.
    void walkAndCopy(const QByteArray& source, bool readAhead);
    // After the copies: what is gone removed, the sums written, the history
    // pruned, the mark and lock of the target let go.
    Refusal endRun();

    bool enter(TreeWalk::Folder& folder, Listing& listing) override;
    void unreadable(const TreeWalk::Folder& folder, const FileError& error) override;
    bool files(TreeWalk::Folder& folder, const Listing& listing) override;
    void folderLink(const TreeWalk::Folder& folder, const QByteArray& name) override;

    // After a target folder is opened: the top one's sums and mark read; with a sweep, its leftovers removed.
    void targetOpened(TreeWalk::Folder& folder);
    enum class Outcome { Continue, LeaveFolder };
    // asLink: the entry is a symbolic link (linkItself()), copied as a link.
    // caseTwinOf: see Listing::caseTwinOf.
    Outcome handleFile(const ListingEntry& entry, const QByteArray& caseTwinOf, TreeWalk::Folder& folder,
                       bool asLink = false);
    // With SubDir alone: a failure ends the folder's call, so the walk waits for the copy.
    Outcome copyBeforeGoingOn(const CopyJob& job, const TreeWalk::Folder& folder);
    // The entry as the run found it: archived still under a further name
    // whose bit the run cleared through another; none when as listed.
    std::optional<ListingEntry> stillArchived(const ListingEntry& listed) const;
    // The rules' verdict, with the target looked at and the question asked
    // when they say so; a name the target's disk cannot hold is a failure.
    // found: what was found at the target, when it was looked at.
    FileRules::Verdict decide(const ListingEntry& entry, const QByteArray& caseTwinOf, TreeWalk::Folder& folder,
                              const QByteArray& targetPath, bool asLink, FileRules::Target& found);
    // The rules' verdict after the overwrite question, asked unless "Yes to All" or "No to All" answered it.
    FileRules::Verdict answered(const ListingEntry& entry, const TreeWalk::Folder& folder, const QByteArray& targetPath,
                                bool asLink, const FileRules::Target& found);
    // /J: the target about to be replaced, moved into the run's history
    // folder; false, logged as a failure, when it could not be, so that it is
    // not replaced.
    bool keepInHistory(const TreeWalk::Folder& folder, const QByteArray& targetPath, const QByteArray& source);
    // At the end of a run with /P: what is gone from the source removed, or why not.
    void removeGone();
    // At the end of a run with /J: the history's run folders older than the days kept, removed.
    void pruneHistory();
    void removeLeftovers(const TreeWalk::Folder& folder);
    void logFolderSkipped(const QByteArray& folder, const QString& why);

    CopyHost& m_host;
    RunCounts& m_counts;
    const Clock& m_clock;
    const SpareCores m_spareCores;
    // The state of the run that goes on, made when it begins and gone when it ends.
    struct Run;
    std::unique_ptr<Run> m_run;
    // The last run's top target folder, for the flush after it.
    SharedFolder m_lastTopTarget;
};
