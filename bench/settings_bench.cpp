// Times a layout save (a write of each value of LayoutOptions) and a layout
// load (a read of each) on the settings store. A save is timed twice: in one
// transaction, as SaveLayout makes it, and as a call of its own for each
// value, to show what the transaction saves. Usage: settings_bench [rounds]
// [database path]; without a path the store lives in a temporary folder.
#include "options/LayoutOptions.h"
#include "settings/Registry.h"
#include "settings/SettingsKeys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    double median = 0;
    double worst = 0;
};

Figures figuresOf(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 50;
    QTemporaryDir dir;
    const QString path = args.size() > 2 ? args.at(2) : dir.path() + QStringLiteral("/registry.db");

    Registry registry(path);
    const QString key = SettingsRoot + QStringLiteral("Bench layout");
    std::vector<double> saves;
    std::vector<double> singleSaves;
    std::vector<double> loads;
    double firstSave = 0;
    int failures = 0;
    // Each save changes every value, so that neither finds its work done.
    const auto save = [&](int round, const char* way) {
        for (const LayoutOption& option : LayoutOptions) {
            const QString name = QString::fromLatin1(option.storedName);
            if (!option.text) {
                failures += registry.SetDwordValue(key, name, round & 1) != RegistryStatus::Success;
                continue;
            }
            const QString text = QStringLiteral("/home/ann/TestSource/%1/%2").arg(round).arg(way);
            failures += registry.SetStringValue(key, name, text) != RegistryStatus::Success;
        }
    };
    for (int round = 0; round <= rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        save(round, "single");
        const double singleSave = milliseconds(timer);

        timer.restart();
        {
            Registry::Transaction transaction(registry);
            save(round, "transaction");
            failures += transaction.commit() != RegistryStatus::Success;
        }
        const double saveTime = milliseconds(timer);

        timer.restart();
        for (const LayoutOption& option : LayoutOptions) {
            const SettingValue value = registry.GetValue(key, QString::fromLatin1(option.storedName), -1);
            failures += option.text ? value.isNumber() : value != SettingValue(round & 1);
        }
        const double load = milliseconds(timer);

        // The first save also makes the store and its keys.
        if (round == 0) {
            firstSave = singleSave;
            continue;
        }
        saves.push_back(saveTime);
        singleSaves.push_back(singleSave);
        loads.push_back(load);
    }

    const Figures saved = figuresOf(saves);
    const Figures single = figuresOf(singleSaves);
    const Figures load = figuresOf(loads);
    std::printf("store: %s\n", qPrintable(path));
    std::printf("first save (makes the store): %.2f ms\n", firstSave);
    const int values = int(std::size(LayoutOptions));
    std::printf("%d writes, one transaction: median %.2f ms, worst %.2f ms over %d rounds\n", values, saved.median,
                saved.worst, rounds);
    std::printf("%d writes, one call each:   median %.2f ms, worst %.2f ms\n", values, single.median, single.worst);
    std::printf("%d reads:  median %.2f ms, worst %.2f ms\n", values, load.median, load.worst);
    std::printf("%d writes + %d reads: median %.2f ms\n", values, values, saved.median + load.median);
    if (failures != 0)
        std::printf("%d calls failed\n", failures);
    return failures == 0 ? 0 : 1;
}
