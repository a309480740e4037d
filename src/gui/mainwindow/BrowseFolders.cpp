/*
 * Works out where the folder picker opens and runs it. A FolderRef is first tried as a
 * special-folder id and otherwise taken as a path, then loses one trailing slash. An empty
 * optional means "no such folder" inside the helpers, and becomes an empty text only in the two
 * Browse functions.
 */
#include "gui/mainwindow/BrowseFolders.h"

#include "platform/Desktop.h"

#include <QStandardPaths>

namespace {

std::optional<QString> standardFolder(QStandardPaths::StandardLocation location)
{
    const QString path = QStandardPaths::writableLocation(location);
    // Qt gives an empty path when it cannot determine the location.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

// A text that reads as a number names a special folder, as a number does.
std::optional<qint32> asId(const FolderRef& folder)
{
    if (const auto* id = std::get_if<qint32>(&folder))
        return *id;
    bool isNumber = false;
    // The whole trimmed text must be a number: " 39 " gives 39, while "/data/39", an empty text or
    // a number too large for an int stays a path.
    const qint32 id = std::get<QString>(folder).trimmed().toInt(&isNumber);
    if (isNumber)
        return id;
    return std::nullopt;
}

std::optional<QString> folderOf(const FolderRef& folder)
{
    // An id without a folder ends here with nothing: "99" is not tried as a path. Past this line
    // the ref surely holds a QString, since asId answers for every qint32, so std::get cannot
    // throw.
    if (const auto id = asId(folder))
        return SpecialFolderPath(*id);
    return std::get<QString>(folder);
}

QString withoutTrailingSlash(QString path)
{
    // "/music/" becomes "/music", and "/music//" keeps one slash. The size test keeps the root
    // from becoming empty.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

std::optional<QString> SpecialFolderPath(qint32 id)
{
    switch (id) {
    case 0:  // the desktop
    case 16: // the desktop folder
        return standardFolder(QStandardPaths::DesktopLocation);
    case 5: // documents
        return standardFolder(QStandardPaths::DocumentsLocation);
    case 13: // music
        return standardFolder(QStandardPaths::MusicLocation);
    case 14: // videos
        return standardFolder(QStandardPaths::MoviesLocation);
    case 17: // the computer: every drive, which is the file system's root here
        return QStringLiteral("/");
    case 39: // pictures
        return standardFolder(QStandardPaths::PicturesLocation);
    case 40: // the user's profile
        return standardFolder(QStandardPaths::HomeLocation);
    default:
        return std::nullopt;
    }
}

QString BrowseStartFolder(const std::optional<FolderRef>& startFolder, const std::optional<FolderRef>& rootFolder)
{
    if (!startFolder) {
        // Without a root either, id 0 is used, so the picker opens at the desktop.
        const auto root = folderOf(rootFolder.value_or(FolderRef(0)));
        return withoutTrailingSlash(root.value_or(QString()));
    }
    if (const auto* text = std::get_if<QString>(&*startFolder); text && text->isEmpty())
        return {};
    return withoutTrailingSlash(folderOf(*startFolder).value_or(QString()));
}

QString BrowseForFolder(Desktop& desktop, const QString& title, const std::optional<FolderRef>& startFolder,
                        const std::optional<FolderRef>& rootFolder)
{
    return desktop.pickFolder(title, BrowseStartFolder(startFolder, rootFolder)).value_or(QString());
}
