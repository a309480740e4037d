#pragma once

#include "engine/FolderPaths.h"
#include "engine/TreeWalk.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/types.h>

// The target folders of a walk, the run's and the preview's alike: each is
// looked for when the walk enters its source folder, and below the top opened
// only when a file there needs it, its parents first. A link in the target is
// not followed. The run makes the folders that are missing; the preview makes
// nothing and holds such a folder as a path alone, none of its files there.
class TargetFolders {
public:
    // Where a folder the walk leaves is told, as "Folder skipped: FOLDER (why)".
    using Skipped = std::function<void(const QByteArray& folder, const QString& why)>;
    // The run's, each time it has opened a target folder.
    using Opened = std::function<void(TreeWalk::Folder& folder)>;

    // The preview's: nothing is made.
    explicit TargetFolders(Skipped skipped);
    // The run's: a folder it makes is as private as the source folder it
    // mirrors; those it makes above the top one get parentMode.
    TargetFolders(Skipped skipped, Opened opened, mode_t parentMode, mode_t umask);

    // Why the source folder, which its listing found missing, is not there.
    static QString missingSource(const QByteArray& source);

    // The walk enters folder: its target is looked for, and opened at once
    // when it is the top one or, for the run, when openAll; false, told, when
    // the walk must leave the folder.
    bool enter(TreeWalk::Folder& folder, bool openAll = false);
    // The target folder opened when it is not held yet, its parents first;
    // false, told once, when it cannot be reached.
    bool hold(TreeWalk::Folder& folder) { return folder.targetHeld || holdNew(folder); }
    // The run's: opens the target folder again, made when it is missing.
    bool open(TreeWalk::Folder& folder);
    void skip(const QByteArray& folder, const QString& why) const { m_skipped(folder, why); }

private:
    bool holdNew(TreeWalk::Folder& folder);
    // The preview's top folder: opened when it is there, else held as a path.
    bool lookAtTop(TreeWalk::Folder& folder);
    static void holdAsPath(TreeWalk::Folder& folder);
    NewFolderModes modesFor(mode_t sourceMode) const;

    const bool m_makes;
    Skipped m_skipped;
    Opened m_opened;
    mode_t m_parentMode = 0777;
    mode_t m_umask = 0;
};
