#include "engine/FilePlanner.h"

#include "engine/Mirror.h"
#include "engine/TargetFolders.h"
#include "engine/TargetLook.h"
#include "engine/TargetNames.h"
#include "platform/Listing.h"

FilePlanner::FilePlanner(const FileRules& rules, const TargetNames& names, const std::optional<Mirror>& mirror,
                         TargetFolders& folders)
    : m_rules(rules)
    , m_names(names)
    , m_mirror(mirror)
    , m_folders(folders)
{}

FilePlanner::Plan FilePlanner::plan(const ListingEntry& entry, const QByteArray& caseTwinOf, TreeWalk::Folder& folder,
                                    bool asLink) const
{
    const QByteArray targetPath = folder.target + entry.name;
    Plan plan;
    plan.verdict = m_rules.decide(entry, targetPath);
    plan.ofWhole = FileRules::passesSource(plan.verdict);
    if (plan.verdict.decision != FileRules::Decision::LookAtTarget)
        return plan;
    // /P: a file the archive or date test leaves is copied only where the target lacks it.
    if (plan.verdict.reason != FileRules::Reason::None && m_mirror && m_mirror->holds(folder, entry.name)) {
        plan.verdict = {FileRules::Decision::Skip, plan.verdict.reason};
        return plan;
    }
    // Told before the target is looked at: there a twin's name finds the other file.
    plan.refusal = m_names.refusal(folder.source, entry.name, caseTwinOf, asLink ? 0 : entry.size);
    // The target is looked at only now: a file the entry's tests skip costs
    // no look at the target, nor at its folder. In a folder the run has made,
    // no target is there yet.
    if (!plan.refusal.isEmpty() || !m_folders.hold(folder)) {
        plan.verdict = {FileRules::Decision::Skip, FileRules::Reason::None};
        return plan;
    }
    plan.found = folder.madeByRun ? FileRules::Target{}
                                  : lookAtTarget(FileAt{*folder.targetHeld, targetPath}, asLink, entry, m_rules);
    plan.verdict = m_rules.decide(entry, targetPath, &plan.found);
    return plan;
}
