#pragma once

#include "engine/TreeWalk.h"
#include "platform/TargetDisk.h"

#include <QByteArray>
#include <QString>

// Which entries of a source folder the target's disk can hold under their
// own names, asked by the run and its preview alike before a file is copied
// or a folder made: names are never changed to fit, so one that does not fit
// is told, and of two names that the disk cannot tell apart the first in the
// walk's order is copied and the second told.
class TargetNames {
public:
    explicit TargetNames(const TargetDisk& disk = {})
        : m_disk(disk)
    {}

    const TargetDisk& disk() const { return m_disk; }

    // Why the entry name of sourceFolder (ending in "/") cannot be copied
    // there; empty when it can. caseTwinOf: the name of an entry before it
    // that equals it but for letter case (Listing::caseTwinOf); size: a
    // file's size in bytes.
    QString refusal(const QByteArray& sourceFolder, const QByteArray& name, const QByteArray& caseTwinOf,
                    qint64 size = 0) const;
    // The same for a subfolder of the walk (never the top folder, which the user named).
    QString refusal(const TreeWalk::Folder& folder) const;

private:
    TargetDisk m_disk;
};
