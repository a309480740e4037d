// Layouts without a window: every one of the 17 values goes to its own name in
// the settings store and comes back to its own field.
#include "AppContext.h"
#include "FakeClock.h"
#include "FakeDesktop.h"
#include "LayoutView.h"
#include "Layouts.h"
#include "LogStore.h"
#include "Registry.h"
#include "SettingsKeys.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A list with one selected layout, and the values it shows.
class ValuesView final : public LayoutView {
public:
    // Serves as both ends of the round trip: layoutValues() hands it out for saving and
    // showLayoutValues() overwrites it on loading, so the test sets and inspects a layout by using
    // this field directly.
    LayoutValues values;
    QStringList names{QStringLiteral("one")};
    // Row 0 is "one", the name the test later looks for in the store; -1 stands for no selection.
    int selected = 0;

    LayoutValues layoutValues() const override { return values; }
    void showLayoutValues(const LayoutValues& shown) override { values = shown; }
    // Differs from the saved "1/2/2003", so a load that put the default date in place of the
    // stored one would fail the comparison.
    QString defaultFileDate() const override { return QStringLiteral("12/13/2005"); }
    QStringList layoutNames() const override { return names; }
    int selectedLayoutRow() const override { return selected; }
    void setLayoutNames(const QStringList& newNames) override { names = newNames; }
    void appendLayoutName(const QString& name) override { names.append(name); }
    // The row must exist in names. The selection is left as it is, so it may name another layout
    // afterwards.
    void removeLayoutRow(int row) override { names.removeAt(row); }
    void selectLayoutRow(int row) override { selected = row; }
    void clearLayoutSelection() override { selected = -1; }
    void enableLayoutList(bool) override {}
    QString newLayoutName() const override { return QString(); }
    void showNewLayoutName(const QString&) override {}
    void enableUpdateButton(bool) override {}
};

// Members are built from top to bottom and destroyed in reverse, so their order matters: the
// folder exists before the registry and log store get their paths in it, and it is removed only
// after both are gone.
struct StoreFixture {
    QTemporaryDir dir;
    QString appFolder = dir.path();
    FakeDesktop desktop;
    FakeClock clock;
    Registry registry{appFolder + QStringLiteral("/registry.db")};
    LogStore logStore{appFolder, desktop};
    AppContext context{registry, logStore, desktop, clock, appFolder};
    ValuesView view;
    Layouts layouts{view, context};
};

// Each value differs from its default, and each text from every other text.
LayoutValues unusualValues()
{
    // A field that loading leaves out keeps its default and so shows up as a difference. Distinct
    // texts do the same for two text fields stored under each other's names.
    LayoutValues values;
    values.FromPath = QStringLiteral("/from");
    values.ToPath = QStringLiteral("/to");
    values.FileDate = QStringLiteral("1/2/2003");
    values.FileExclude = QStringLiteral("*.tmp");
    values.FilePattern = QStringLiteral("*.txt");
    values.SubDir = false;
    values.Recourse = false;
    values.AttributeDont = true;
    values.AttributeTurnOff = true;
    values.Date = true;
    values.Hidden = true;
    values.ReadOnly = true;
    values.CopyifExisting = true;
    values.OverCopy = false;
    values.SlashK = true;
    values.Exclude = true;
    values.ExitProg = true;
    return values;
}

// The 12 ticks in the stored order, each read from the values.
QList<std::pair<QString, bool>> ticksOf(const LayoutValues& v)
{
    return {{"SubDir", v.SubDir},
            {"Recourse", v.Recourse},
            {"AttributeDont", v.AttributeDont},
            {"AttributeTurnOff", v.AttributeTurnOff},
            {"Date", v.Date},
            {"Hidden", v.Hidden},
            {"ReadOnly", v.ReadOnly},
            {"CopyifExisting", v.CopyifExisting},
            {"OverCopy", v.OverCopy},
            {"SlashK", v.SlashK},
            {"Exclude", v.Exclude},
            {"ExitProg", v.ExitProg}};
}

// The names double as the value names looked up in the registry, so they must match the stored
// spelling exactly.
QList<std::pair<QString, QString>> textsOf(const LayoutValues& v)
{
    return {{"FromPath", v.FromPath},
            {"ToPath", v.ToPath},
            {"FileDate", v.FileDate},
            {"FileExclude", v.FileExclude},
            {"FilePattern", v.FilePattern}};
}

} // namespace

class LayoutStoreTest : public QObject {
    Q_OBJECT

private slots:
    void everyValueHasItsOwnName();
};

void LayoutStoreTest::everyValueHasItsOwnName()
{
    StoreFixture f;
    const LayoutValues saved = unusualValues();
    f.view.values = saved;
    f.layouts.SaveLayout();

    // The layout's name is joined directly to SettingsRoot, with no separator added here.
    const QString key = SettingsRoot + QStringLiteral("one");
    // A tick is stored as the number 1 or 0: Hidden expects 1, SubDir expects 0. The fallback -1
    // equals neither, so a missing value fails.
    for (const auto& [name, ticked] : ticksOf(saved))
        QVERIFY2(f.registry.GetValue(key, name, -1).toNumber() == std::optional<qint32>(ticked ? 1 : 0),
                 qPrintable(name));
    // None of the expected texts is empty, so the empty fallback exposes a missing value.
    for (const auto& [name, text] : textsOf(saved))
        QCOMPARE(f.registry.GetValue(key, name, QString()).toText(), text);

    // Without this reset the view would still hold the saved values, and the comparisons would
    // pass even if loading did nothing.
    f.view.values = LayoutValues();
    f.layouts.LoadLayout();
    QCOMPARE(ticksOf(f.view.values), ticksOf(saved));
    QCOMPARE(textsOf(f.view.values), textsOf(saved));
}

QTEST_GUILESS_MAIN(LayoutStoreTest)
#include "tst_LayoutStore.moc"
