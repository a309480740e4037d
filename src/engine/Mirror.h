#pragma once

#include "engine/CopyOptions.h"
#include "engine/TreeWalk.h"
#include "platform/FileError.h"
#include "platform/NamePattern.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <sys/types.h>
#include <vector>

class Listing;

// /P: what is in the target but gone from the source, found folder by folder
// as the walk goes and removed only at the run's end, once the whole target
// has been compared: so the guards that keep a mistyped, unmounted or empty
// source from emptying a backup can say no before anything is removed. Used
// by the run and its preview alike, on the walk's thread.
class CopyHost;
class History;
class OrderedLog;
class RunCounts;

class Mirror {
public:
    // An entry of a target folder that the source folder does not have.
    struct Gone {
        SharedFolder folder;
        QByteArray name;
        bool isFolder = false;
        // It lies on another file system than the top target folder, or
        // (a folder) holds a disk mounted somewhere in it: never removed.
        bool onAnotherDisk = false;
        // The files it is or holds, and their bytes.
        qint64 files = 0;
        qint64 bytes = 0;
        QByteArray path() const { return folder->path + name + (isFolder ? "/" : ""); }
    };

    // source and target: the top folders, ending in "/"; sourceListed: how
    // the top source folder's listing went.
    Mirror(const CopyOptions& options, const QByteArray& source, const QByteArray& target, const Status& sourceListed,
           const Listing& sourceListing);

    // The failure line of a source folder that is the mount point of a disk
    // not mounted (MountPoints), which a run leaves as if it were missing.
    static QString unmountedLine(const QByteArray& folder, bool removeGone);

    // Compares a folder of the walk whose source was listed with its target
    // folder, when that is there.
    void compare(const TreeWalk::Folder& folder, const Listing& sourceListing);

    // Whether the target folder of folder, compared last, holds an entry of
    // that name; false when it was not compared (a folder the run made).
    bool holds(const TreeWalk::Folder& folder, const QByteArray& name) const;

    // Why nothing may be removed, as the run's failure line "Nothing removed:
    // why"; none when the removal may go ahead.
    std::optional<QString> refusalLine() const;
    // In walk order.
    const std::vector<Gone>& gone() const { return m_gone; }

    // How the removal at a run's end tells and records what it does.
    struct Removal {
        OrderedLog& log;
        // Each batch is on the record before it goes (CopyHost::keepOnRecord).
        CopyHost& host;
        RunCounts& counts;
        // /J: what goes is moved into the run's history folder; none removes it.
        History* history = nullptr;
        // After each entry gone: its path, and whether it was a folder.
        std::function<void(const QByteArray& path, bool isFolder)> removed;
        std::stop_token stop;
    };
    // At the run's end: what is gone from the source removed, or moved into
    // history, in batches of EngineTuning::RemovalsOnRecord, each told and on
    // the record before it goes, so that a run killed meanwhile still names
    // everything it removed; or the line that says why nothing is.
    void removeGone(const Removal& removal) const;

private:
    // Why nothing may be removed; none when the removal may go ahead.
    std::optional<QString> refusal() const;
    bool candidate(const TreeWalk::Folder& folder, const QByteArray& name, bool isFolder) const;

    bool m_hidden;
    NamePattern m_pattern;
    std::optional<QByteArray> m_exclude;
    qint64 m_removeAtMost;
    QByteArray m_target;
    // The top target folder's file system.
    dev_t m_targetDevice = 0;
    std::optional<QString> m_sourceRefusal;
    std::vector<Gone> m_gone;
    // The names in the target folder compared last, sorted.
    QByteArray m_comparedTarget;
    std::vector<QByteArray> m_comparedNames;
    // The files in the target folders compared, and those of them (and in gone folders) gone.
    qint64 m_targetFiles = 0;
    qint64 m_goneFiles = 0;
};
