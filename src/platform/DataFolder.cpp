#include "platform/DataFolder.h"

#include "platform/NativePath.h"
#include "platform/TemporaryFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace DataFolder {

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Grenholt/Tavlo");
}

QString choose(const QString& appFolder, const QString& userFolder)
{
    // The test file goes when it is closed, named or not.
    if (TemporaryFile().create(toNativePath(appFolder)).ok())
        return appFolder;
    // A folder that cannot be made shows at the first use of the log, as a missing folder does.
    QDir().mkpath(userFolder);
    return userFolder;
}

QString ofProgram()
{
    static const QString folder = choose(QCoreApplication::applicationDirPath(), userFolder());
    return folder;
}

} // namespace DataFolder
