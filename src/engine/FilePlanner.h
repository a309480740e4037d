#pragma once

#include "engine/FileRules.h"
#include "engine/TreeWalk.h"

#include <QByteArray>
#include <QString>

#include <optional>

class Mirror;
class TargetFolders;
class TargetNames;
struct ListingEntry;

// The one decision, for a run and its preview alike, of what becomes of a
// file entry of the walk: the entry's own tests, /P's look at what the
// target holds, the name the target's disk must take, the target looked at,
// and the rules again with what was found. The run then asks its question
// and copies; the preview lists.
class FilePlanner {
public:
    struct Plan {
        // Copy, Skip (with its reason), or Ask.
        FileRules::Verdict verdict;
        // The entry's own tests let it through: it is of the whole a run's progress counts.
        bool ofWhole = false;
        // What the target held, when it was looked at.
        FileRules::Target found;
        // A name the target's disk cannot hold: why, for the copy's failure line.
        QString refusal;
    };

    // All of them the run's (or the preview's), living as long as the planner.
    FilePlanner(const FileRules& rules, const TargetNames& names, const std::optional<Mirror>& mirror,
                TargetFolders& folders);

    // asLink: the entry is a symbolic link (ListingEntry::linkItself()), copied
    // as a link. caseTwinOf: see Listing::caseTwinOf.
    Plan plan(const ListingEntry& entry, const QByteArray& caseTwinOf, TreeWalk::Folder& folder, bool asLink) const;

private:
    const FileRules& m_rules;
    const TargetNames& m_names;
    const std::optional<Mirror>& m_mirror;
    TargetFolders& m_folders;
};
