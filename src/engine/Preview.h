#pragma once

#include "engine/CopyOptions.h"
#include "engine/FilePlanner.h"
#include "engine/FileRules.h"
#include "engine/Mirror.h"
#include "engine/SourceMounts.h"
#include "engine/TargetFolders.h"
#include "engine/TargetNames.h"
#include "engine/TreeWalk.h"
#include "platform/NamePattern.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

// What a run with these options would copy, found by the run's own walk and
// rules, without writing anything: no target folder is made, no archive bit
// cleared, nothing logged. The overwrite question is not asked; a file it
// would be asked for is listed as such.
class Preview final : private TreeWalk::Visitor {
public:
    enum class Kind {
        // No target there, or its folder would be made by the run.
        New,
        // The target would be overwritten without a question.
        Replaces,
        // The overwrite question would be asked; Yes copies it.
        WouldAsk,
    };
    struct File {
        QByteArray target;
        qint64 size = 0;
        Kind kind = Kind::New;
        // /J: the target there would be moved into the run's history folder first.
        bool keptAside = false;
    };
    struct Result {
        std::vector<File> files;
        // The run's failure lines: "Folder skipped" for folders it would not
        // reach, "Copy failed" for names the target's disk cannot hold.
        QStringList problems;
        // The run's "Link skipped" lines, which are no failures: links it
        // would neither follow nor copy (without /B).
        QStringList skippedLinks;
        // The target lies inside the source: the run would refuse to start.
        bool refused = false;
        // /P: what the target holds and the source does not, folders ending
        // in "/", in the run's order: removed, or with /J moved into history
        // (goneToHistory); with the files each is or holds and their bytes.
        struct Gone {
            QByteArray path;
            qint64 files = 0;
            qint64 bytes = 0;
        };
        std::vector<Gone> gone;
        bool goneToHistory = false;
        // /P: the run's "Nothing removed: " line when a guard would stop the removal.
        QString removalRefused;
        qint64 bytes() const;
    };

    // After each file looked at, on the preview's thread: how many so far.
    using Progress = std::function<void(int filesSeen)>;

    // The files of a run of fromPath into toPath, in the run's order. Stops
    // early, with what it found so far, once stop is requested.
    static Result of(const QString& fromPath, const QString& toPath, const CopyOptions& options,
                     std::stop_token stop = {}, Progress progress = {});

    static QString kindText(Kind kind);
    // The kind, and with /J that the old file goes into history: "replaces, old to history".
    static QString kindText(const File& file);
    // What the run does with what is gone: "removes", or with /J "to history".
    static QString goneText(const CopyOptions& options);

private:
    Preview(const CopyOptions& options, std::stop_token stop, Progress progress);

    bool enter(TreeWalk::Folder& folder, Listing& listing) override;
    void unreadable(const TreeWalk::Folder& folder, const FileError& error) override;
    bool files(TreeWalk::Folder& folder, const Listing& listing) override;
    void folderLink(const TreeWalk::Folder& folder, const QByteArray& name) override;

    // asLink: the entry is a symbolic link (linkItself()), copied as a link.
    // A name the target's disk cannot hold is a problem, as the run's failure.
    std::optional<Kind> kindOf(const ListingEntry& entry, const QByteArray& caseTwinOf, TreeWalk::Folder& folder,
                               bool asLink);
    // A file the run would copy, with /J also one it would keep in history.
    void add(File file, const TreeWalk::Folder& folder);
    // /P: what the run would remove, or why it would not.
    void mirrorResult();

    const CopyOptions& m_options;
    std::stop_token m_stop;
    Progress m_progress;
    int m_filesSeen = 0;
    FileRules m_rules;
    NamePattern m_pattern;
    TargetNames m_names;
    // The run's top target folder, ending in "/".
    QByteArray m_targetFolder;
    Result m_result;
    // Opened when a file first needs a look there; those the run would make are paths alone.
    TargetFolders m_folders;
    std::optional<Mirror> m_mirror;
    SourceMounts m_mounts;
    // What becomes of each file entry, decided as the run decides it.
    FilePlanner m_planner{m_rules, m_names, m_mirror, m_folders};
};
