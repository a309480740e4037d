#include "settings/LastResult.h"

#include "settings/Layouts.h"
#include "settings/Registry.h"
#include "settings/SettingsKeys.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

// In the order of End: endWord() indexes it and fromStored() turns a position back into an End. A
// word with a space in it would break the split into fields.
const QString Words[] = {QStringLiteral("done"), QStringLiteral("cancelled"), QStringLiteral("failed")};

} // namespace

void LastResult::store(Registry& registry, const QString& layoutName, const LastResult& result)
{
    // The empty name is tested apart because canNameLayout() does not refuse it, and it would
    // address the settings root.
    if (layoutName.isEmpty() || !Layouts::canNameLayout(layoutName) || !registry.keyExists(SettingsRoot + layoutName))
        return;
    // A result that cannot be kept loses nothing of the run.
    (void)registry.SetStringValue(SettingsRoot + layoutName, ValueName, result.stored());
}

std::optional<LastResult> LastResult::read(Registry& registry, const QString& layoutName)
{
    if (layoutName.isEmpty() || !Layouts::canNameLayout(layoutName))
        return std::nullopt;
    // A missing value reads as empty text, which splits into one field instead of five and so
    // gives nothing.
    return fromStored(registry.GetValue(SettingsRoot + layoutName, ValueName, QString()).toText());
}

QString LastResult::stored() const
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(ended.toUTC().toString(Qt::ISODate), endWord())
        .arg(failures)
        .arg(filesCopied)
        .arg(bytesCopied)
        .arg(filesRemoved);
}

std::optional<LastResult> LastResult::fromStored(const QString& text)
{
    const QStringList fields = text.split(u' ');
    if (fields.size() != 5 && fields.size() != 6)
        return std::nullopt;
    LastResult result;
    result.ended = QDateTime::fromString(fields[0], Qt::ISODate);
    const auto word = std::find(std::begin(Words), std::end(Words), fields[1]);
    bool numbers[4] = {false, false, false, true};
    result.failures = fields[2].toULongLong(&numbers[0]);
    result.filesCopied = fields[3].toULongLong(&numbers[1]);
    result.bytesCopied = fields[4].toULongLong(&numbers[2]);
    if (fields.size() == 6)
        result.filesRemoved = fields[5].toULongLong(&numbers[3]);
    if (!result.ended.isValid() || word == std::end(Words) ||
        !std::all_of(std::begin(numbers), std::end(numbers), [](bool n) { return n; }))
        return std::nullopt;
    result.end = End(word - std::begin(Words));
    return result;
}

QString LastResult::endWord() const
{
    return Words[int(end)];
}

QString LastResult::text() const
{
    const QString when = QLocale::c().toString(ended.toLocalTime(), QStringLiteral("d MMM yyyy HH:mm"));
    QString how = endWord();
    if (failures > 0)
        how += failures == 1 ? QStringLiteral(" (1 failure)") : QStringLiteral(" (%1 failures)").arg(failures);
    const QString files =
        filesCopied == 1 ? QStringLiteral("1 file copied") : QStringLiteral("%1 files copied").arg(filesCopied);
    const QString removed = filesRemoved > 0 ? QStringLiteral(", %1 removed").arg(filesRemoved) : QString();
    return QStringLiteral("%1 \u2014 %2, %3%4").arg(when, how, files, removed);
}

QString LastResult::columns() const
{
    return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
        .arg(ended.toLocalTime().toOffsetFromUtc(ended.toLocalTime().offsetFromUtc()).toString(Qt::ISODate), endWord())
        .arg(failures)
        .arg(filesCopied)
        .arg(bytesCopied)
        .arg(filesRemoved);
}
