// A second program writing the settings store while a test writes it too.
// Arguments: database path, value name prefix, number of writes.
// Prints "ready" after its first write; exits with the number of failed writes.
#include "settings/Registry.h"
#include "settings/SettingsKeys.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 100;
    Registry registry(args.at(1));
    const QString prefix = args.at(2);
    const int count = args.at(3).toInt();
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const QString key = SettingsRoot + QStringLiteral("Shared\\K") + QString::number(i % 20);
        failed += registry.SetDwordValue(key, prefix + QString::number(i), i) != RegistryStatus::Success;
        if (i == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
    return failed;
}
