#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class Registry;

// How a layout's last run ended, kept in the layout's key (the value
// "LastRun"), so that the window and `tavlo --list --long` can tell whether
// last night's run worked.
struct LastResult {
    enum class End { Done, Cancelled, Failed };

    QDateTime ended;
    End end = End::Done;
    quint64 failures = 0;
    quint64 filesCopied = 0;
    quint64 bytesCopied = 0;
    // /P: the files removed from the target, or moved into its history.
    quint64 filesRemoved = 0;

    static inline const QString ValueName = QStringLiteral("LastRun");

    // Kept only for a layout whose values are stored: a run of a name never
    // saved must not make its key, which would make it a layout `--run` runs.
    static void store(Registry& registry, const QString& layoutName, const LastResult& result);
    // Nothing when the layout has never run, or its value cannot be read.
    static std::optional<LastResult> read(Registry& registry, const QString& layoutName);

    // The stored text: "2026-12-16T22:00:00Z done 0 3 12345 4" (UTC, the
    // outcome, failures, files and bytes copied, files removed); a text
    // without the last field, as earlier versions kept it, removed none.
    QString stored() const;
    static std::optional<LastResult> fromStored(const QString& text);

    // "done", "cancelled" or "failed".
    QString endWord() const;
    // "16 Dec 2026 22:00 — done, 3 files copied, 4 removed" ("failed (2
    // failures), ...") in local time, the same words in every locale.
    QString text() const;
    // The fields of `--list --long` after the name, tab-separated: the local
    // time in ISO 8601 with its offset, the outcome, failures, files, bytes,
    // files removed.
    QString columns() const;
};
