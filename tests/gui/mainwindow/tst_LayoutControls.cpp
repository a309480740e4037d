// The window's layouts (LayoutControls): the values in the settings store, the list and its file, Add, Del, Update.
#include "gui/widgets/EnterPressesButtons.h"
#include "settings/Layouts.h"
#include "support/MainWindowControls.h"
#include "support/MainWindowFixture.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the main window's layout list through selections, button clicks and key presses, then
// checks that the widgets, the settings store and "List.txt" agree. The usual path is to seed the
// store through the fixture's registry, fill the list without signals, select a row or press a
// button, and read the result back from the boxes, the store or the file. Tests that need a window
// build a fresh MainWindowFixture, so no stored value or pending Add passes from one to the next.
// Filling must come before selecting, because the selection is what loads a layout's values. A
// value of -999 or "<missing>" read back means that the store holds nothing there.
QStringList itemsOf(const QListWidget& list)
{
    QStringList items;
    for (int row = 0; row < list.count(); ++row)
        items.append(list.item(row)->text());
    return items;
}

// Replaces the list's content without setting off a load, so a test decides by its own
// setCurrentRow() or click when the first layout is read.
void setItems(QListWidget& list, const QStringList& items)
{
    // Holds back the list's own signals until the function returns; clear() and setCurrentRow()
    // could otherwise announce a row change while the test is still preparing.
    const QSignalBlocker blocker(&list);
    list.clear();
    list.addItems(items);
    // With no row current, a later setCurrentRow(0) is a real change. For a row that is already
    // current, Qt emits no currentRowChanged and nothing would load.
    list.setCurrentRow(-1);
}

} // namespace

class LayoutControlsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test. The dates expected below are written month
    // first, as in 12/13/2005.
    void initTestCase() { useUsLocale(); }

    void killDuplicates_data();
    void killDuplicates();
    void neverSavedLayoutLoadsDefaults();
    void savedLayoutRoundTrips();
    void storedDateWinsOverYesterday();
    void strangeStoredCheckValues_data();
    void strangeStoredCheckValues();
    void addNewAndUpdate();
    void addExistingNameSelectsIt_data();
    void addExistingNameSelectsIt();
    void addThenDeleteFreesTheList();
    void changedLayoutIsMarkedAndAsked();
    void addEmptyNameUsesRootAndVanishesAfterRestart();
    void deleteSelected();
    void keysNeverDeleteALayoutUnasked();
    void deleteWithNothingSelectedRemovesNothing();
    void updateWithNothingSelectedWritesRoot();
    void emptyListWritesNothing();
    void namesDifferingInCaseShareAKey();
    void listFile();
    void clickOnAnItemLoadsIt();
    void listFollowsTheHighlight_data();
    void listFollowsTheHighlight();
    void layoutNames_data();
    void layoutNames();
    void deleteNeverErasesAnotherKey();
};

void LayoutControlsTest::killDuplicates_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("kept");
    // The second "A" and the second "B" go, while "a" stays: the comparison heeds letter case,
    // unlike the store's keys. What is kept stays in the order of its first appearance.
    QTest::newRow("mixed") << QStringList({"A", "B", "A", "a", "B"}) << QStringList({"A", "B", "a"});
    QTest::newRow("runs") << QStringList({"x", "x", "x"}) << QStringList({"x"});
    // An empty name counts as a name like the others: the first one is kept, the second goes.
    QTest::newRow("empty names") << QStringList({"", "y", ""}) << QStringList({"", "y"});
    QTest::newRow("no repetition") << QStringList({"c", "b", "a"}) << QStringList({"c", "b", "a"});
    QTest::newRow("empty list") << QStringList() << QStringList();
}

void LayoutControlsTest::killDuplicates()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, kept);
    QListWidget list;
    list.addItems(items);
    // Works in place on whatever list it is given, so a bare QListWidget is enough and no window
    // is built.
    LayoutControls::KillLBDupes(list);
    QCOMPARE(itemsOf(list), kept);
}

void LayoutControlsTest::neverSavedLayoutLoadsDefaults()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    // Must be set before the row is selected: the load puts this date into Text1 when the layout
    // has no stored one.
    w.layoutControls().setDefaultFileDate(QStringLiteral("12/13/2005"));
    // These three are ticked by default. Clearing them first means that the ticks found later came
    // from the load and were not there already.
    for (QCheckBox* box : {ui(w).chkSubDir, ui(w).chkRecourse, ui(w).chkOverCopy})
        box->setChecked(false);
    setItems(*ui(w).lstLayout, {"never saved"});
    // Selecting the row starts the load. The store has no key of this name, so the boxes fall back
    // to their defaults.
    ui(w).lstLayout->setCurrentRow(0);

    QCOMPARE(ui(w).txtNewTask->text(), QStringLiteral("never saved"));
    for (QCheckBox* box : {ui(w).chkSubDir, ui(w).chkRecourse, ui(w).chkOverCopy})
        QVERIFY(box->isChecked());
    for (QCheckBox* box :
         {ui(w).chkAttributeDont, ui(w).chkAttributeTurnOff, ui(w).chkDate, ui(w).chkHidden, ui(w).chkReadOnly,
          ui(w).chkCopyifExisting, ui(w).chkSlashK, ui(w).chkExclude, ui(w).chkAvslutt, ui(w).chkOnlyChanged})
        QVERIFY2(!box->isChecked(), qPrintable(box->text()));
    QCOMPARE(ui(w).txtFrom->text(), QDir::homePath() + QStringLiteral("/TestSource"));
    QCOMPARE(ui(w).txtTo->text(), QDir::homePath() + QStringLiteral("/TestDestination"));
    QCOMPARE(ui(w).txtPattern->text(), QStringLiteral("*.*"));
    QCOMPARE(ui(w).Text2->text(), QString());
    QCOMPARE(ui(w).Text1->text(), QStringLiteral("12/13/2005"));
    // isHidden() reads the widget's own flag and so works in a window that was never shown, where
    // isVisible() would be false in any case. Text1 holds the default date but stays hidden while
    // chkDate is clear.
    QVERIFY(ui(w).Text1->isHidden());
    QVERIFY(ui(w).Text2->isHidden());
}

void LayoutControlsTest::savedLayoutRoundTrips()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    setItems(*ui(w).lstLayout, {"one", "two"});
    ui(w).lstLayout->setCurrentRow(0);
    ui(w).chkHidden->setChecked(true);
    ui(w).chkSubDir->setChecked(false);
    ui(w).txtFrom->setText(QStringLiteral("/from one  "));
    ui(w).txtPattern->setText(QStringLiteral("*.txt"));
    ui(w).Text2->setText(QStringLiteral("skip"));
    // Saves under the key of the selected row, here the settings root followed by "one". The row
    // must therefore be selected before the boxes are filled, or its load would overwrite them.
    f.w().layouts().SaveLayout();
    const QString key = SettingsRoot + QStringLiteral("one");
    QCOMPARE(f.storedNumber(key, QStringLiteral("Hidden")), 1);
    QCOMPARE(f.storedNumber(key, QStringLiteral("SubDir")), 0);
    // The box was never touched, yet a 0 is stored: a clear box is written out, not left missing.
    QCOMPARE(f.storedNumber(key, QStringLiteral("ExitProg")), 0);

    // "two" was never saved, so selecting it puts the defaults into the boxes. What appears on the
    // return to row 0 must then have come from the store and cannot be left over from the typing
    // above.
    ui(w).lstLayout->setCurrentRow(1);
    QVERIFY(!ui(w).chkHidden->isChecked());
    ui(w).lstLayout->setCurrentRow(0);
    QVERIFY(ui(w).chkHidden->isChecked());
    QVERIFY(!ui(w).chkSubDir->isChecked());
    QCOMPARE(ui(w).txtFrom->text(), QStringLiteral("/from one")); // trailing spaces go on reading
    QCOMPARE(ui(w).txtPattern->text(), QStringLiteral("*.txt"));
    QCOMPARE(ui(w).Text2->text(), QStringLiteral("skip"));
}

void LayoutControlsTest::storedDateWinsOverYesterday()
{
    // In the first pass the load turns the date box from clear to ticked; in the second it is
    // ticked already and does not change. The stored date must win whether or not the tick changes
    // during the load. The fixture is built inside the loop, so the second pass starts with a new
    // store.
    for (const bool tickedBefore : {false, true}) {
        MainWindowFixture f;
        FrmMain& w = f.w();
        const QString key = SettingsRoot + QStringLiteral("dated");
        (void)f.registry.SetDwordValue(key, QStringLiteral("Date"), 1);
        (void)f.registry.SetStringValue(key, QStringLiteral("FileDate"), QStringLiteral("1/2/2003"));
        ui(w).chkDate->setChecked(tickedBefore);
        setItems(*ui(w).lstLayout, {"dated"});
        ui(w).lstLayout->setCurrentRow(0);
        QVERIFY(ui(w).chkDate->isChecked());
        QVERIFY(!ui(w).Text1->isHidden());
        QCOMPARE(ui(w).Text1->text(), QStringLiteral("1/2/2003"));
    }
}

void LayoutControlsTest::strangeStoredCheckValues_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("ticked"); // SubDir's default is ticked
    // Stored numbers other than 0 leave the box ticked, and so does text that is no number. For
    // SubDir that is also the default.
    QTest::newRow("grey (2)") << QVariant(2) << true;
    QTest::newRow("out of 16-bit range") << QVariant(70000) << true;
    QTest::newRow("negative") << QVariant(-1) << true;
    QTest::newRow("text") << QVariant(QStringLiteral("yes")) << true;
    // Text that holds a number counts as that number, so the string "0" clears the box just as the
    // number 0 does.
    QTest::newRow("text of a number") << QVariant(QStringLiteral("0")) << false;
    QTest::newRow("clear") << QVariant(0) << false;
}

void LayoutControlsTest::strangeStoredCheckValues()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, ticked);
    MainWindowFixture f;
    FrmMain& w = f.w();
    const QString key = SettingsRoot + QStringLiteral("odd");
    // The variant's type picks the kind of value written: an int goes in as a DWORD, anything else
    // as text. This is how "0" and 0 reach the load as two different kinds of stored value.
    if (stored.typeId() == QMetaType::Int)
        (void)f.registry.SetDwordValue(key, QStringLiteral("SubDir"), stored.toInt());
    else
        (void)f.registry.SetStringValue(key, QStringLiteral("SubDir"), stored.toString());
    // Starts from the opposite of the expected state, so a load that left the box alone would fail
    // the test.
    ui(w).chkSubDir->setChecked(!ticked);
    setItems(*ui(w).lstLayout, {"odd"});
    ui(w).lstLayout->setCurrentRow(0);
    QCOMPARE(ui(w).chkSubDir->isChecked(), ticked);
}

void LayoutControlsTest::addNewAndUpdate()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    setItems(*ui(w).lstLayout, {"first"});
    ui(w).txtNewTask->setText(QStringLiteral("second"));
    ui(w).chkHidden->setChecked(true);
    QTest::mouseClick(ui(w).btnAddLayout, Qt::LeftButton);

    QCOMPARE(itemsOf(*ui(w).lstLayout), QStringList({"first", "second"}));
    QCOMPARE(ui(w).lstLayout->currentRow(), 1);
    QVERIFY(!ui(w).chkHidden->isChecked()); // a new name loads the defaults
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), FrmMain::NewLayoutStatus);
    QVERIFY(!ui(w).lstLayout->isEnabled());
    QVERIFY(ui(w).btnUpdateLayout->isEnabled());
    // Add writes nothing.
    QCOMPARE(f.storedNumber(SettingsRoot + QStringLiteral("second"), QStringLiteral("SubDir")), -999);

    ui(w).chkHidden->setChecked(true);
    QTest::mouseClick(ui(w).btnUpdateLayout, Qt::LeftButton);
    QCOMPARE(f.storedNumber(SettingsRoot + QStringLiteral("second"), QStringLiteral("Hidden")), 1);
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), QStringLiteral("Status: Layout second saved."));
    QVERIFY(ui(w).lstLayout->isEnabled());
    QVERIFY(!ui(w).btnUpdateLayout->isEnabled());
}

void LayoutControlsTest::addThenDeleteFreesTheList()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    (void)f.registry.SetStringValue(SettingsRoot + QStringLiteral("first"), QStringLiteral("FilePattern"),
                                    QStringLiteral("*.1"));
    setItems(*ui(w).lstLayout, {"first"});
    ui(w).txtNewTask->setText(QStringLiteral("second"));
    QTest::mouseClick(ui(w).btnAddLayout, Qt::LeftButton);
    QVERIFY(!ui(w).lstLayout->isEnabled());
    // The pending layout is the selected row, so Del removes that one and unlocks the list without
    // anything having been saved.
    QTest::mouseClick(ui(w).btnDelLayout, Qt::LeftButton);

    QCOMPARE(itemsOf(*ui(w).lstLayout), QStringList({"first"}));
    QVERIFY(ui(w).lstLayout->isEnabled());
    // A click on a layout loads it again.
    const QRect item = ui(w).lstLayout->visualItemRect(ui(w).lstLayout->item(0));
    // An item view takes its mouse events on the viewport, and visualItemRect() gives the place in
    // the viewport's coordinates. The stored "*.1" differs from the default "*.*", so the pattern
    // box shows whether "first" was really loaded.
    QTest::mouseClick(ui(w).lstLayout->viewport(), Qt::LeftButton, {}, item.center());
    QCOMPARE(ui(w).txtPattern->text(), QStringLiteral("*.1"));
}

// The layouts' frame says when the window's values are not the stored ones,
// "Exit after copying" too; a click on another layout asks, and No drops them.
void LayoutControlsTest::changedLayoutIsMarkedAndAsked()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    for (const char* name : {"Pictures to stick", "Documents"})
        (void)f.registry.SetStringValue(SettingsRoot + QLatin1String(name), QStringLiteral("FilePattern"),
                                        QStringLiteral("*.jpg"));
    setItems(*ui(w).lstLayout, {"Pictures to stick", "Documents"});
    const auto click = [&](int row) {
        const QRect item = ui(w).lstLayout->visualItemRect(ui(w).lstLayout->item(row));
        QTest::mouseClick(ui(w).lstLayout->viewport(), Qt::LeftButton, {}, item.center());
    };
    // On the box itself: a short caption ends before the middle of its row.
    const auto tick = [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); };
    click(0);
    QCOMPARE(ui(w).Frame3->title(), QStringLiteral("Save Layout"));

    QCheckBox* onlyChanged = ui(w).chkOnlyChanged;
    tick(onlyChanged);
    QCOMPARE(ui(w).Frame3->title(), FrmMain::ChangedLayoutTitle);
    tick(onlyChanged);
    QCOMPARE(ui(w).Frame3->title(), QStringLiteral("Save Layout"));
    tick(ui(w).chkAvslutt);
    QCOMPARE(ui(w).Frame3->title(), FrmMain::ChangedLayoutTitle);
    tick(ui(w).chkAvslutt);

    tick(onlyChanged);
    QTest::mouseClick(ui(w).btnUpdateLayout, Qt::LeftButton);
    QCOMPARE(ui(w).Frame3->title(), QStringLiteral("Save Layout"));

    // Changed again and left: asked, No drops the change.
    tick(ui(w).chkVerify);
    QCOMPARE(ui(w).Frame3->title(), FrmMain::ChangedLayoutTitle);
    f.desktop.setNextAnswer(false);
    click(1);
    QCOMPARE(ui(w).txtNewTask->text(), QStringLiteral("Documents"));
    QCOMPARE(f.desktop.questions.size(), 1);
    QCOMPARE(f.desktop.questions.first().text, QStringLiteral("Save the changes to Pictures to stick?"));
    QCOMPARE(ui(w).Frame3->title(), QStringLiteral("Save Layout"));
    const QString key = SettingsRoot + QStringLiteral("Pictures to stick");
    QCOMPARE(f.storedNumber(key, QStringLiteral("OnlyChanged")), 1);
    QCOMPARE(f.storedNumber(key, QStringLiteral("Verify")), 0);
    // Back, unchanged: nothing asked, Update's tick is there.
    click(0);
    QCOMPARE(f.desktop.questions.size(), 1);
    QVERIFY(onlyChanged->isChecked());
    QVERIFY(!ui(w).chkVerify->isChecked());
}

// "selected" is the row chosen before Add, "row" the one that must be current afterwards. The list
// holds "A", "B" and a name that starts with a non-ASCII letter.
void LayoutControlsTest::addExistingNameSelectsIt_data()
{
    QTest::addColumn<QString>("added");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("row");

    QTest::newRow("the same name") << "A" << 1 << 0;
    QTest::newRow("in other letter case") << "a" << 1 << 0;
    // The bytes C3 84 are a capital A with diaeresis in UTF-8; the list's entry starts with the
    // small letter, C3 A4. Finding row 2 therefore takes a comparison that ignores case beyond
    // ASCII.
    QTest::newRow("non-ASCII, other case") << QString::fromUtf8("\xc3\x84RE") << 0 << 2;
    // Adding the selected item again still loads it.
    QTest::newRow("the selected one") << "b" << 1 << 1;
}

void LayoutControlsTest::addExistingNameSelectsIt()
{
    QFETCH(QString, added);
    QFETCH(int, selected);
    QFETCH(int, row);
    MainWindowFixture f;
    FrmMain& w = f.w();
    const QStringList names = {"A", "B", QString::fromUtf8("\xc3\xa4re")};
    // Gives the layouts different patterns, "*.A" and "*.B" for instance, so the pattern box tells
    // which one was loaded.
    for (const QString& name : names)
        (void)f.registry.SetStringValue(SettingsRoot + name, QStringLiteral("FilePattern"), "*." + name);
    setItems(*ui(w).lstLayout, names);
    ui(w).lstLayout->setCurrentRow(selected);
    // Stands for an unsaved edit. Add must replace it by the stored pattern even when the wanted
    // row is current already, a case in which setting the row again would signal no change.
    ui(w).txtPattern->setText(QStringLiteral("changed"));
    ui(w).txtNewTask->setText(added);
    QTest::mouseClick(ui(w).btnAddLayout, Qt::LeftButton);
    // The store's keys ignore letter case: no second entry shares the layout's key.
    QCOMPARE(itemsOf(*ui(w).lstLayout), names);
    QCOMPARE(ui(w).lstLayout->currentRow(), row);
    // The name box takes over the spelling of the entry found: after adding "a" it shows "A".
    QCOMPARE(ui(w).txtNewTask->text(), names.at(row));
    QCOMPARE(ui(w).txtPattern->text(), "*." + names.at(row));
    QVERIFY(ui(w).lstLayout->isEnabled());
}

// An empty name adds nothing to the settings root, so its key is the root itself. Add and Update
// work with it, but the list file cannot hold it over a reload.
void LayoutControlsTest::addEmptyNameUsesRootAndVanishesAfterRestart()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    setItems(*ui(w).lstLayout, {"kept"});
    ui(w).txtNewTask->clear();
    QTest::mouseClick(ui(w).btnAddLayout, Qt::LeftButton);
    QCOMPARE(itemsOf(*ui(w).lstLayout), QStringList({"kept", ""}));
    ui(w).txtPattern->setText(QStringLiteral("*.root"));
    QTest::mouseClick(ui(w).btnUpdateLayout, Qt::LeftButton);
    QCOMPARE(f.storedText(SettingsRoot, QStringLiteral("FilePattern")), QStringLiteral("*.root"));

    w.layouts().SaveLayoutList();
    // The file has one line per entry, each ended by CR LF. The empty name becomes an empty line,
    // which is why two line ends stand in a row.
    QCOMPARE(TestFiles::readFile(QFile::encodeName(f.appFolder + "/List.txt")), QByteArray("kept\r\n\r\n"));
    // Reading skips empty lines, so the nameless entry does not come back.
    QVERIFY(w.layouts().LoadLayoutList().ok());
    QCOMPARE(itemsOf(*ui(w).lstLayout), QStringList({"kept"}));
}

void LayoutControlsTest::deleteSelected()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    (void)f.registry.SetDwordValue(SettingsRoot + QStringLiteral("gone"), QStringLiteral("Hidden"), 1);
    setItems(*ui(w).lstLayout, {"stays", "gone", "last"});
    ui(w).lstLayout->setCurrentRow(1);
    // An edit that was not saved. It must still be there after Del, which shows that removing a
    // layout neither loads another one nor resets the boxes.
    ui(w).txtFrom->setText(QStringLiteral("/shown"));
    QTest::mouseClick(ui(w).btnDelLayout, Qt::LeftButton);

    QCOMPARE(itemsOf(*ui(w).lstLayout), QStringList({"stays", "last"}));
    // No neighbour moves up into the selection. If "last" became current, its values would be
    // loaded over those on display.
    QCOMPARE(ui(w).lstLayout->currentRow(), -1);
    QCOMPARE(f.storedNumber(SettingsRoot + QStringLiteral("gone"), QStringLiteral("Hidden")), -999);
    QCOMPARE(ui(w).txtFrom->text(), QStringLiteral("/shown"));
    // Selecting row 1 put this name into the box, and Del leaves it there.
    QCOMPARE(ui(w).txtNewTask->text(), QStringLiteral("gone"));
}

void LayoutControlsTest::keysNeverDeleteALayoutUnasked()
{
    // Enter right after Update lands on the layout list, not on Del, which
    // Update's disabling used to hand the focus to; Del pressed from the
    // keyboard asks first. The mouse's Del stays as it was (deleteSelected).
    MainWindowFixture f;
    EnterPressesButtons enterPresses;
    qApp->installEventFilter(&enterPresses);
    FrmMain& w = f.w();
    QListWidget* list = ui(w).lstLayout;
    setItems(*list, {"Pictures", "Documents"});
    list->setCurrentRow(0);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::mouseClick(ui(w).chkHidden, Qt::LeftButton);
    ui(w).btnUpdateLayout->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui(w).btnUpdateLayout, Qt::Key_Return);
    QTRY_VERIFY(!ui(w).btnUpdateLayout->isEnabled());
    QCOMPARE(QApplication::focusWidget(), list);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(itemsOf(*list), QStringList({"Pictures", "Documents"}));

    ui(w).btnDelLayout->setFocus(Qt::TabFocusReason);
    f.desktop.setNextAnswer(false);
    QTest::keyClick(ui(w).btnDelLayout, Qt::Key_Return);
    QTRY_COMPARE(f.desktop.questions.size(), 1);
    QCOMPARE(f.desktop.questions.first().text, QStringLiteral("Delete the layout Pictures?"));
    QCOMPARE(itemsOf(*list), QStringList({"Pictures", "Documents"}));
    f.desktop.setNextAnswer(true);
    QTest::keyClick(ui(w).btnDelLayout, Qt::Key_Space);
    QTRY_COMPARE(itemsOf(*list), QStringList({"Documents"}));
    QCOMPARE(f.desktop.questions.size(), 2);
}

// With nothing selected there is no layout name, which leaves the settings root as the key. The
// value stored under MainKey gives that root a subkey, as in a store that has been in use.
void LayoutControlsTest::deleteWithNothingSelectedRemovesNothing()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    (void)f.registry.SetDwordValue(SettingsRoot, QStringLiteral("Hidden"), 1);
    (void)f.registry.SetDwordValue(MainKey, QStringLiteral("Layout"), 0);
    setItems(*ui(w).lstLayout, {"a", "b"});
    QTest::mouseClick(ui(w).btnDelLayout, Qt::LeftButton);
    QCOMPARE(itemsOf(*ui(w).lstLayout), QStringList({"a", "b"}));
    // The root keeps its values: a key with subkeys is not deleted.
    QCOMPARE(f.storedNumber(SettingsRoot, QStringLiteral("Hidden")), 1);
}

void LayoutControlsTest::updateWithNothingSelectedWritesRoot()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    setItems(*ui(w).lstLayout, {"a"});
    // Locked by hand, as after an Add, to show that Update opens the list even when no row is
    // selected.
    ui(w).lstLayout->setEnabled(false);
    ui(w).txtTo->setText(QStringLiteral("/root target"));
    QTest::mouseClick(ui(w).btnUpdateLayout, Qt::LeftButton); // disabled: nothing
    // No Add came before, so the button has to be enabled by hand for the second click to arrive.
    ui(w).btnUpdateLayout->setEnabled(true);
    QTest::mouseClick(ui(w).btnUpdateLayout, Qt::LeftButton);
    // Without a selected row the values go to the settings root, provided the list has entries;
    // emptyListWritesNothing covers the other case.
    QCOMPARE(f.storedText(SettingsRoot, QStringLiteral("ToPath")), QStringLiteral("/root target"));
    QVERIFY(ui(w).lstLayout->isEnabled());
}

// With one entry and no selection, Update writes to the settings root. With no entries at all,
// neither Update nor Swap may write there.
void LayoutControlsTest::emptyListWritesNothing()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    setItems(*ui(w).lstLayout, {});
    ui(w).txtNewTask->setText(QStringLiteral("only"));
    QTest::mouseClick(ui(w).btnAddLayout, Qt::LeftButton);
    QTest::mouseClick(ui(w).btnDelLayout, Qt::LeftButton);
    QCOMPARE(ui(w).lstLayout->count(), 0);
    // Enabled by hand so that the click reaches the handler; a disabled button would prove nothing
    // about what is written.
    ui(w).btnUpdateLayout->setEnabled(true);
    QTest::mouseClick(ui(w).btnUpdateLayout, Qt::LeftButton);
    QTest::mouseClick(ui(w).btnSwap, Qt::LeftButton);
    QVERIFY(ui(w).lstLayout->isEnabled()); // Del freed it
    QCOMPARE(f.storedText(SettingsRoot, QStringLiteral("FromPath")), QStringLiteral("<missing>"));
}

void LayoutControlsTest::namesDifferingInCaseShareAKey()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    // Both spellings are put in directly, as a list file could bring them. Add would select the
    // first and refuse to make a second entry.
    setItems(*ui(w).lstLayout, {"Work", "work"});
    ui(w).lstLayout->setCurrentRow(0);
    ui(w).txtPattern->setText(QStringLiteral("*.shared"));
    w.layouts().SaveLayout();
    // "work" itself was never saved. It shows "*.shared" because the store treats both spellings
    // as the same key.
    ui(w).lstLayout->setCurrentRow(1);
    QCOMPARE(ui(w).txtPattern->text(), QStringLiteral("*.shared"));

    // Del of one removes that entry alone; the other keeps the values of their key.
    QTest::mouseClick(ui(w).btnDelLayout, Qt::LeftButton);
    QCOMPARE(itemsOf(*ui(w).lstLayout), QStringList({"Work"}));
    QCOMPARE(
        f.registry.GetValue(SettingsRoot + QStringLiteral("Work"), QStringLiteral("FilePattern"), QString()).toText(),
        QStringLiteral("*.shared"));
    // The last of them takes the key with it.
    ui(w).lstLayout->setCurrentRow(0);
    QTest::mouseClick(ui(w).btnDelLayout, Qt::LeftButton);
    // Asked for in the other spelling on purpose: the entry deleted last was "Work", and no
    // spelling may find the key any more.
    QVERIFY(!f.registry.keyExists(SettingsRoot + QStringLiteral("work")));
}

void LayoutControlsTest::listFile()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    const QByteArray path = QFile::encodeName(f.appFolder + "/List.txt");

    // No list file exists yet. Loading still succeeds, gives an empty list and creates an empty
    // file.
    QVERIFY(w.layouts().LoadLayoutList().ok());
    QCOMPARE(ui(w).lstLayout->count(), 0);
    QVERIFY(TestFiles::exists(path));
    QCOMPARE(TestFiles::readFile(path), QByteArray());

    // Mixes CR LF with plain LF and adds an empty line, a repeated name, a line of two spaces and
    // a last line without an end.
    TestFiles::writeFile(path, "A\r\n\r\nB\nA\n  \nLast without end");
    QVERIFY(w.layouts().LoadLayoutList().ok());
    // Only the empty line is dropped. The second "A" and the name made of two spaces stay: loading
    // neither trims names nor removes repeated ones.
    QCOMPARE(itemsOf(*ui(w).lstLayout), QStringList({"A", "B", "A", "  ", "Last without end"}));
    QCOMPARE(ui(w).lstLayout->currentRow(), -1);

    w.layouts().SaveLayoutList();
    // Saving gives all lines the same CR LF end, the last one included.
    QCOMPARE(TestFiles::readFile(path), QByteArray("A\r\nB\r\nA\r\n  \r\nLast without end\r\n"));

    // An older list in Windows-1252, linked from elsewhere: read without loss, saved through the link.
    const QByteArray shared = QFile::encodeName(f.appFolder) + "/shared";
    TestFiles::makeFolder(shared);
    // The bytes E6, F8 and E5 do not form valid UTF-8 here, since plain ASCII letters follow them.
    // In Windows-1252 they are the three Danish letters expected below.
    TestFiles::writeFile(shared + "/List.txt", "R\xe6ksm\xf8rg\xe5s\r\n");
    // QFile::link() does not replace an existing file, so the old list has to go first. The link's
    // target is relative and is resolved from the folder that holds the link.
    QVERIFY(QFile::remove(QFile::decodeName(path)));
    QVERIFY(QFile::link(QStringLiteral("shared/List.txt"), QFile::decodeName(path)));
    QVERIFY(w.layouts().LoadLayoutList().ok());
    QCOMPARE(itemsOf(*ui(w).lstLayout), QStringList({QStringLiteral("R\u00e6ksm\u00f8rg\u00e5s")}));
    w.layouts().SaveLayoutList();
    // Saving must write into the file the link points to. Replacing the link by a plain file would
    // cut the list off from its shared copy.
    QVERIFY(QFileInfo(QFile::decodeName(path)).isSymLink());
    // What is saved is UTF-8 whatever was read, so the letter that was the single byte E6 is now
    // the pair C3 A6.
    QCOMPARE(TestFiles::readFile(shared + "/List.txt"), QByteArray("R\xc3\xa6ksm\xc3\xb8rg\xc3\xa5s\r\n"));
}

void LayoutControlsTest::clickOnAnItemLoadsIt()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    (void)f.registry.SetStringValue(SettingsRoot + QStringLiteral("two"), QStringLiteral("FilePattern"),
                                    QStringLiteral("*.two"));
    setItems(*ui(w).lstLayout, {"one", "two"});
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QListWidget* list = ui(w).lstLayout;
    const QPoint second = list->visualItemRect(list->item(1)).center();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(ui(w).txtNewTask->text(), QStringLiteral("two"));
    QCOMPARE(ui(w).txtPattern->text(), QStringLiteral("*.two"));
    // Taking the highlight away loads nothing; giving it back loads the layout again.
    ui(w).txtPattern->setText(QStringLiteral("edited"));
    // Ctrl+click on the highlighted item takes the highlight away, though the item can remain the
    // list's current one. The test therefore asks selectedRow() and not the widget's currentRow().
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
    QCOMPARE(w.layouts().selectedRow(), -1);
    QCOMPARE(ui(w).txtPattern->text(), QStringLiteral("edited"));
    // The same item is clicked again, so the current row need not change. The load has to follow
    // the highlight to bring "*.two" back.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(ui(w).txtPattern->text(), QStringLiteral("*.two"));
}

// "storedLayout" is the row restored at start, "clearing" the way to a list without highlight, and
// "then" the button pressed before the window closes, empty for none.
void LayoutControlsTest::listFollowsTheHighlight_data()
{
    QTest::addColumn<int>("storedLayout");
    QTest::addColumn<QString>("clearing");
    QTest::addColumn<QString>("then");

    QTest::newRow("click below the items, Del") << 1 << "click below"
                                                << "Del";
    QTest::newRow("click below the items, Update") << 1 << "click below"
                                                   << "Update";
    QTest::newRow("click below the items, stop") << 1 << "click below"
                                                 << "";
    QTest::newRow("Ctrl+click the highlight, Del") << 1 << "ctrl+click"
                                                   << "Del";
    QTest::newRow("Ctrl+click the highlight, Update") << 1 << "ctrl+click"
                                                      << "Update";
    QTest::newRow("Ctrl+click the highlight, Swap") << 1 << "ctrl+click"
                                                    << "Swap";
    QTest::newRow("Ctrl+click the highlight, stop") << 1 << "ctrl+click"
                                                    << "";
    // Neither -1 nor 5 names one of the three rows, so these runs start with nothing highlighted.
    // They check that bringing the focus into the list does not highlight or load a row.
    QTest::newRow("Tab into the list, stored -1") << -1 << "tab in"
                                                  << "";
    QTest::newRow("Tab into the list, stored 5") << 5 << "tab in"
                                                 << "";
    QTest::newRow("Shift+Tab into the list, stored -1") << -1 << "backtab in"
                                                        << "Del";
}

// What the user sees highlighted is the layout: with nothing highlighted,
// Del, Update, Swap and the stop sequence leave every layout alone and work
// on the values kept in the settings root, and taking the focus loads nothing.
void LayoutControlsTest::listFollowsTheHighlight()
{
    QFETCH(int, storedLayout);
    QFETCH(QString, clearing);
    QFETCH(QString, then);

    MainWindowFixture f;
    TestFiles::writeFile(QFile::encodeName(f.appFolder + "/List.txt"), "one\r\ntwo\r\nthree\r\n");
    const QString two = SettingsRoot + QStringLiteral("two");
    (void)f.registry.SetStringValue(two, QStringLiteral("FilePattern"), QStringLiteral("*.two"));
    (void)f.registry.SetDwordValue(two, QStringLiteral("Hidden"), 1);
    (void)f.registry.SetDwordValue(MainKey, QStringLiteral("Layout"), storedLayout);
    FrmMain& w = f.w();
    // Reads the list file and the stored index, so both must be in place before this call.
    w.load();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QListWidget* list = ui(w).lstLayout;
    QCOMPARE(w.layouts().selectedRow(), storedLayout == 1 ? 1 : -1);

    // Enters the pattern as a user would: the click moves the focus to the box, Ctrl+A marks the
    // old text, and the typing replaces it.
    const auto typePattern = [&w] {
        QTest::mouseClick(ui(w).txtPattern, Qt::LeftButton);
        QTest::keyClick(ui(w).txtPattern, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(ui(w).txtPattern, QStringLiteral("*.typed"));
    };
    if (clearing == QLatin1String("click below")) {
        // A point 4 pixels above the viewport's lower edge lies below the three rows, on empty
        // ground. A click there takes the highlight away.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, list->viewport()->height() - 4));
        typePattern();
    } else if (clearing == QLatin1String("ctrl+click")) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->item(1)).center());
        typePattern();
    } else {
        // Typed before the focus enters the list. If that focus change loaded a layout, "*.typed"
        // would be gone at the check below.
        typePattern();
        const bool forward = clearing == QLatin1String("tab in");
        // Tab goes from the options' last box into the list.
        QWidget* from = forward ? static_cast<QWidget*>(ui(w).chkRemoveGone) : ui(w).txtNewTask;
        // The focus is first placed without a Tab reason, so the key press that follows is what
        // carries it into the list.
        from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(from, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        // Depends on the window's tab order: the list must be the next stop after chkRemoveGone
        // and the one before txtNewTask.
        QCOMPARE(QApplication::focusWidget(), list);
    }
    QVERIFY(list->selectedItems().isEmpty());
    QCOMPARE(ui(w).txtPattern->text(), QStringLiteral("*.typed"));

    if (!then.isEmpty()) {
        QPushButton* button = then == QLatin1String("Del")      ? ui(w).btnDelLayout
                              : then == QLatin1String("Update") ? ui(w).btnUpdateLayout
                                                                : ui(w).btnSwap;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Closing runs the stop sequence, which writes the list's index and the values of the boxes.
    // The checks below look at what it stored.
    w.close();

    QCOMPARE(itemsOf(*list), QStringList({"one", "two", "three"}));
    // Were "two" still taken for the chosen layout, Update or the stop would have written
    // "*.typed" over this pattern.
    QCOMPARE(f.storedText(two, QStringLiteral("FilePattern")), QStringLiteral("*.two"));
    QCOMPARE(f.storedNumber(two, QStringLiteral("Hidden")), 1);
    // No highlight is stored as -1, and an unusable index such as 5 is replaced by it too.
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("Layout")), -1);
    // With nothing highlighted the values belong to the settings root.
    QCOMPARE(f.storedText(SettingsRoot, QStringLiteral("FilePattern")), QStringLiteral("*.typed"));
}

void LayoutControlsTest::layoutNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("the main key") << "Main" << false;
    // The store's keys ignore letter case, so this spelling would reach the main key as well.
    QTest::newRow("the main key, lower case") << "main" << false;
    QTest::newRow("the main key, upper case") << "MAIN" << false;
    // A backslash separates the levels of a key, so a name holding one is refused wherever it
    // stands. It is doubled in these literals because C++ needs that: "Daily\\Backup" has a single
    // one.
    QTest::newRow("leading backslash") << "\\Daily" << false;
    QTest::newRow("trailing backslash") << "Daily\\" << false;
    QTest::newRow("two backslashes in a row") << "Daily\\\\Backup" << false;
    QTest::newRow("a key below another") << "Daily\\Backup" << false;
    // The whole name is compared, so one that merely begins with "Main" is allowed.
    QTest::newRow("longer than the main key") << "Mains" << true;
    QTest::newRow("main key with a space") << "Main 2" << true;
    QTest::newRow("slashes are plain characters") << "Daily/Backup" << true;
    QTest::newRow("empty: the settings root") << "" << true;
}

void LayoutControlsTest::layoutNames()
{
    QFETCH(QString, name);
    QFETCH(bool, allowed);

    MainWindowFixture f;
    FrmMain& w = f.w();
    setItems(*ui(w).lstLayout, {"kept"});
    // Gives a refused Add something to leave alone: "kept" must still be the current layout
    // afterwards.
    ui(w).lstLayout->setCurrentRow(0);
    ui(w).txtNewTask->setText(name);
    QTest::mouseClick(ui(w).btnAddLayout, Qt::LeftButton);

    QCOMPARE(itemsOf(*ui(w).lstLayout), allowed ? QStringList({"kept", name}) : QStringList({"kept"}));
    // An accepted name starts the pending state, with Update enabled and the list locked. A
    // refused one leaves both as they were.
    QCOMPARE(ui(w).btnUpdateLayout->isEnabled(), allowed);
    QCOMPARE(ui(w).lstLayout->isEnabled(), !allowed);
    QCOMPARE(f.desktop.messages.size(), allowed ? 0 : 1);
    if (!allowed) {
        const FakeDesktop::Message& message = f.desktop.messages.first();
        QCOMPARE(message.text, QStringLiteral("A layout cannot be named \"%1\".").arg(name));
        QCOMPARE(message.title, QStringLiteral("Tavlo"));
        QCOMPARE(message.icon, Desktop::Icon::Warning);
        QCOMPARE(w.layouts().currentName(), QStringLiteral("kept"));
    }
    // Compares two truth values: the status for a new layout must appear for accepted names and
    // must not for refused ones.
    QCOMPARE(ui(w).Lbl_CopyInfo->text() == FrmMain::NewLayoutStatus, allowed);
}

void LayoutControlsTest::deleteNeverErasesAnotherKey()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    (void)f.registry.SetDwordValue(MainKey, QStringLiteral("MainLeft"), 1500);
    (void)f.registry.SetDwordValue(SettingsRoot + QStringLiteral("Daily"), QStringLiteral("Hidden"), 1);
    // Names that came from "List.txt" as someone wrote it.
    setItems(*ui(w).lstLayout, {"mAIN", "Daily\\", "last"});
    for (const QString& name : {QStringLiteral("mAIN"), QStringLiteral("Daily\\")}) {
        // Row 0 in both passes: removing "mAIN" moves "Daily\" up to the first place. The check of
        // the current name guards this order.
        ui(w).lstLayout->setCurrentRow(0);
        QCOMPARE(w.layouts().currentName(), name);
        QTest::mouseClick(ui(w).btnDelLayout, Qt::LeftButton);
    }
    // The entries themselves can be deleted although Add would refuse such names; what must
    // survive are the keys they seem to point to.
    QCOMPARE(itemsOf(*ui(w).lstLayout), QStringList({"last"}));
    QCOMPARE(f.storedNumber(MainKey, QStringLiteral("MainLeft")), 1500);
    // The entry was "Daily\" with a backslash at its end. Deleting it must not be taken as
    // deleting the key "Daily".
    QCOMPARE(f.storedNumber(SettingsRoot + QStringLiteral("Daily"), QStringLiteral("Hidden")), 1);
}

// Supplies main() with the QApplication that widgets need. The class with Q_OBJECT is defined in
// this source file, so its moc output is included right after.
QTEST_MAIN(LayoutControlsTest)
#include "tst_LayoutControls.moc"
