#include "platform/MountPoints.h"

#include <QDir>
#include <QFile>

#include <atomic>

namespace {

std::atomic<const MountPoints::Tables*> testTables = nullptr;

// The tables' fields write a space as "\040" (and a tab, a line break and "\" so).
QByteArray unescaped(const QByteArray& field)
{
    QByteArray text;
    text.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                text += char(code);
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

QByteArray withoutSlash(QByteArray folder)
{
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

QList<QByteArray> linesOf(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\n');
}

} // namespace

MountPoints MountPoints::read(const Tables& tables)
{
    MountPoints points;
    for (const QByteArray& line : linesOf(tables.fstab)) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields[0].startsWith('#') || !fields[1].startsWith('/'))
            continue; // swap ("none"), comments, blank lines
        points.m_declared.insert(withoutSlash(unescaped(fields[1])));
    }
    for (const QByteArray& folder : tables.unitFolders) {
        const QStringList units = QDir(QFile::decodeName(folder)).entryList({QStringLiteral("*.mount")}, QDir::Files);
        for (const QString& unit : units) {
            for (const QByteArray& line : linesOf(folder + '/' + QFile::encodeName(unit))) {
                const QByteArray setting = line.trimmed();
                if (setting.startsWith("Where=") && setting.size() > 7 && setting[6] == '/')
                    points.m_declared.insert(withoutSlash(setting.mid(6)));
            }
        }
    }
    // The root is always mounted; a declaration of it says nothing.
    points.m_declared.erase("/");
    for (const QByteArray& line : linesOf(tables.mountInfo)) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4)
            points.m_mounted.insert(withoutSlash(unescaped(fields[4])));
    }
    return points;
}

bool MountPoints::unmounted(QByteArray folder) const
{
    folder = withoutSlash(folder);
    return m_declared.contains(folder) && !m_mounted.contains(folder);
}

MountPoints::Tables MountPoints::currentTables()
{
    const Tables* tables = testTables.load();
    return tables ? *tables : Tables();
}

MountPoints::ScopedTables::ScopedTables(Tables tables)
    : m_tables(std::move(tables))
    , m_previous(testTables.exchange(&m_tables))
{}

MountPoints::ScopedTables::~ScopedTables()
{
    testTables.store(m_previous);
}

QString MountPoints::notMountedText()
{
    return QStringLiteral("it is the mount point of a disk that is not mounted");
}
