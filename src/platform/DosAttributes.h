#pragma once

#include <QByteArray>

#include <optional>

// The DOS attributes that Samba and the kernel's SMB server keep in the
// extended attribute user.DOSATTRIB, so a Windows client of a share sees
// the same bits as this program.
struct DosAttributes {
    quint32 attributes = 0;
    // Windows file time of the file's creation, when known.
    std::optional<quint64> createTime;

    // Reads a stored blob by its layout (Samba may leave the text part empty).
    static std::optional<DosAttributes> decode(const QByteArray& blob);
    // Writes the layout of version 5: text "0x" + hex, version, level, flags, word, create time.
    QByteArray encode() const;
};

inline constexpr char DosAttribName[] = "user.DOSATTRIB";
