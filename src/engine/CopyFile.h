#pragma once

#include "CopyHost.h"
#include "CopyOptions.h"
#include "CopyPool.h"
#include "FolderPaths.h"
#include "NamePattern.h"
#include "RunFlags.h"

#include <QByteArray>
#include <QDateTime>

#include <deque>
#include <memory>
#include <sys/types.h>
#include <utility>
#include <vector>

class Clock;
class Listing;
class ListingHelper;
struct ListingEntry;

// The copy engine: walks a source folder, and with SubDir or Recourse its
// whole subfolder tree, and copies the files that pass the options into the
// mirror folders under the target folder.
class CopyFile {
public:
    static inline const QString CopyingStatus = QStringLiteral("Status: COPYING Files...");
    static inline const QString CheckingStatus = QStringLiteral("Status: File Attribute bit Checking...");

    CopyFile(CopyHost& host, RunFlags& flags, const Clock& clock);
    ~CopyFile();

    // One run. Relative paths are made absolute here, once, against the
    // process's current folder, which the walk never changes. A target that
    // lies inside the source is refused (nothing is done); callers ask
    // targetInsideSource() first to tell the user.
    void CopyTree(const QString& fromPath, const QString& toPath, const CopyOptions& options);

    // After a run: writes what it copied to the target's disk, so that "DONE"
    // means it is there. A failure is logged and counted as one of the run's.
    void flushTarget();

    // Files that failed to copy and folders that could not be listed in the last run.
    int failureCount() const { return m_failures; }

private:
    enum class Outcome { Continue, EndCall, Cancelled };

    // One call's folders, both ending in "/".
    struct Folder {
        QByteArray source;
        QByteArray target;
        // What MakePath gives the target folder and the folders above it.
        NewFolderModes modes;
        // The run made the target folder, so none of the targets is there.
        bool madeByRun = false;
        // With SubDir alone, whether the target folder was looked for before a copy.
        bool checkedBeforeCopy = false;
        // Both folders held open for the files in them. The target is reached
        // from its parent's, never through a link; the top one is the
        // folder the user named, which may be a link.
        SharedFolder sourceHeld;
        SharedFolder targetHeld;
        SharedFolder targetParent;
    };

    NewFolderModes modesFor(mode_t sourceMode) const;

    // One call. Its source folder is read once, into listing: the two
    // subfolder passes and the file pass walk that reading.
    void copyFolder(std::unique_ptr<Listing> listing, const Status& listed, const QByteArray& sourceFolder,
                    const QByteArray& targetFolder, const SharedFolder& targetParent);
    // Opens the target folder, made when missing; false, logged as a
    // failure, when it cannot be reached without following a link.
    bool openTarget(Folder& folder);
    Outcome filePass(const Listing& listing, Folder& folder);
    Outcome handleFile(const ListingEntry& entry, Folder& folder);
    // The tests of the options in their order: first those the entry decides,
    // then those that need the target.
    bool passesEntryTests(const ListingEntry& entry) const;
    bool passesTargetTests(Folder& folder, const QByteArray& targetPath);
    void startCopy(CopyJob job, qint64 size);
    void reportCopy(const FinishedCopy& copy);
    // Logs what is due in walk order; waits for copies while more than maxPending are pending.
    void flushReports(size_t maxPending);
    void removeLeftovers(const Folder& folder);
    void logRunHeader();
    void logFolderSkipped(const QByteArray& folder, const QString& why);
    // Logs a line of the walk after the lines of the copies started before it.
    void logLine(const QString& line, bool failure);
    void appendLogLine(const QString& line);
    void logFailure(const QString& line);

    CopyHost& m_host;
    RunFlags& m_flags;
    const Clock& m_clock;
    const CopyOptions* m_options = nullptr;
    NamePattern m_pattern;
    QByteArray m_exclude;
    int m_failures = 0;
    QDateTime m_runStart;
    // Folders that the run makes above a target folder: private when the top
    // source folder is, else as the umask says.
    mode_t m_parentMode = 0777;
    mode_t m_umask = 0;
    // The top target folder, for the flush at the end.
    SharedFolder m_topTarget;
    // Device and inode of each folder on the path of the walk, so a folder
    // reached again (a bind mount of a parent) is not entered.
    std::vector<std::pair<quint64, quint64>> m_folderPath;
    // Lists the subfolders, ahead of the walk in runs that visit them.
    std::unique_ptr<ListingHelper> m_listingHelper;
    // Started only when the run copies a file; the copies' lines come in walk order.
    std::unique_ptr<CopyPool> m_pool;
    // Lines waiting for the copies before them; a copy's own line is made when it is done.
    struct Report {
        QString line;
        bool failure = false;
        bool copy = false;
        // A copy that the walk did itself.
        std::optional<FinishedCopy> done;
    };
    std::deque<Report> m_reports;
};
