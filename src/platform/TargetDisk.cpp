#include "platform/TargetDisk.h"

#include "platform/UniqueFd.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The file system magics of statfs(2) that matter here.
constexpr long FuseMagic = 0x65735546;
constexpr long MsdosMagic = 0x4d44;
constexpr long ExfatMagic = 0x2011BAB0;
constexpr long NtfsMagic = 0x5346544e;
constexpr long Ntfs3Magic = 0x7366746e;
constexpr long CifsMagic = 0xFF534D42;
constexpr long Smb2Magic = 0xFE534D42;

// The type of the file system of a mount or device, from a name as the
// system writes it: "vfat", "exfat", "ntfs", "fuse.fusefat", "fuseblk.ntfs-3g".
TargetDisk::Kind kindOfName(const QByteArray& name)
{
    const QByteArray type = name.toLower();
    if (type.contains("exfat"))
        return TargetDisk::Kind::Exfat;
    if (type.contains("ntfs"))
        return TargetDisk::Kind::Ntfs;
    if (type.contains("fat") || type.contains("msdos"))
        return TargetDisk::Kind::Fat;
    if (type.contains("cifs") || type.contains("smb"))
        return TargetDisk::Kind::WindowsShare;
    return TargetDisk::Kind::Other;
}

// The file system a boot sector names: its OEM name, or for FAT the type in
// its extended boot record.
QByteArray bootSectorType(const QByteArray& sector)
{
    if (sector.size() < 90)
        return {};
    if (sector.mid(3, 8) == "EXFAT   ")
        return "exfat";
    if (sector.mid(3, 8) == "NTFS    ")
        return "ntfs";
    if (sector.mid(82, 5) == "FAT32" || sector.mid(54, 5) == "FAT12" || sector.mid(54, 5) == "FAT16")
        return "vfat";
    return {};
}

struct Mount {
    QByteArray type;
    QByteArray source;
};

// The mount whose device is device, from /proc/self/mountinfo: "36 35 98:0 /
// /mnt rw - ext3 /dev/root rw", the type and source after the " - ".
Mount mountOf(dev_t device)
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wanted = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields.at(2) != wanted)
            continue;
        const qsizetype dash = fields.indexOf("-");
        if (dash < 0 || dash + 2 >= fields.size())
            continue;
        return {fields.at(dash + 1), fields.at(dash + 2)};
    }
    return {};
}

// What a block device holds: read from its first sector where the user may
// read the device, else from udev's record of it.
QByteArray deviceType(const QByteArray& devicePath, dev_t device)
{
    if (UniqueFd fd(::open(devicePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)); fd.valid()) {
        std::array<char, 512> sector{};
        const ssize_t got = ::pread(fd.get(), sector.data(), sector.size(), 0);
        if (got > 0)
            return bootSectorType(QByteArray(sector.data(), got));
    }
    QFile record(QStringLiteral("/run/udev/data/b%1:%2").arg(major(device)).arg(minor(device)));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : record.readAll().split('\n')) {
        if (line.startsWith("E:ID_FS_TYPE="))
            return line.mid(13);
    }
    return {};
}

bool isReservedName(QByteArrayView fileName)
{
    QByteArray base = fileName.toByteArray();
    if (const qsizetype dot = base.indexOf('.'); dot >= 0)
        base.truncate(dot);
    base = base.trimmed().toUpper();
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL")
        return true;
    return base.size() == 4 && (base.startsWith("COM") || base.startsWith("LPT")) && base.at(3) >= '1' &&
           base.at(3) <= '9';
}

} // namespace

TargetDisk::Kind TargetDisk::kindOf(long magic, const QByteArray& mountType, const QByteArray& bootSector)
{
    switch (magic) {
    case MsdosMagic:
        return Kind::Fat;
    case ExfatMagic:
        return Kind::Exfat;
    case NtfsMagic:
    case Ntfs3Magic:
        return Kind::Ntfs;
    case CifsMagic:
    case Smb2Magic:
        return Kind::WindowsShare;
    case FuseMagic:
        break;
    default:
        return Kind::Other;
    }
    // A FUSE driver names itself in the type ("fuse.fusefat") or, for a
    // block device, often not at all ("fuseblk"): then the device tells.
    if (const Kind named = kindOfName(mountType); named != Kind::Other)
        return named;
    return kindOfName(bootSectorType(bootSector));
}

TargetDisk TargetDisk::ofKind(Kind kind)
{
    TargetDisk disk;
    disk.kind = kind;
    switch (kind) {
    case Kind::Other:
        break;
    case Kind::Fat:
        disk.reservedNames = true;
        disk.maxFileSize = (qint64(4) << 30) - 1;
        [[fallthrough]];
    case Kind::Exfat:
    case Kind::WindowsShare:
        disk.foldsCase = true;
        disk.windowsNames = true;
        break;
    case Kind::Ntfs:
        // NTFS keeps names that differ in case apart, as Linux drivers mount
        // it; desktops mount it with Windows' rules for names (udisks'
        // windows_names, reserved names included), and Windows could not
        // open the other names.
        disk.windowsNames = true;
        disk.reservedNames = true;
        break;
    }
    return disk;
}

TargetDisk TargetDisk::of(const QByteArray& folder)
{
    QByteArray path = folder;
    struct statfs fs {};
    while (::statfs(path.isEmpty() ? "/" : path.constData(), &fs) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return {};
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0)
            return {};
        path.truncate(slash + 1);
    }
    if (fs.f_type != FuseMagic)
        return ofKind(kindOf(long(fs.f_type), {}, {}));
    struct stat st {};
    if (::stat(path.isEmpty() ? "/" : path.constData(), &st) != 0)
        return {};
    const Mount mount = mountOf(st.st_dev);
    Kind kind = kindOfName(mount.type);
    if (kind == Kind::Other && mount.type == "fuseblk")
        kind = kindOfName(deviceType(mount.source, st.st_dev));
    TargetDisk disk = ofKind(kind);
    disk.asciiNames = mount.type == "fuse.fusefat";
    return disk;
}

QString TargetDisk::name() const
{
    switch (kind) {
    case Kind::Fat:
        return QStringLiteral("FAT");
    case Kind::Exfat:
        return QStringLiteral("exFAT");
    case Kind::Ntfs:
        return QStringLiteral("NTFS");
    case Kind::WindowsShare:
        return QStringLiteral("the Windows share");
    case Kind::Other:
        break;
    }
    return QStringLiteral("the target's file system");
}

QString TargetDisk::nameRefusal(QByteArrayView fileName) const
{
    if (windowsNames) {
        bool refused = fileName.endsWith('.') || fileName.endsWith(' ');
        for (const char c : fileName)
            refused = refused || static_cast<unsigned char>(c) < 0x20 || QByteArrayView("\"*:<>?\\|").contains(c);
        if (refused)
            return QStringLiteral("%1 cannot store this name: no \" * : < > ? \\ | or control characters, and no dot "
                                  "or space at the end")
                .arg(name());
        if (!fileName.toByteArray().isValidUtf8())
            return QStringLiteral("%1 cannot store this name: it is not valid UTF-8 text").arg(name());
    }
    if (asciiNames && std::any_of(fileName.begin(), fileName.end(), [](char c) { return c & 0x80; }))
        return QStringLiteral("fusefat, the driver that mounts this %1 disk, stores no names with letters outside "
                              "ASCII (accents, emoji); the kernel's vfat driver does")
            .arg(name());
    if (reservedNames && isReservedName(fileName))
        return QStringLiteral("%1 cannot store this name: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 are "
                              "reserved, with any extension")
            .arg(name());
    return {};
}
