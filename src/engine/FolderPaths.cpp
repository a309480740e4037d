#include "FolderPaths.h"

#include "FileSystem.h"
#include "NativePath.h"

#include <filesystem>
#include <system_error>

void MakePath(const QByteArray& path)
{
    const QList<QByteArray> parts = path.split('/');
    QByteArray built = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        built += '/';
        built += parts.at(i);
        (void)FileSystem::makeFolder(built);
    }
}

bool FolderPresent(const QByteArray& path)
{
    if (path.count('/') == path.size())
        return false;
    return FileSystem::folderExists(path);
}

QByteArray absoluteFolderPath(const QString& path)
{
    const QByteArray native = toNativePath(path);
    if (native.isEmpty() || native.startsWith('/'))
        return native;
    const auto current = FileSystem::currentFolder();
    const QByteArray base = current.ok() ? current.value() : QByteArrayLiteral("/");
    return base.endsWith('/') ? base + native : base + '/' + native;
}

bool targetInsideSource(const QString& source, const QString& target)
{
    const auto resolved = [](const QString& path) {
        QByteArray native = absoluteFolderPath(path);
        if (native.isEmpty())
            native = "/";
        const std::filesystem::path given(native.toStdString());
        std::error_code error;
        std::filesystem::path result = std::filesystem::weakly_canonical(given, error);
        if (error)
            result = given.lexically_normal();
        QByteArray text = QByteArray::fromStdString(result.string());
        while (text.size() > 1 && text.endsWith('/'))
            text.chop(1);
        return text;
    };
    const QByteArray from = resolved(source);
    const QByteArray to = resolved(target);
    return to == from || from == "/" || to.startsWith(from + '/');
}
