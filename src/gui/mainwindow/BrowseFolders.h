#pragma once

#include <QString>

#include <optional>
#include <variant>

class Desktop;

// A folder named by a special-folder id (a number that stands for a
// well-known folder: 0 desktop, 5 documents, ...) or by a path.
using FolderRef = std::variant<qint32, QString>;

inline const QString BrowseTitle = QStringLiteral("Select an Folder");

// The folder of a special-folder id, or nothing for an id without one here.
std::optional<QString> SpecialFolderPath(qint32 id);

// The folder the picker opens at, or empty for no preselection. A missing
// start folder means the root; a text that reads as a number is an id; an
// empty text means none; a path loses one trailing "/" (a lone "/" stays).
QString BrowseStartFolder(const std::optional<FolderRef>& startFolder, const std::optional<FolderRef>& rootFolder);

// Runs the modal folder picker (folders only) and returns the chosen folder as
// the picker gives it, or an empty text when it was cancelled. The root only
// names the folder to open at when no start folder is given: the picker
// itself always shows the whole tree.
QString BrowseForFolder(Desktop& desktop, const QString& title, const std::optional<FolderRef>& startFolder = {},
                        const std::optional<FolderRef>& rootFolder = {});
