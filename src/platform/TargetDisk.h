#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// What the file system of a target folder can hold, found before a run
// copies there, so that a name or a file it cannot store is told for what it
// is instead of failing with a bare error. USB sticks and external disks are
// mostly FAT or exFAT, whether the kernel or a FUSE driver mounts them.
struct TargetDisk {
    enum class Kind { Other, Fat, Exfat, Ntfs, WindowsShare };

    Kind kind = Kind::Other;
    // Names equal but for letter case are one file there.
    bool foldsCase = false;
    // Windows' rules: no " * : < > ? \ | or control characters, no dot or
    // space at a name's end, and names that are valid text.
    bool windowsNames = false;
    // CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9, with any extension (FAT, NTFS).
    bool reservedNames = false;
    // Names of ASCII letters alone: fusefat refuses any other byte ("Operation not permitted").
    bool asciiNames = false;
    // The largest file it holds; 0 when no limit matters.
    qint64 maxFileSize = 0;

    // The disk of folder, or of the nearest folder above it that exists (a
    // target folder the run has still to make).
    static TargetDisk of(const QByteArray& folder);
    // The rules of a kind of file system.
    static TargetDisk ofKind(Kind kind);
    // The kind from what the system tells of a mount: the file system magic
    // (statfs), the type in /proc/self/mountinfo ("vfat", "fuseblk",
    // "fuse.fusefat") and, for a FUSE driver of a block device, the first
    // sector of that device (empty when it cannot be read).
    static Kind kindOf(long magic, const QByteArray& mountType, const QByteArray& bootSector);

    // "FAT", "exFAT", "NTFS", "the Windows share", for messages.
    QString name() const;
    // Why a file or folder of that name cannot be stored there; empty when it can.
    QString nameRefusal(QByteArrayView fileName) const;
};
