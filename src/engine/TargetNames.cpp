/*
 * Finds the first reason why a target disk cannot hold an entry under its own name, or returns an
 * empty string, with folders passed through the same tests as files.
 */
#include "engine/TargetNames.h"

#include "log/LogPathText.h"

QString TargetNames::refusal(const QByteArray& sourceFolder, const QByteArray& name, const QByteArray& caseTwinOf,
                             qint64 size) const
{
    if (m_disk.kind == TargetDisk::Kind::Other)
        return {};
    if (m_disk.foldsCase && !caseTwinOf.isEmpty())
        return QStringLiteral("%1 does not tell apart names that differ only in letter case, and %2 comes first")
            .arg(m_disk.name(), LogLine::pathText(sourceFolder + caseTwinOf));
    if (QString why = m_disk.nameRefusal(name); !why.isEmpty())
        return why;
    if (m_disk.maxFileSize > 0 && size > m_disk.maxFileSize)
        return QStringLiteral("a %1 disk holds no file of 4 GiB or more").arg(m_disk.name());
    return {};
}

QString TargetNames::refusal(const TreeWalk::Folder& folder) const
{
    if (!folder.parent || m_disk.kind == TargetDisk::Kind::Other)
        return {};
    // For "/a/b/" the call gets "/a/" and "b"; size keeps its default of 0, so the file size limit
    // never refuses a folder.
    QByteArray path = folder.source;
    path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    return refusal(path.left(slash + 1), path.mid(slash + 1), folder.caseTwinOf);
}
