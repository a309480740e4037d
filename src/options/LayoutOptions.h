#pragma once

#include <QString>

#include <cstddef>
#include <iterator>
#include <string_view>
#include <type_traits>

// The values of a layout: the options of a copy run and "Exit after copying".
struct LayoutValues {
    QString FromPath;
    QString ToPath;
    QString FileDate;
    QString FileExclude;
    QString FilePattern = QStringLiteral("*.*");
    bool SubDir = false;
    bool Recourse = false;
    bool AttributeDont = false;
    bool AttributeTurnOff = false;
    bool Date = false;
    bool Hidden = false;
    bool ReadOnly = false;
    bool CopyifExisting = false;
    bool OverCopy = false;
    bool SlashK = false;
    bool Exclude = false;
    bool ExitProg = false;
    // /V: each copy is read back and compared before it replaces the target.
    bool Verify = false;
    // /B: a symbolic link in the source is copied as a link, never followed.
    bool CopyLinks = false;
    // /N: a file whose target has its size and modification time is left as it is.
    bool OnlyChanged = false;
    // /J: each target file a run replaces is first moved into the target's history folder.
    bool KeepHistory = false;
    // /P: with /S or /E, what the target holds and the source no longer has is removed (into history with /J).
    bool RemoveGone = false;
    // With KeepHistory, the days a run's history folder is kept; 0 keeps them all.
    int HistoryDays = 30;
    // With RemoveGone, the most files a run may remove; 0 sets no number
    // (more than half of the target's files still stop it).
    int RemoveAtMost = 0;

    bool operator==(const LayoutValues&) const = default;
};

// Where a text value comes from when a layout does not hold it.
enum class TextDefault { Empty, AllFiles, HomeSource, HomeTarget, Yesterday };

// One of the values: a tick box (check), a text (text) or a number (number).
struct LayoutOption {
    // The value's name in the settings store.
    const char* storedName;
    bool LayoutValues::*check = nullptr;
    QString LayoutValues::*text = nullptr;
    // A tick box's state when the store holds none: 1 ticked, 0 clear; a number's value.
    int defaultState = 0;
    TextDefault textDefault = TextDefault::Empty;
    // The switch in the tick box's caption ("S" for /S), which copytree takes
    // as its flag; empty for the values that have none.
    const char* switchLetter = "";
    const char* caption = "";
    int LayoutValues::*number = nullptr;
};

namespace LayoutOptionRows {
constexpr LayoutOption tick(const char* name, bool LayoutValues::*member, int defaultState, const char* letter,
                            const char* caption)
{
    return {name, member, nullptr, defaultState, TextDefault::Empty, letter, caption};
}
constexpr LayoutOption text(const char* name, QString LayoutValues::*member, TextDefault textDefault)
{
    return {name, nullptr, member, 0, textDefault};
}
// A count of at least 0.
constexpr LayoutOption number(const char* name, int LayoutValues::*member, int defaultValue)
{
    return {name, nullptr, nullptr, defaultValue, TextDefault::Empty, "", "", member};
}
} // namespace LayoutOptionRows

// In the stored order: the ticks first, so that showing a layout ticks Date
// (which fills the date box with yesterday) before the layout's date is shown.
// Adding an option is a row here and its rule in the engine.
inline constexpr LayoutOption LayoutOptions[] = {
    LayoutOptionRows::tick("SubDir", &LayoutValues::SubDir, 1, "S", "Copies subdirectories) /S"),
    LayoutOptionRows::tick("Recourse", &LayoutValues::Recourse, 1, "E", "Include Subdirs even if empty /E"),
    LayoutOptionRows::tick("AttributeDont", &LayoutValues::AttributeDont, 0, "A",
                           "Only files with Attribute bit set, don't change /A"),
    LayoutOptionRows::tick("AttributeTurnOff", &LayoutValues::AttributeTurnOff, 0, "M",
                           "Only files with Attribute bit set, turn off attribute bit /M"),
    LayoutOptionRows::tick("Date", &LayoutValues::Date, 0, "D", "Only files changed on or after date: /D:m-d-y"),
    LayoutOptionRows::tick("Hidden", &LayoutValues::Hidden, 0, "H", "Copies hidden and system files also.  /H"),
    LayoutOptionRows::tick("ReadOnly", &LayoutValues::ReadOnly, 0, "R", "Overwrites read-only files  /R"),
    LayoutOptionRows::tick("CopyifExisting", &LayoutValues::CopyifExisting, 0, "U",
                           "Copies only files which already exist in destination /U"),
    LayoutOptionRows::tick("OverCopy", &LayoutValues::OverCopy, 1, "Y", "Doesn't prompt before overcopying /Y"),
    LayoutOptionRows::tick("SlashK", &LayoutValues::SlashK, 0, "K",
                           "Copies file attributes (doesn't reset ReadOnly) /K"),
    LayoutOptionRows::tick("Exclude", &LayoutValues::Exclude, 0, "EXCLUDE", "Excludes named files /EXCLUDE:File"),
    LayoutOptionRows::tick("ExitProg", &LayoutValues::ExitProg, 0, "", "Exit after copying"),
    LayoutOptionRows::tick("Verify", &LayoutValues::Verify, 0, "V", "Verify copies /V"),
    LayoutOptionRows::tick("CopyLinks", &LayoutValues::CopyLinks, 0, "B", "Copies symbolic links as links /B"),
    LayoutOptionRows::tick("OnlyChanged", &LayoutValues::OnlyChanged, 0, "N", "Copies only new and changed files /N"),
    LayoutOptionRows::tick("KeepHistory", &LayoutValues::KeepHistory, 0, "J", "Keep replaced files in history /J"),
    LayoutOptionRows::tick("RemoveGone", &LayoutValues::RemoveGone, 0, "P",
                           "Remove from the target what is gone from the source /P"),
    LayoutOptionRows::number("HistoryDays", &LayoutValues::HistoryDays, 30),
    LayoutOptionRows::number("RemoveAtMost", &LayoutValues::RemoveAtMost, 0),
    LayoutOptionRows::text("FromPath", &LayoutValues::FromPath, TextDefault::HomeSource),
    LayoutOptionRows::text("ToPath", &LayoutValues::ToPath, TextDefault::HomeTarget),
    LayoutOptionRows::text("FileDate", &LayoutValues::FileDate, TextDefault::Yesterday),
    LayoutOptionRows::text("FileExclude", &LayoutValues::FileExclude, TextDefault::Empty),
    LayoutOptionRows::text("FilePattern", &LayoutValues::FilePattern, TextDefault::AllFiles),
};

// Reached only by a name LayoutRow does not find: not being constexpr, it fails the build there.
inline void notALayoutOptionOfThisKind() {}

// The row in LayoutOptions of the value stored under a name, found when the
// program is built, so that a misspelt name, or a name of another kind of
// value (a text where a tick is wanted), fails the build instead of a run.
template <typename Value> struct LayoutRow {
    consteval LayoutRow(const char* storedName)
        : index(find(storedName))
    {}

    std::size_t index;

private:
    static consteval std::size_t find(std::string_view storedName)
    {
        for (std::size_t row = 0; row < std::size(LayoutOptions); ++row) {
            if (storedName == LayoutOptions[row].storedName && holds(LayoutOptions[row]))
                return row;
        }
        notALayoutOptionOfThisKind();
        return 0;
    }

    static constexpr bool holds(const LayoutOption& option)
    {
        if constexpr (std::is_same_v<Value, bool>)
            return option.check != nullptr;
        else if constexpr (std::is_same_v<Value, QString>)
            return option.text != nullptr;
        else
            return option.number != nullptr;
    }
};
using TickRow = LayoutRow<bool>;
using TextRow = LayoutRow<QString>;
using NumberRow = LayoutRow<int>;

// LayoutRow and the store find a value by its name.
static_assert(
    [] {
        for (std::size_t row = 0; row < std::size(LayoutOptions); ++row) {
            for (std::size_t other = row + 1; other < std::size(LayoutOptions); ++other) {
                if (std::string_view(LayoutOptions[row].storedName) == LayoutOptions[other].storedName)
                    return false;
            }
        }
        return true;
    }(),
    "a stored name stands in one row only");
