#pragma once

#include "CopyHost.h"
#include "CopyOptions.h"
#include "NamePattern.h"
#include "RunFlags.h"

#include <QByteArray>

#include <utility>
#include <vector>

class Clock;
class Listing;
struct ListingEntry;

// The copy engine: walks a source folder, and with SubDir or Recourse its
// whole subfolder tree, and copies the files that pass the options into the
// mirror folders under the target folder.
class CopyFile {
public:
    static inline const QString CopyingStatus = QStringLiteral("Status: COPYING Files...");
    static inline const QString CheckingStatus = QStringLiteral("Status: File Attribute bit Checking...");

    CopyFile(CopyHost& host, RunFlags& flags, const Clock& clock);

    // One run. Relative paths are made absolute here, once, because the walk
    // changes the current folder. A target that lies inside the source is
    // refused (nothing is done); callers ask targetInsideSource() first to tell the user.
    void CopyTree(const QString& fromPath, const QString& toPath, const CopyOptions& options);

    // Files that failed to copy and folders that could not be listed in the last run.
    int failureCount() const { return m_failures; }

private:
    enum class Outcome { Continue, EndCall, Cancelled };
    class CurrentFolderRestorer;

    QByteArray currentFolder();
    bool changeFolder(const QByteArray& folder);

    void copyFolder(QByteArray sourceFolder, QByteArray targetFolder);
    Outcome filePass(const Listing& listing, const QByteArray& sourceFolder, const QByteArray& targetFolder);
    Outcome handleFile(const ListingEntry& entry, const QByteArray& sourceFolder, const QByteArray& targetFolder);
    bool passesOptions(const ListingEntry& entry, const QByteArray& targetPath);
    void logRunHeader();
    void appendLogLine(const QString& line);
    void logFailure(const QString& line);

    CopyHost& m_host;
    RunFlags& m_flags;
    const Clock& m_clock;
    const CopyOptions* m_options = nullptr;
    NamePattern m_pattern;
    QByteArray m_exclude;
    int m_failures = 0;
    // The current folder as the walk last set it; empty when not known.
    QByteArray m_currentFolder;
    // Device and inode of each folder on the path of the walk, so a folder
    // reached again (a bind mount of a parent) is not entered.
    std::vector<std::pair<quint64, quint64>> m_folderPath;
};
