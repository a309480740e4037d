#pragma once

#include "engine/CopyOptions.h"
#include "platform/FileAttributes.h"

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
        // The entry's own tests passed; the target is to be looked at.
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
    };

    // The entries of a folder that a run and its preview hand to decide():
    // hidden and system files too, which the rules themselves test.
    static constexpr int ListedAttributes = ReadOnlyAttribute | HiddenAttribute | SystemAttribute;

    explicit FileRules(const CopyOptions& options);

    // target: nothing while the target has not been looked at. answer: the
    // answer to the overwrite question, once asked.
    Verdict decide(const ListingEntry& entry, const QByteArray& targetPath, const Target* target = nullptr,
                   std::optional<bool> answer = std::nullopt) const;

private:
    bool m_archivedOnly;
    bool m_hidden;
    std::optional<QDate> m_fromDay;
    std::optional<QByteArray> m_exclude;
    bool m_existingOnly;
    bool m_overwrite;
    bool m_replaceReadOnly;
};
