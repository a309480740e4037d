#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <optional>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

// A real disk of the kinds people copy to, as Debian mounts them without a
// kernel driver: an image of its own on a loop device, mounted through its
// FUSE driver, and gone with the object. Needs root (the loop device), /dev/fuse
// and the drivers (scripts/prepare installs them); unavailable() says why not.
class FuseDisk {
public:
    enum class Kind { Exfat, Fat32, Ntfs };

    explicit FuseDisk(Kind kind, int sizeMiB = 64)
        : m_kind(kind)
    {
        if ((m_problem = missing()))
            return;
        // Other users may reach the mount, as they may reach /media.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        const QString image = m_dir.filePath(QStringLiteral("disk.img"));
        m_mountPoint = m_dir.filePath(QStringLiteral("mnt"));
        QDir().mkpath(m_mountPoint);
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(sizeMiB) << 20)) {
            m_problem = QStringLiteral("cannot make the image ") + image;
            return;
        }
        file.close();
        const QStringList format = kind == Kind::Exfat   ? QStringList{"mkfs.exfat", image}
                                   : kind == Kind::Fat32 ? QStringList{"mkfs.vfat", "-F", "32", image}
                                                         : QStringList{"mkfs.ntfs", "-F", "-Q", image};
        if ((m_problem = runTool(format)))
            return;
        QProcess attach;
        attach.start(QStringLiteral("losetup"), {"-f", "--show", image});
        if (!attach.waitForFinished(30000) || attach.exitCode() != 0) {
            m_problem = QStringLiteral("losetup: ") + QString::fromLocal8Bit(attach.readAllStandardError()).trimmed();
            return;
        }
        m_device = QString::fromLocal8Bit(attach.readAllStandardOutput()).trimmed();
        const QStringList mount = kind == Kind::Exfat   ? QStringList{"mount.exfat-fuse", m_device, m_mountPoint}
                                  : kind == Kind::Fat32 ? QStringList{"fusefat", "-o", "rw+", m_device, m_mountPoint}
                                                        : QStringList{"ntfs-3g", m_device, m_mountPoint};
        // FAT keeps local times, and fusefat turns them back in a zone of its own:
        // under the test's zone (Pacific/Kiritimati, UTC+14) it shifted every
        // time by 14 hours. The drivers run in UTC, as a machine's clock does.
        if ((m_problem = runTool(mount, /*utc*/ true)))
            return;
        // The drivers go to the background: the mount is there once its file system answers.
        const QDeadlineTimer deadline(60000);
        while (!mounted() && !deadline.hasExpired())
            QThread::msleep(50);
        if (!mounted())
            m_problem = QStringLiteral("the mount of ") + m_device + QStringLiteral(" did not appear");
    }

    ~FuseDisk()
    {
        if (mounted())
            runTool({"umount", m_mountPoint});
        for (int tries = 0; tries < 50 && mounted(); ++tries)
            QThread::msleep(100);
        if (!m_device.isEmpty())
            runTool({"losetup", "-d", m_device});
    }

    FuseDisk(const FuseDisk&) = delete;
    FuseDisk& operator=(const FuseDisk&) = delete;

    // Why the disk is not there, for the skip message; nothing when it is.
    const std::optional<QString>& unavailable() const { return m_problem; }
    // The mounted folder, without a trailing "/".
    QByteArray root() const { return QFile::encodeName(m_mountPoint); }

    static QString name(Kind kind)
    {
        return kind == Kind::Exfat   ? QStringLiteral("exFAT")
               : kind == Kind::Fat32 ? QStringLiteral("FAT32")
                                     : QStringLiteral("NTFS");
    }

private:
    std::optional<QString> missing() const
    {
        if (::geteuid() != 0)
            return QStringLiteral("a loop device needs root");
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return QStringLiteral("no /dev/fuse");
        const QStringList tools = m_kind == Kind::Exfat   ? QStringList{"mkfs.exfat", "mount.exfat-fuse"}
                                  : m_kind == Kind::Fat32 ? QStringList{"mkfs.vfat", "fusefat"}
                                                          : QStringList{"mkfs.ntfs", "ntfs-3g"};
        for (const QString& tool : tools + QStringList{"losetup"}) {
            if (findTool(tool).isEmpty())
                return tool + QStringLiteral(" is not installed");
        }
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        return std::nullopt;
    }

    static QString findTool(const QString& tool)
    {
        return QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    }

    static std::optional<QString> runTool(const QStringList& command, bool utc = false)
    {
        QProcess process;
        if (utc) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
            process.setProcessEnvironment(environment);
        }
        process.start(findTool(command.first()), command.mid(1));
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return command.first() + QStringLiteral(": ") +
                   QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return std::nullopt;
    }

    bool mounted() const
    {
        constexpr long FuseMagic = 0x65735546;
        struct statfs fs {};
        return !m_mountPoint.isEmpty() && ::statfs(QFile::encodeName(m_mountPoint).constData(), &fs) == 0 &&
               long(fs.f_type) == FuseMagic;
    }

    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_mountPoint;
    QString m_device;
    std::optional<QString> m_problem;
};
