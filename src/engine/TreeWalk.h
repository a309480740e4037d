#pragma once

#include "platform/FileError.h"
#include "platform/OpenFolder.h"

#include <QByteArray>

#include <memory>
#include <utility>
#include <vector>

class Listing;
class ListingHelper;

// The ordered walk of a source folder and, when asked, its subfolder tree,
// with the mirror folder of each under the target: depth first, each
// folder's files before its subfolders, names in listing order. Each folder
// is listed once and held open; a helper lists the subfolders ahead of the
// walk. A folder reached again on its own path (a bind mount of a parent) is
// not entered, and a link to a folder never is. What happens in a folder is
// the visitor's.
class TreeWalk {
public:
    // One folder of the walk, both paths ending in "/".
    struct Folder {
        QByteArray source;
        QByteArray target;
        // The source folder held open, and its mode; 0 when it is missing.
        SharedFolder sourceHeld;
        mode_t sourceMode = 0;
        // The target folder's parent held open; none for the top one, nor
        // while the visitor has not opened the parent (see parent).
        SharedFolder targetParent;
        // Set by the visitor when it has opened the target folder.
        SharedFolder targetHeld;
        // The run made the target folder, so none of the targets is there.
        bool madeByRun = false;
        // Set by the visitor when the target folder could not be opened.
        bool targetUnreachable = false;
        // With SubDir alone, whether the target folder was looked for before a copy.
        bool checkedBeforeCopy = false;
        // A subfolder whose name equals one before it in its parent but for
        // letter case: that name (Listing::caseTwinOf).
        QByteArray caseTwinOf;
        // The folder above in the walk, none for the top one: a visitor that
        // opens target folders only where it needs them opens the parent's
        // first. It lives while this folder is visited.
        Folder* parent = nullptr;
    };

    class Visitor {
    public:
        virtual ~Visitor() = default;
        // Before the folder's listing is used: false leaves the folder (its
        // target could not be opened).
        virtual bool enter(Folder& folder, Listing& listing) = 0;
        // The source folder could not be listed; the walk leaves it.
        virtual void unreadable(const Folder& folder, const FileError& error) = 0;
        // The folder's files: false leaves the folder before its subfolders.
        virtual bool files(Folder& folder, const Listing& listing) = 0;
        // A symbolic link to a folder, named name, at its place among the
        // subfolders that the walk visits: the walk never follows it.
        virtual void folderLink(const Folder& folder, const QByteArray& name) = 0;
    };

    // subfolders: the walk goes into the tree. readAhead: the helper lists
    // the subfolders ahead; off where the copies change the folders to come.
    TreeWalk(Visitor& visitor, bool subfolders, bool readAhead);
    ~TreeWalk();
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;

    // Walks from the top folder, listed already as listing with status listed;
    // both paths end in "/".
    void walk(std::unique_ptr<Listing> listing, const Status& listed, const QByteArray& source,
              const QByteArray& target);

private:
    void visit(std::unique_ptr<Listing> listing, const Status& listed, Folder folder);
    // The subfolders of folder in their order, each link to a folder told at
    // its place among them (after the subfolders it follows in the listing).
    void visitSubfolders(Folder& folder, const std::vector<QByteArray>& subfolders,
                         const std::vector<QByteArray>& caseTwins,
                         const std::vector<std::pair<size_t, QByteArray>>& folderLinks);

    Visitor& m_visitor;
    const bool m_subfolders;
    std::unique_ptr<ListingHelper> m_helper;
    // Device and inode of each folder on the path of the walk.
    std::vector<std::pair<quint64, quint64>> m_path;
};
