// Layouts without a window: every one of the values goes to its own name in
// the settings store and comes back to its own field.
#include "log/LogStore.h"
#include "settings/LayoutView.h"
#include "settings/Layouts.h"
#include "settings/Registry.h"
#include "settings/SettingsKeys.h"
#include "support/ContextFixture.h"

#include <QCoreApplication>
#include <QTest>

namespace {

// A list with one selected layout, and the values it shows.
class ValuesView final : public LayoutView {
public:
    // Both ends of the trip: SaveLayout takes its values from here and LoadLayout puts them back
    // here, so a test must clear it in between.
    LayoutValues values;
    QStringList names{QStringLiteral("one")};
    // Row 0 is the layout "one", which is why the tests look under that key; -1 means no
    // selection.
    int selected = 0;

    LayoutValues layoutValues() const override { return values; }
    void showLayoutValues(const LayoutValues& shown) override { values = shown; }
    // Differs from the FileDate the tests save, so a default cannot pass for a loaded value.
    QString defaultFileDate() const override { return QStringLiteral("12/13/2005"); }
    QStringList layoutNames() const override { return names; }
    int selectedLayoutRow() const override { return selected; }
    void setLayoutNames(const QStringList& newNames) override { names = newNames; }
    void appendLayoutName(const QString& name) override { names.append(name); }
    void removeLayoutRow(int row) override { names.removeAt(row); }
    void selectLayoutRow(int row) override { selected = row; }
    void clearLayoutSelection() override { selected = -1; }
    void setLayoutChoiceAllowed(bool) override {}
    QString newLayoutName() const override { return QString(); }
    void setNewLayoutName(const QString&) override {}
    void setUpdateAllowed(bool) override {}
};

struct StoreFixture : ContextFixture {
    ValuesView view;
    // Declared after view because it is built from it; members are made in this order and
    // destroyed in reverse.
    Layouts layouts{view, registry, desktop, dataFolder};
};

// Ties a value's name in the store to its field. The pointer to member lets one loop set and read
// every field in the table.
struct Tick {
    const char* name;
    bool LayoutValues::*value;
};

struct Text {
    const char* name;
    QString LayoutValues::*value;
    // The text put in the field before saving and expected again in the store and after loading.
    QString saved;
};

// The tests see only what is listed here, so a new tick in LayoutValues needs a row of its own.
// The rows also serve as identities: the test compares their addresses.
const Tick Ticks[] = {
    {"SubDir", &LayoutValues::SubDir},
    {"Recourse", &LayoutValues::Recourse},
    {"AttributeDont", &LayoutValues::AttributeDont},
    {"AttributeTurnOff", &LayoutValues::AttributeTurnOff},
    {"Date", &LayoutValues::Date},
    {"Hidden", &LayoutValues::Hidden},
    {"ReadOnly", &LayoutValues::ReadOnly},
    {"CopyifExisting", &LayoutValues::CopyifExisting},
    {"OverCopy", &LayoutValues::OverCopy},
    {"SlashK", &LayoutValues::SlashK},
    {"Exclude", &LayoutValues::Exclude},
    {"ExitProg", &LayoutValues::ExitProg},
    {"Verify", &LayoutValues::Verify},
    {"CopyLinks", &LayoutValues::CopyLinks},
    {"OnlyChanged", &LayoutValues::OnlyChanged},
    {"KeepHistory", &LayoutValues::KeepHistory},
    {"RemoveGone", &LayoutValues::RemoveGone},
};

// Each text differs from its default and from every other text.
const Text Texts[] = {
    {"FromPath", &LayoutValues::FromPath, QStringLiteral("/from")},
    {"ToPath", &LayoutValues::ToPath, QStringLiteral("/to")},
    {"FileDate", &LayoutValues::FileDate, QStringLiteral("1/2/2003")},
    {"FileExclude", &LayoutValues::FileExclude, QStringLiteral("*.tmp")},
    {"FilePattern", &LayoutValues::FilePattern, QStringLiteral("*.txt")},
};

struct Number {
    const char* name;
    int LayoutValues::*value;
    int saved;
    // What a load must give when the stored value cannot be used.
    int defaultValue;
};

// Each saved number differs from its default and from the other.
const Number Numbers[] = {
    {"HistoryDays", &LayoutValues::HistoryDays, 7, 30},
    {"RemoveAtMost", &LayoutValues::RemoveAtMost, 500, 0},
};

} // namespace

class LayoutsTest : public QObject {
    Q_OBJECT

private slots:
    void everyValueHasItsOwnName();
    void numbers();
    void leavingAChangedLayout_data();
    void leavingAChangedLayout();
};

void LayoutsTest::everyValueHasItsOwnName()
{
    // One tick at a time, so that two ticks that trade places show.
    for (const Tick& ticked : Ticks) {
        // A new fixture for each tick, so the view starts from default values and no earlier tick
        // stays on.
        StoreFixture f;
        // The dot binds tighter than .*, so this reads as values.*(text.value).
        for (const Text& text : Texts)
            f.view.values.*text.value = text.saved;
        f.view.values.*ticked.value = true;
        f.layouts.SaveLayout();

        const QString key = SettingsRoot + QStringLiteral("one");
        for (const Tick& tick : Ticks) {
            // Comparing addresses picks out the one row that was ticked: it must be stored as 1
            // and each of the others as 0.
            const std::optional<qint32> expected = &tick == &ticked ? 1 : 0;
            // The fallback of -1 tells a value that was never written from a stored 0.
            QVERIFY2(f.registry.GetValue(key, QLatin1String(tick.name), -1).toNumber() == expected,
                     qPrintable(QStringLiteral("%1 ticked, %2 stored").arg(ticked.name, tick.name)));
        }
        for (const Text& text : Texts)
            QCOMPARE(f.registry.GetValue(key, QLatin1String(text.name), QString()).toText(), text.saved);

        // Wipes the view, so what is compared next can only have come from the load.
        f.view.values = LayoutValues();
        f.layouts.LoadLayout();
        for (const Tick& tick : Ticks)
            QVERIFY2(f.view.values.*tick.value == (&tick == &ticked),
                     qPrintable(QStringLiteral("%1 ticked, %2 loaded").arg(ticked.name, tick.name)));
        for (const Text& text : Texts)
            QCOMPARE(f.view.values.*text.value, text.saved);
    }
}

void LayoutsTest::numbers()
{
    StoreFixture f;
    for (const Number& number : Numbers)
        f.view.values.*number.value = number.saved;
    f.layouts.SaveLayout();
    const QString key = SettingsRoot + QStringLiteral("one");
    for (const Number& number : Numbers)
        QCOMPARE(f.registry.GetValue(key, QLatin1String(number.name), -1).toNumber(), number.saved);
    f.view.values = LayoutValues();
    // -5 is neither a saved number nor a default, so a field that the load skips would show.
    for (const Number& number : Numbers)
        f.view.values.*number.value = -5;
    f.layouts.LoadLayout();
    for (const Number& number : Numbers)
        QCOMPARE(f.view.values.*number.value, number.saved);

    // A count below 0, a text or none loads the default.
    (void)f.registry.SetDwordValue(key, QLatin1String(Numbers[0].name), -3);
    (void)f.registry.SetStringValue(key, QLatin1String(Numbers[1].name), QStringLiteral("many"));
    // The view still holds 7 and 500 from the load before. HistoryDays, now -3 in the store, must
    // turn into 30, and RemoveAtMost, now the text "many", into 0.
    f.layouts.LoadLayout();
    for (const Number& number : Numbers)
        QCOMPARE(f.view.values.*number.value, number.defaultValue);
}

void LayoutsTest::leavingAChangedLayout_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("removeFirst");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("kept");
    QTest::newRow("changed, Yes saves") << true << true << false << true << true;
    QTest::newRow("changed, No drops") << true << false << false << true << false;
    QTest::newRow("unchanged, nothing asked") << false << false << false << false << false;
    QTest::newRow("changed, then deleted: nothing asked") << true << true << true << false << false;
}

// Leaving a layout whose values were changed and not saved asks whether to
// save them into it; the layout chosen then shows its own values either way.
void LayoutsTest::leavingAChangedLayout()
{
    QFETCH(bool, change);
    QFETCH(bool, answer);
    QFETCH(bool, removeFirst);
    QFETCH(bool, asked);
    QFETCH(bool, kept);
    StoreFixture f;
    f.view.names = {QStringLiteral("Pictures to stick"), QStringLiteral("two")};
    f.view.values.FromPath = QStringLiteral("/pictures");
    f.layouts.SaveLayout();
    f.view.selected = 1;
    f.view.values.FromPath = QStringLiteral("/two");
    f.layouts.SaveLayout();
    f.view.selected = 0;
    f.layouts.selectionChanged();
    QVERIFY(!f.layouts.changed());

    if (change)
        f.view.values.OnlyChanged = true;
    QCOMPARE(f.layouts.changed(), change);
    if (removeFirst)
        f.layouts.remove();
    f.desktop.setNextAnswer(answer);
    f.view.selected = removeFirst ? 0 : 1;
    f.layouts.selectionChanged();

    QCOMPARE(f.desktop.questions.size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(f.desktop.questions.first().text, QStringLiteral("Save the changes to Pictures to stick?"));
    QCOMPARE(f.view.values.FromPath, QStringLiteral("/two"));
    QVERIFY(!f.view.values.OnlyChanged);
    QVERIFY(!f.layouts.changed());
    const QString key = SettingsRoot + QStringLiteral("Pictures to stick");
    QCOMPARE(f.registry.GetValue(key, QStringLiteral("OnlyChanged"), -1).toNumber(), removeFirst ? -1 : kept ? 1 : 0);
}

QTEST_GUILESS_MAIN(LayoutsTest)
#include "tst_Layouts.moc"
