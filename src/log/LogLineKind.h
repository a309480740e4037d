#pragma once

#include <QString>

#include <optional>

// The kinds of the copy log's lines, each known by the text it begins with,
// and whether it tells of a failure: the one table that the lines are made
// from and read back by (the log's colours, a run's first failure, the
// failures a run counts). A copied file's line has no kind: it begins with
// its source's path, and no prefix here begins with "/".
namespace LogLine {

enum class Kind {
    RunHeader,
    RunCancelled,
    RunDone,
    CheckHeader,
    CheckCancelled,
    CheckDone,
    CopyFailed,
    FolderSkipped,
    FolderNotFinished,
    CheckFailed,
    NothingRemoved,
    NotRemoved,
    LinkSkipped,
    NotCopied,
    Removed,
    KeptInHistory,
    HistoryPruned,
    LeftoverRemoved,
    CopiedAgain,
    NotKept,
    HashesKept,
    CheckedAlone,
};

struct KindRow {
    Kind kind;
    const char* prefix;
    bool failure;
};

// In the order of Kind.
inline constexpr KindRow Kinds[] = {
    {Kind::RunHeader, "Copying started: ", false},
    {Kind::RunCancelled, "Copying Canceled: ", false},
    {Kind::RunDone, "Copying DONE: ", false},
    {Kind::CheckHeader, "Checking started: ", false},
    {Kind::CheckCancelled, "Checking Canceled: ", false},
    {Kind::CheckDone, "Checking DONE: ", false},
    {Kind::CopyFailed, "Copy failed: ", true},
    {Kind::FolderSkipped, "Folder skipped: ", true},
    {Kind::FolderNotFinished, "Folder not finished: ", true},
    {Kind::CheckFailed, "Check failed: ", true},
    // "Nothing removed: why" and "Nothing removed under FOLDER: why".
    {Kind::NothingRemoved, "Nothing removed", true},
    {Kind::NotRemoved, "Not removed: ", true},
    {Kind::LinkSkipped, "Link skipped: ", false},
    {Kind::NotCopied, "Not copied: ", false},
    {Kind::Removed, "Removed: ", false},
    {Kind::KeptInHistory, "Kept in history: ", false},
    {Kind::HistoryPruned, "History pruned: ", false},
    {Kind::LeftoverRemoved, "Leftover removed: ", false},
    {Kind::CopiedAgain, "Copied again: ", false},
    {Kind::NotKept, "Not kept: ", false},
    {Kind::HashesKept, "Hashes kept in ", false},
    {Kind::CheckedAlone, "Checked by tavlo --check alone: ", false},
};

constexpr const KindRow& rowOf(Kind kind)
{
    return Kinds[static_cast<int>(kind)];
}

// The kind's prefix followed by text.
QString line(Kind kind, const QString& text);
// The kind a line begins with; none for a copied file's line and the empty line.
std::optional<Kind> kindOf(const QString& line);

} // namespace LogLine
