#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

// The permission bits of the folders that MakePath makes: folder for the
// folder that the path names, parents for those above it. umask is the
// process's (FileSystem::currentUmask()); the bits come out exact whatever it is.
struct NewFolderModes {
    mode_t folder;
    mode_t parents;
    mode_t umask;
};

// Creates every folder along path, passing over each failure (a part that
// exists already, a parent that cannot be made). True when it made the
// folder that path names.
bool MakePath(const QByteArray& path, const NewFolderModes& modes);

// True when path names an existing folder. The root counts as absent, so the
// walk's MakePath on it changes nothing.
bool FolderPresent(const QByteArray& path);

// path made absolute against the current folder; an empty path stays empty
// (it names the root once the walk adds its "/").
QByteArray absoluteFolderPath(const QString& path);
// The same ending in "/", as the walk takes its folders.
QByteArray walkFolderPath(const QString& path);

// True when target is source or, for a run that visits subfolders, lies
// inside it, both made absolute and their links resolved: such a walk would
// copy the target into itself. A run of the top folder's files alone may copy
// them into a folder inside the source.
bool targetInsideSource(const QString& source, const QString& target, bool subfolders = true);

// Why the target folder, made absolute, must not be copied to, or nothing: a
// part of its path that lies in a folder every user can write to and that
// only its owners may change (sticky, as /tmp), and that belongs to another
// user than the one who runs, who could read the copies or lead them
// elsewhere. Root's own folders there are trusted, as root can do as it
// likes anyway; parts that do not exist yet are the run's to make.
std::optional<QString> plantedFolderProblem(const QByteArray& folder);
