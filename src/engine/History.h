#pragma once

#include "platform/FileError.h"
#include "platform/OpenFolder.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QDateTime>

#include <mutex>
#include <optional>
#include <vector>

// /J: the target files a run replaces, moved aside once their copies are
// whole into one folder a run under the top target folder,
// TARGET/.tavlo-history/<run start>/, each under its path below the target
// folder. A move within the target's file system, never a copy: it costs no
// bytes and works alike on every disk, exFAT and FAT among them. Keeping is
// thread-safe: copies finish on the run's workers.
class History {
public:
    static inline const QByteArray FolderName = QByteArrayLiteral(".tavlo-history");

    // targetFolder: the top target folder, ending in "/"; runStart: the run's
    // start, which names its folder in the user's clock.
    History(const QByteArray& targetFolder, const QDateTime& runStart);

    // "2026-12-19 13.20.05 +0100": the user's clock and its offset from UTC,
    // so that the age of a run folder is measured in UTC and a change of
    // zone between runs neither prunes a new folder nor keeps an old one.
    static QByteArray runFolderName(const QDateTime& runStart);
    // The run's start that a run folder's name tells (a name without the
    // offset, as builds before wrote it, in the user's clock); invalid for
    // any other name.
    static QDateTime runStartOf(const QByteArray& name);
    // Whether folder (ending in "/") is the history folder of targetFolder,
    // which the walk never enters.
    static bool isHistoryFolder(const QByteArray& targetFolder, const QByteArray& folder);

    // The run's history folder, ending in "/".
    QByteArray runFolder() const { return m_runFolder; }

    // Moves the target file into the run's history folder, the folders above
    // it made as needed, and gives the path it has there. An earlier file of
    // that path there is never replaced: the new one gets a number.
    Result<QByteArray> keep(const FileAt& file);
    // The same for a file about to be replaced: empty, with nothing kept,
    // when there is none (a folder in the way is left for the copy to fail
    // on); a failure says that the file cannot be kept. Where the disk takes
    // hard links the file gets a second name there and stays at its place
    // for the copy to replace.
    Result<QByteArray> keepIfThere(const FileAt& file);
    // The path keep() would give the file now, for a record made before it
    // moves (only this run writes in its run folder, which is made here).
    QByteArray pathFor(const FileAt& file);
    // Moves a file kept at keptAt back to its place, when nothing is there.
    void putBack(const QByteArray& keptAt, const FileAt& file);

    // A run folder removed by prune(), or the reason it could not be.
    struct Pruned {
        QByteArray path;
        std::optional<FileError> error;
        // "History pruned: PATH", or the failure that left it.
        QString line() const;
    };
    // Removes the run folders of the history that are older than days days
    // at now, oldest first; never this run's. days 0 keeps them all.
    std::vector<Pruned> prune(const QDateTime& now, int days) const;

private:
    // keep() with place to put the file into the history folder: 0, or -1 and errno (EEXIST: the name is taken).
    Result<QByteArray> keepAs(const FileAt& file,
                              int (*place)(int fromFolder, const char* from, int toFolder, const char* to));
    // The folder of the run's history that mirrors relative (empty or ending
    // in "/"), made when missing; no link is followed below the target.
    Result<int> folderFor(const QByteArray& relative);

    QByteArray m_targetFolder;
    QByteArray m_runFolder;
    std::mutex m_mutex;
    // The last folder kept into, held open: the files of a folder come together.
    QByteArray m_heldRelative;
    UniqueFd m_held;
};
