#pragma once

#include "engine/CopyOptions.h"
#include "platform/FileAttributes.h"
#include "platform/TargetDisk.h"

#include <QByteArray>
#include <QDate>

#include <optional>

struct ListingEntry;

// Which files a run copies: the options' tests in their order, as one pure
// function of the source entry, what is known of its target and the answer
// to the overwrite question. It touches no disk: the walk looks at the target
// only when the entry's own tests have passed, and asks only when told to.
class FileRules {
public:
    enum class Decision {
        Copy,
        Skip,
        // The entry's own tests passed; the target is to be looked at. With
        // a reason (/P): the archive or date test failed, and the file is
        // copied only when the target lacks it (see Mirror::holds).
        LookAtTarget,
        // The target exists and the overwrite question is to be asked.
        Ask,
    };
    enum class Reason {
        None,
        NotArchived,
        HiddenOrSystem,
        BeforeDate,
        Excluded,
        NoTarget,
        AnsweredNo,
        TargetUnreadable,
        ReadOnlyTarget,
        // /N: the target has the file's size and modification time.
        Unchanged,
    };
    struct Verdict {
        Decision decision = Decision::Skip;
        Reason reason = Reason::None;
        bool operator==(const Verdict&) const = default;
    };
    // What the walk found at the target.
    struct Target {
        bool exists = false;
        // Its attributes; none when they could not be read.
        std::optional<int> attributes;
        // Its size and modification time (nanoseconds since the epoch), when exists.
        qint64 size = 0;
        qint64 modifiedNs = 0;
    };

    // The entries of a folder that a run and its preview hand to decide():
    // hidden and system files too, which the rules themselves test.
    static constexpr int ListedAttributes = ReadOnlyAttribute | HiddenAttribute | SystemAttribute;

    // What a run does with a listed entry: a file, or a link to one without
    // /B, is decided as a file; with /B any link is decided as the link itself
    // (ListingEntry::linkItself()); without /B a dangling link is told where a
    // file of its name would be looked at, so it is never dropped without a
    // word. Anything else is left: folders and links to them are the walk's.
    enum class Handling { AsFile, AsLink, TellDangling, Leave };

    // disk: the kind of the target's disk, whose time precision /N allows for.
    explicit FileRules(const CopyOptions& options, TargetDisk::Kind disk = TargetDisk::Kind::Other);

    // /N: the target holds the file as it is now (the same size, and the
    // same modification time to what the target's disk keeps of it).
    bool unchanged(const ListingEntry& entry, const Target& target) const;
    bool onlyChanged() const { return m_onlyChanged; }
    // How far apart two times may be on a disk of that kind and still be the
    // same time, in nanoseconds: what the disk's drivers really keep.
    static qint64 timePrecisionNs(TargetDisk::Kind disk);

    // targetFolder ends with "/".
    Handling handlingOf(const ListingEntry& entry, const QByteArray& targetFolder) const;

    // target: nothing while the target has not been looked at. answer: the
    // answer to the overwrite question, once asked.
    Verdict decide(const ListingEntry& entry, const QByteArray& targetPath, const Target* target = nullptr,
                   std::optional<bool> answer = std::nullopt) const;
    // A verdict before the target is looked at lets the file through: the
    // file is of the whole a run's progress counts (RunCounts).
    static bool passesSource(const Verdict& verdict)
    {
        return verdict.decision == Decision::Copy ||
               (verdict.decision == Decision::LookAtTarget && verdict.reason == Reason::None);
    }

private:
    bool m_archivedOnly;
    bool m_hidden;
    std::optional<QDate> m_fromDay;
    std::optional<QByteArray> m_exclude;
    bool m_existingOnly;
    bool m_overwrite;
    bool m_replaceReadOnly;
    bool m_copyLinks;
    bool m_onlyChanged;
    // /P promises that the target holds what the source holds.
    bool m_mirror;
    qint64 m_timePrecisionNs;
    // FAT holds local time: a daylight-saving change moves every file by an hour.
    bool m_localTime;
};
