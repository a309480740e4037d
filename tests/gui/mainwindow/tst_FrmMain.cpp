// The main window's controls and the behaviour that lives in them.
#include "engine/Preview.h"
#include "engine/TargetCheck.h"
#include "log/LogPathText.h"
#include "log/LogStore.h"
#include "platform/SingleFileCopy.h"
#include "run/RunOptions.h"
#include "settings/Layouts.h"
#include "support/MainWindowControls.h"
#include "support/MainWindowFixture.h"
#include "support/TestFiles.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// The preview window's controls, found by their names as for the main window.
struct PreviewShown {
    // Each control is looked up by object name. The table view is dereferenced at once, so the
    // dialog must hold one with its model already set; a label that isn't found only leaves a null
    // pointer. The view's model is read rather than its painted cells, so rows can be checked
    // wherever the view is scrolled.
    explicit PreviewShown(const frmPreview& dialog)
        : files(dialog.findChild<QTableView*>(QStringLiteral("lstFiles"))->model())
        , totals(dialog.findChild<QLabel*>(QStringLiteral("lblTotals")))
        , warning(dialog.findChild<QLabel*>(QStringLiteral("lblWarning")))
    {}
    // As the tests below read them, column 0 says what happens to the file, column 1 its size and
    // column 2 its path in the target.
    QString text(int row, int column) const { return files->index(row, column).data().toString(); }

    // These pointers are borrowed from the dialog and must not be used after it is destroyed.
    // Build a new PreviewShown for each preview.
    const QAbstractItemModel* files;
    const QLabel* totals;
    const QLabel* warning;
};

// A source and a target folder, both made, in the fixture's folder.
std::pair<QByteArray, QByteArray> madeFolders(const MainWindowFixture& f)
{
    const QByteArray source = QFile::encodeName(f.dir.path()) + "/src";
    const QByteArray target = QFile::encodeName(f.dir.path()) + "/dst";
    TestFiles::makeFolder(source);
    TestFiles::makeFolder(target);
    return {source, target};
}

// A verified copy with its hash recorded; false where the disk keeps no extended attributes.
bool verifiedCopy(const QByteArray& from, const QByteArray& to)
{
    SingleFileCopy::CopyControl control;
    control.verify = true;
    const auto copied =
        SingleFileCopy::copy(FileAt{OpenFolder::byPath(from.left(from.lastIndexOf('/'))), from},
                             FileAt{OpenFolder::byPath(to.left(to.lastIndexOf('/'))), to}, false, false, control);
    return copied.ok() && copied.value().hashRecorded;
}

} // namespace

class FrmMainTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. The expected dates are written month first,
    // with a 12-hour clock, so the locale must be settled before any window reads or writes one.
    void initTestCase() { useUsLocale(); }

    void captionsAndInitialState();
    void noCaptionClipped();
    void accessKeyMovesFocus();
    void dateBoxFollowsCheckBox();
    void dateNormalisation_data();
    void dateNormalisation();
    void leavingDateBoxNormalises();
    void excludeBoxFollowsCheckBox();
    void updateEnabling_data();
    void updateEnabling();
    void swapTwiceRestoresAndSaves();
    void browseButtons();
    void buttonClickTakesFocus_data();
    void buttonClickTakesFocus();
    void clickOnSurfaceOpensAbout();
    void previewListsWhatCopyWould();
    void previewOfAMirrorRun();
    void previewCancelled();
    void checkTargetTellsAndLogs();
    void copyAgainRepairsFromTheSource();
};

void FrmMainTest::captionsAndInitialState()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    QCOMPARE(w.windowTitle(), QStringLiteral("Tavlo"));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Equal minimum and maximum sizes mean that the user cannot resize the window, which goes with
    // the absent maximise button.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(ui(w).chkHidden->text(), QStringLiteral("Copies hidden and system files also.  /H"));
    QCOMPARE(ui(w).chkReadOnly->text(), QStringLiteral("Overwrites read-only files  /R"));
    QCOMPARE(ui(w).chkSubDir->text(), QStringLiteral("Copies subdirectories) /S"));
    // Captions and tool tips are compared whole, so the spaces at both ends count as well.
    QCOMPARE(
        ui(w).btnCopy->toolTip(),
        QStringLiteral(" Start copying; right-click to preview the copy or to check the target's verified copies "));
    QCOMPARE(ui(w).btnOpen[1]->toolTip(), QStringLiteral(" Browse Folder... "));
    QCOMPARE(ui(w).btnDelLayout->toolTip(), QStringLiteral(" Delete Current Layout from list "));
    QCOMPARE(ui(w).Lbl_CopyInfo->text(), QStringLiteral("Status: READY"));
    QCOMPARE(ui(w).lstLayout->item(0)->text(), QStringLiteral("Task 1 (Copy)"));
    QVERIFY(!ui(w).btnLog->isEnabled());
    QVERIFY(!ui(w).btnUpdateLayout->isEnabled());
    QVERIFY(ui(w).chkAvslutt->isChecked());
    // The timer is set to 6000 ms, six seconds, but must not run until something starts it.
    QVERIFY(!ui(w).Timer1->isActive());
    QCOMPARE(ui(w).Timer1->interval(), 6000);
}

void FrmMainTest::noCaptionClipped()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    w.show();
    // The ampersand that marks an access key is not drawn, so it is removed before measuring. With
    // a padding of 20, for example, a caption 90 pixels wide needs a control at least 110 wide.
    const auto fits = [](QWidget* widget, const QString& text, int padding) {
        return widget->fontMetrics().horizontalAdvance(QString(text).remove(u'&')) + padding <= widget->width();
    };
    for (QCheckBox* box : w.findChildren<QCheckBox*>()) {
        // A check box draws its caption after the indicator and a gap. Both widths come from the
        // box's own style, so the test holds under whichever style is running.
        const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                              box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
        QVERIFY2(fits(box, box->text(), indicator), qPrintable(box->text()));
    }
    for (QLabel* label : w.findChildren<QLabel*>())
        QVERIFY2(fits(label, label->text(), 0), qPrintable(label->text()));
    // Eight pixels are allowed for the button's own edges; labels above need no such allowance.
    for (QPushButton* button : w.findChildren<QPushButton*>())
        QVERIFY2(fits(button, button->text(), 8), qPrintable(button->text()));
    // Every control lies whole inside its frame or the window; a dialog's layout places its own.
    for (QWidget* child : w.findChildren<QWidget*>()) {
        // Passed over are separate windows, widgets that belong to such a window, and direct
        // children of a list, none of which are placed on the main window's surface.
        if (child->isWindow() || child->window() != &w || !child->parentWidget() ||
            qobject_cast<QListWidget*>(child->parentWidget()))
            continue;
        // Scroll areas and line edits place their inner widgets themselves, and these may reach
        // outside the parent. inherits() goes by class name and so covers derived classes too.
        if (child->parentWidget()->inherits("QAbstractScrollArea") || child->parentWidget()->inherits("QLineEdit"))
            continue;
        // A child's geometry is given in its parent's coordinates, as is the parent's rect, so the
        // two compare directly. A child that just touches the edge still counts as inside.
        QVERIFY2(child->parentWidget()->rect().contains(child->geometry()),
                 qPrintable(child->objectName() + u' ' + child->metaObject()->className()));
    }
    // The frames end above the status strip.
    QVERIFY(ui(w).Frame1->geometry().bottom() < ui(w).PicBakgrunn->geometry().top());
}

void FrmMainTest::accessKeyMovesFocus()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    // A label's access key moves the focus to its buddy, so each label has to be paired with the
    // right box for the key press below to work.
    QCOMPARE(ui(w).Label1->buddy(), ui(w).txtFrom);
    QCOMPARE(ui(w).Label2->buddy(), ui(w).txtTo);
    QCOMPARE(ui(w).Label3->buddy(), ui(w).txtPattern);
    w.show();
    // Shortcuts and keyboard focus work only in the active window, so the key must not be sent
    // earlier.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier);
    // Retried for a while, as the focus change may need a turn of the event loop.
    QTRY_COMPARE(QApplication::focusWidget(), ui(w).txtTo);
}

void FrmMainTest::dateBoxFollowsCheckBox()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    // Cleared first so that the later setChecked(true) is a real change; setting a check box to
    // the state it already has emits no toggled signal.
    ui(w).chkDate->setChecked(false);
    ui(w).Text1->setText(QStringLiteral("1/1/2000"));
    ui(w).chkDate->setChecked(true);
    // Checking the box overwrites what was there with yesterday's date, which is 12/13/2005 under
    // the fixture's clock.
    QCOMPARE(ui(w).Text1->text(), QStringLiteral("12/13/2005"));
    // The window is never shown in this test, so isVisible() would be false either way. isHidden()
    // tells whether the box itself has been hidden.
    QVERIFY(!ui(w).Text1->isHidden());
    ui(w).Text1->setText(QStringLiteral("1/1/2000"));
    ui(w).chkDate->setChecked(false);
    QVERIFY(ui(w).Text1->isHidden());
    // Unchecking hides the box but leaves its text alone; the reset to yesterday comes with the
    // next check.
    QCOMPARE(ui(w).Text1->text(), QStringLiteral("1/1/2000"));
    ui(w).chkDate->setChecked(true);
    QCOMPARE(ui(w).Text1->text(), QStringLiteral("12/13/2005"));
}

void FrmMainTest::dateNormalisation_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    // True where the text can't be read as a date and the user must be told.
    QTest::addColumn<bool>("reported");

    // The fixture's day is thus 14 December 2005, and every expected "yesterday" in these tests
    // depends on it.
    QTest::newRow("empty is yesterday") << ""
                                        << "12/13/2005" << false;
    QTest::newRow("short form stays") << "3/4/2001"
                                      << "3/4/2001" << false;
    QTest::newRow("month name rewritten") << "March 4, 2001"
                                          << "3/4/2001" << false;
    // The year 01 is read as 2001, and the dashes become slashes.
    QTest::newRow("dashes and two-digit year") << "3-4-01"
                                               << "3/4/2001" << false;
    // The time is rewritten as well: 13:05 becomes 1:05:00 PM, with the seconds filled in.
    QTest::newRow("time kept after the date") << "3/4/2001 13:05"
                                              << "3/4/2001 1:05:00 PM" << false;
    // Unreadable text empties the box and does not fall back to yesterday as an empty box does.
    QTest::newRow("no date") << "soon"
                             << "" << true;
}

void FrmMainTest::dateNormalisation()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QFETCH(bool, reported);

    MainWindowFixture f;
    ui(f.w()).Text1->setText(typed);
    // Called directly, so these rows need neither a shown window nor focus;
    // leavingDateBoxNormalises covers the way there through the focus.
    f.w().normaliseDate();
    QCOMPARE(ui(f.w()).Text1->text(), result);
    QCOMPARE(f.desktop.messages.size(), reported ? 1 : 0);
    // Only a reported row has a message, and first() on an empty list is not allowed.
    if (reported) {
        QCOMPARE(f.desktop.messages.first().text, QStringLiteral("Invalid Date Entered for /D"));
        QCOMPARE(f.desktop.messages.first().title, QStringLiteral("Tavlo"));
        QCOMPARE(f.desktop.messages.first().icon, Desktop::Icon::None);
    }
}

void FrmMainTest::leavingDateBoxNormalises()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    // The date box is hidden while its check box is clear, and a hidden widget cannot take the
    // focus.
    ui(w).chkDate->setChecked(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    ui(w).Text1->setFocus();
    ui(w).Text1->clear();
    // In an active window setFocus delivers the focus-out event before it returns, so the result
    // can be compared at once without waiting.
    ui(w).txtPattern->setFocus(Qt::TabFocusReason);
    QCOMPARE(ui(w).Text1->text(), QStringLiteral("12/13/2005"));
}

void FrmMainTest::excludeBoxFollowsCheckBox()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    // Unlike the date box, the exclude box must keep its text through hiding and showing.
    ui(w).Text2->setText(QStringLiteral("keep me"));
    ui(w).chkExclude->setChecked(false);
    QVERIFY(ui(w).Text2->isHidden());
    ui(w).chkExclude->setChecked(true);
    QVERIFY(!ui(w).Text2->isHidden());
    QCOMPARE(ui(w).Text2->text(), QStringLiteral("keep me"));
}

void FrmMainTest::updateEnabling_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("input");
    // Whether the input should turn on the Update button, which is off in a new window.
    QTest::addColumn<bool>("enables");

    QTest::newRow("right press on an option box") << "chkSlashK"
                                                  << "right" << true;
    QTest::newRow("left click on an option box") << "chkHidden"
                                                 << "left" << true;
    // Toggling an option with the keyboard does not enable Update, though a mouse click on the
    // same box does.
    QTest::newRow("Space on an option box") << "chkHidden"
                                            << "space" << false;
    QTest::newRow("character in a folder box") << "txtFrom"
                                               << "a" << true;
    // In a text box a space is a typed character like others, so here the same input does enable
    // Update.
    QTest::newRow("space in the date box") << "Text1"
                                           << "space" << true;
    QTest::newRow("cursor key in a folder box") << "txtTo"
                                                << "left-arrow" << false;
    QTest::newRow("Delete in the pattern box") << "txtPattern"
                                               << "delete" << false;
    QTest::newRow("Tab in a folder box") << "txtFrom"
                                         << "tab" << false;
    QTest::newRow("Shift+Tab in the date box") << "Text1"
                                               << "backtab" << false;
    QTest::newRow("Tab in the exclude box") << "Text2"
                                            << "tab" << false;
    // This check box is an exception among the boxes tried here: a click on it leaves Update off.
    QTest::newRow("click on Exit after copying") << "chkAvslutt"
                                                 << "left" << false;
    QTest::newRow("character in the new task box") << "txtNewTask"
                                                   << "a" << false;
}

void FrmMainTest::updateEnabling()
{
    QFETCH(QString, control);
    QFETCH(QString, input);
    QFETCH(bool, enables);

    MainWindowFixture f;
    FrmMain& w = f.w();
    // The rows are built before any window exists, so they name their control and this map finds
    // it. at() throws for a name that is not listed, so a new row may need a new entry here.
    const std::map<QString, QWidget*> controls = {
        {"chkSlashK", ui(w).chkSlashK},   {"chkHidden", ui(w).chkHidden},   {"txtFrom", ui(w).txtFrom},
        {"Text1", ui(w).Text1},           {"Text2", ui(w).Text2},           {"txtTo", ui(w).txtTo},
        {"txtPattern", ui(w).txtPattern}, {"chkAvslutt", ui(w).chkAvslutt}, {"txtNewTask", ui(w).txtNewTask},
    };
    QWidget* target = controls.at(control);
    // The date and exclude boxes must be showing to take the focus. Setting the check boxes from
    // code must not itself enable Update, or the rows that expect false would fail.
    ui(w).chkDate->setChecked(true);
    ui(w).chkExclude->setChecked(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const auto* box = qobject_cast<QCheckBox*>(target);
    // Remembered for the Space rows; for a text box, box is null and this stays false.
    const bool before = box && box->isChecked();
    if (input == QLatin1String("right") || input == QLatin1String("left")) {
        QTest::mouseClick(target, input == QLatin1String("right") ? Qt::RightButton : Qt::LeftButton);
    } else if (input == QLatin1String("tab") || input == QLatin1String("backtab")) {
        // As the keyboard sends them: both keys carry a tab character.
        target->setFocus();
        const bool back = input == QLatin1String("backtab");
        QTest::sendKeyEvent(QTest::Click, target, back ? Qt::Key_Backtab : Qt::Key_Tab, QStringLiteral("\t"),
                            back ? Qt::ShiftModifier : Qt::NoModifier);
        // Shows that the key really moved the focus, so that a row expecting no effect can't pass
        // merely because the key never arrived.
        QVERIFY(!target->hasFocus());
    } else {
        target->setFocus();
        // Any input name not listed here, "a" among them, is sent as the A key.
        const Qt::Key key = input == QLatin1String("space")        ? Qt::Key_Space
                            : input == QLatin1String("left-arrow") ? Qt::Key_Left
                            : input == QLatin1String("delete")     ? Qt::Key_Delete
                                                                   : Qt::Key_A;
        QTest::keyClick(target, key);
    }
    QCOMPARE(ui(w).btnUpdateLayout->isEnabled(), enables);
    // Text1 also gets a space, but it has no checked state, so box is tested too.
    if (input == QLatin1String("space") && box)
        QCOMPARE(box->isChecked(), !before); // Space toggled it all the same
}

void FrmMainTest::swapTwiceRestoresAndSaves()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    // The swap is saved under the selected layout, so a layout has to be current; row 0 is "Task 1
    // (Copy)", the name used in the key below.
    ui(w).lstLayout->setCurrentRow(0);
    ui(w).txtFrom->setText(QStringLiteral("/a"));
    ui(w).txtTo->setText(QStringLiteral("/b"));
    QTest::mouseClick(ui(w).btnSwap, Qt::LeftButton);
    QCOMPARE(ui(w).txtFrom->text(), QStringLiteral("/b"));
    QCOMPARE(ui(w).txtTo->text(), QStringLiteral("/a"));
    const QString key = SettingsRoot + QStringLiteral("Task 1 (Copy)");
    // The swap reaches the stored settings at once, without a press on Update.
    QCOMPARE(f.storedText(key, QStringLiteral("FromPath")), QStringLiteral("/b"));
    QCOMPARE(f.storedText(key, QStringLiteral("ToPath")), QStringLiteral("/a"));
    // /a and /b became /b and /a; a second swap brings both the boxes and the stored paths back.
    QTest::mouseClick(ui(w).btnSwap, Qt::LeftButton);
    QCOMPARE(ui(w).txtFrom->text(), QStringLiteral("/a"));
    QCOMPARE(f.storedText(key, QStringLiteral("FromPath")), QStringLiteral("/a"));
    // The swap has already been stored, so nothing is left for Update to do.
    QVERIFY(!ui(w).btnUpdateLayout->isEnabled());
}

void FrmMainTest::browseButtons()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    ui(w).txtTo->setText(QStringLiteral("/tmp/start/"));
    // An empty optional makes the fake picker answer as if the user had cancelled, so the path
    // must stay as it was.
    f.desktop.setNextFolder(std::nullopt);
    QTest::mouseClick(ui(w).btnOpen[1], Qt::LeftButton);
    QCOMPARE(ui(w).txtTo->text(), QStringLiteral("/tmp/start/"));
    QVERIFY(ui(w).btnUpdateLayout->isEnabled()); // cancelled, but Update all the same
    QCOMPARE(f.desktop.pickerCalls.size(), 1);
    QCOMPARE(f.desktop.pickerCalls.first().first, QStringLiteral("Select an Folder"));
    // The picker starts in the folder from the box without its closing slash: "/tmp/start/" is
    // passed as "/tmp/start".
    QCOMPARE(f.desktop.pickerCalls.first().second, QStringLiteral("/tmp/start"));

    // Turned off again, as the cancelled pick left it on and the last check would otherwise prove
    // nothing.
    ui(w).btnUpdateLayout->setEnabled(false);
    f.desktop.setNextFolder(QStringLiteral("/chosen"));
    QTest::mouseClick(ui(w).btnOpen[0], Qt::LeftButton);
    QCOMPARE(ui(w).txtFrom->text(), QStringLiteral("/chosen"));
    QVERIFY(ui(w).btnUpdateLayout->isEnabled());
}

void FrmMainTest::buttonClickTakesFocus_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Help") << "btnHelp";
    QTest::newRow("F1: as a click on Help") << "F1";
    QTest::newRow("browse the source") << "btnOpen0";
    QTest::newRow("browse the target") << "btnOpen1";
    QTest::newRow("Swap") << "btnSwap";
}

// A click on a button takes the focus, so leaving the date box for it
// normalises the date before the button does its work; F1 does as a click on Help.
void FrmMainTest::buttonClickTakesFocus()
{
    QFETCH(QString, button);
    MainWindowFixture f;
    FrmMain& w = f.w();
    const std::map<QString, QAbstractButton*> buttons = {{"btnHelp", ui(w).btnHelp},
                                                         {"btnOpen0", ui(w).btnOpen[0]},
                                                         {"btnOpen1", ui(w).btnOpen[1]},
                                                         {"btnSwap", ui(w).btnSwap}};
    // F1 has no button of its own, so its row expects the focus on Help.
    QAbstractButton* target = buttons.at(button == "F1" ? QStringLiteral("btnHelp") : button);
    QString dateWhenHelpOpened;
    // The text is recorded at the moment the signal comes. Looking only after the click could not
    // tell whether the date was normalised before or after help opened.
    QObject::connect(&w, &FrmMain::helpRequested, [&] { dateWhenHelpOpened = ui(w).Text1->text(); });
    ui(w).chkDate->setChecked(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::mouseClick(ui(w).Text1, Qt::LeftButton);
    QVERIFY(ui(w).Text1->hasFocus());
    // Set from code, the text stays as written until the focus leaves the box.
    ui(w).Text1->setText(QStringLiteral("March 4, 2001"));

    int helpOpened = 0;
    QObject::connect(&w, &FrmMain::helpRequested, [&helpOpened] { ++helpOpened; });
    if (button == "F1")
        QTest::keyClick(ui(w).Text1, Qt::Key_F1);
    else
        QTest::mouseClick(target, Qt::LeftButton);
    QVERIFY(target->hasFocus());
    // Help opens exactly once for a click on it or for F1, and not at all for the other buttons.
    QCOMPARE(helpOpened, target == ui(w).btnHelp ? 1 : 0);
    QCOMPARE(ui(w).Text1->text(), QStringLiteral("3/4/2001"));
    if (target == ui(w).btnHelp)
        QCOMPARE(dateWhenHelpOpened, QStringLiteral("3/4/2001"));
}

void FrmMainTest::clickOnSurfaceOpensAbout()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    int opened = 0;
    QObject::connect(&w, &FrmMain::aboutRequested, [&opened] { ++opened; });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* surface = ui(w).btnCopy->parentWidget();
    // Between the Log button and "Exit after copying" nothing lies on the surface.
    const QPoint empty(ui(w).btnLog->geometry().right() + 4, ui(w).btnLog->geometry().center().y());
    // Guards the point chosen above: if a control were ever moved there, the click would land on
    // it and the test would no longer be about the bare surface.
    QCOMPARE(surface->childAt(empty), nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, empty);
    QCOMPARE(opened, 1);
    // A mouse event that a child ignores travels on to its parent. Clicks on a label, just inside
    // a frame's corner and on the status strip must therefore not be taken for clicks on the
    // surface, and the count stays at 1.
    QTest::mouseClick(ui(w).Label1, Qt::LeftButton);
    QTest::mouseClick(ui(w).Frame1, Qt::LeftButton, {}, QPoint(ui(w).Frame1->width() - 3, ui(w).Frame1->height() - 3));
    QTest::mouseClick(ui(w).PicBakgrunn, Qt::LeftButton);
    QCOMPARE(opened, 1);
}

void FrmMainTest::previewListsWhatCopyWould()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    const QByteArray source = QFile::encodeName(f.dir.path()) + "/src";
    const QByteArray target = QFile::encodeName(f.dir.path()) + "/dst";
    TestFiles::makeFolder(source);
    TestFiles::makeFolder(source + "/sub");
    TestFiles::writeFile(source + "/a.txt", "alpha");
    TestFiles::writeFile(source + "/sub/b.txt", "beta");
    ui(w).txtFrom->setText(QFile::decodeName(source));
    ui(w).txtTo->setText(QFile::decodeName(target));
    ui(w).txtPattern->setText(QStringLiteral("*.*"));
    // A window that has loaded no layout: every option as the test sets it, /S alone.
    for (QCheckBox* box : w.findChildren<QCheckBox*>())
        box->setChecked(box == ui(w).chkSubDir);
    QCOMPARE(ui(w).btnCopy->contextMenuPolicy(), Qt::CustomContextMenu);

    w.preview();
    frmPreview* dialog = w.previewDialog();
    QVERIFY(dialog);
    const PreviewShown shown(*dialog);
    QCOMPARE(shown.files->rowCount(), 2);
    QCOMPARE(shown.text(0, 0), QStringLiteral("new"));
    QCOMPARE(shown.text(0, 1), QStringLiteral("5 B")); // in the progress dialog's units
    QCOMPARE(shown.text(0, 2), QFile::decodeName(target + "/a.txt"));
    QVERIFY2(shown.totals->text().startsWith(QStringLiteral("2 files, 9 B; ")), qPrintable(shown.totals->text()));
    QVERIFY(shown.warning->isHidden());
    // The list of tavlo --run NAME --dry-run, which prints the same Preview.
    CopyOptions options;
    options.SubDir = true;
    const Preview::Result dryRun = Preview::of(QFile::decodeName(source), QFile::decodeName(target), options);
    QCOMPARE(qsizetype(dryRun.files.size()), shown.files->rowCount());
    for (int i = 0; i < shown.files->rowCount(); ++i)
        QCOMPARE(shown.text(i, 2), QFile::decodeName(dryRun.files[size_t(i)].target));
    // Nothing made, nothing logged.
    QVERIFY(!TestFiles::exists(target));
    QVERIFY(!ui(w).btnLog->isEnabled());
    dialog->close();

    // "Excludes named files" ticked with no text leaves out everything, and the preview says why.
    ui(w).chkExclude->setChecked(true);
    ui(w).Text2->clear();
    w.preview();
    QVERIFY(w.previewDialog());
    const PreviewShown excluded(*w.previewDialog());
    QCOMPARE(excluded.files->rowCount(), 0);
    QVERIFY(!excluded.warning->isHidden());
    QCOMPARE(excluded.warning->text(), RunOptions::emptyExcludeWarning(w.runOptions().value()));
    w.previewDialog()->close();
}

void FrmMainTest::previewCancelled()
{
    // Far more files than the walk can look at before the loop's first turn.
    MainWindowFixture f;
    FrmMain& w = f.w();
    const QByteArray source = QFile::encodeName(f.dir.path()) + "/src";
    TestFiles::makeFolder(source);
    for (int folder = 0; folder < 20; ++folder) {
        const QByteArray path = source + "/d" + QByteArray::number(folder);
        TestFiles::makeFolder(path);
        // Twenty folders of 200 files make 4000 in all. With too few, the walk could end before
        // the timer below fires, and there would be no progress dialog to cancel.
        for (int file = 0; file < 200; ++file)
            TestFiles::writeFile(path + "/f" + QByteArray::number(file));
    }
    ui(w).txtFrom->setText(QFile::decodeName(source));
    ui(w).txtTo->setText(f.dir.path() + QStringLiteral("/dst"));
    for (QCheckBox* box : w.findChildren<QCheckBox*>())
        box->setChecked(box == ui(w).chkSubDir);

    bool shown = false;
    // Queued before preview() is called, this runs once preview() lets the event loop turn. A
    // failed QVERIFY in here leaves only the lambda, but shown then stays false and the check
    // after preview() fails as well.
    QTimer::singleShot(0, &w, [&] {
        auto* progress = w.findChild<QProgressDialog*>();
        QVERIFY(progress);
        shown = progress->isVisible();
        progress->findChild<QPushButton*>()->click();
    });
    w.preview();
    QVERIFY(shown);
    // Ended, with no list that would lack files.
    QVERIFY(!w.previewDialog());
    QVERIFY(!w.findChild<QProgressDialog*>());
}

void FrmMainTest::checkTargetTellsAndLogs()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    const QByteArray target = QFile::encodeName(f.dir.path()) + "/dst";
    TestFiles::makeFolder(target);
    const QByteArray rotted = target + "/rotted";
    for (const QByteArray& path : {rotted, target + "/good"}) {
        TestFiles::writeFile(target + "/source", "content of " + path);
        if (!verifiedCopy(target + "/source", path))
            QSKIP("the scratch folder's file system takes no user extended attributes");
    }
    QVERIFY(TestFiles::rotByte(rotted, 0));
    ui(w).txtTo->setText(QFile::decodeName(target));
    ui(w).chkSubDir->setChecked(true);
    ui(w).chkRecourse->setChecked(false);

    w.checkTarget();
    QCOMPARE(f.desktop.messages.size(), 1);
    const FakeDesktop::Message& told = f.desktop.messages.first();
    QCOMPARE(told.icon, Desktop::Icon::Warning);
    QVERIFY2(told.text.startsWith(QStringLiteral("Checked 2 files: 1 failed, 0 changed since they were copied, 1 "
                                                 "without a recorded hash")),
             qPrintable(told.text));
    // The box names the file that failed, as the log does.
    QVERIFY2(told.text.contains(QStringLiteral("\n\nFailed:\n") + LogLine::pathText(rotted) + u'\n'),
             qPrintable(told.text));
    QVERIFY(told.text.contains(QStringLiteral("listed in the log")));
    // The box offers to copy it again; not taken, nothing more is done.
    QCOMPARE(f.desktop.offers, QStringList{QStringLiteral("Copy again")});
    // Logged as a run, in memory and in the file, and the log can be opened.
    const QString failed = TargetCheck::failedLine(QFile::decodeName(rotted));
    QVERIFY(f.logStore.log().lines().contains(failed));
    QVERIFY(TestFiles::readFile(QFile::encodeName(f.logStore.filePath())).contains(failed.toUtf8()));
    QVERIFY(ui(w).btnLog->isEnabled());
}

// "Copy again" in the check's box: the damaged copy is copied from the From
// folder, logged before the check's done line, and told in a box of its own.
void FrmMainTest::copyAgainRepairsFromTheSource()
{
    MainWindowFixture f;
    FrmMain& w = f.w();
    const auto [source, target] = madeFolders(f);
    TestFiles::writeFile(source + "/photo.jpg", QByteArray(5000, 'p'));
    if (!verifiedCopy(source + "/photo.jpg", target + "/photo.jpg"))
        QSKIP("the scratch folder's file system takes no user extended attributes");
    QVERIFY(TestFiles::rotByte(target + "/photo.jpg", 100));
    ui(w).txtFrom->setText(QFile::decodeName(source));
    ui(w).txtTo->setText(QFile::decodeName(target));

    f.desktop.setNextAnswer(true);
    w.checkTarget();
    QCOMPARE(f.desktop.offers, QStringList{QStringLiteral("Copy again")});
    QCOMPARE(f.desktop.messages.size(), 2);
    QCOMPARE(f.desktop.messages.last().text, QStringLiteral("1 copy copied again"));
    QCOMPARE(f.desktop.messages.last().icon, Desktop::Icon::Information);
    QCOMPARE(TestFiles::readFile(target + "/photo.jpg"), TestFiles::readFile(source + "/photo.jpg"));
    const QStringList lines = f.logStore.log().lines();
    const QString again = QStringLiteral("Copied again: %1  -->  %2")
                              .arg(LogLine::pathText(source + "/photo.jpg"), LogLine::pathText(target + "/photo.jpg"));
    QCOMPARE(lines.mid(lines.size() - 3, 2),
             (QStringList{TargetCheck::failedLine(LogLine::pathText(target + "/photo.jpg")), again}));
}

void FrmMainTest::previewOfAMirrorRun()
{
    // /J and /P: the rows say which replaced files go into history and what is gone; a guard is the warning.
    MainWindowFixture f;
    FrmMain& w = f.w();
    const auto [source, target] = madeFolders(f);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        TestFiles::writeFile(source + '/' + name, "new");
        TestFiles::writeFile(target + '/' + name, "old");
    }
    TestFiles::writeFile(target + "/gone.txt", "old");
    ui(w).txtFrom->setText(QFile::decodeName(source));
    ui(w).txtTo->setText(QFile::decodeName(target));
    ui(w).txtPattern->setText(QStringLiteral("*.*"));
    for (QCheckBox* box : w.findChildren<QCheckBox*>())
        box->setChecked(box == ui(w).chkSubDir || box == ui(w).chkOverCopy || box == ui(w).chkKeepHistory ||
                        box == ui(w).chkRemoveGone);

    w.preview();
    frmPreview* dialog = w.previewDialog();
    QVERIFY(dialog);
    const PreviewShown shown(*dialog);
    QCOMPARE(shown.files->rowCount(), 4);
    QCOMPARE(shown.text(0, 0), QStringLiteral("replaces, old to history"));
    QCOMPARE(shown.text(3, 0), QStringLiteral("to history"));
    QCOMPARE(shown.text(3, 2), QFile::decodeName(target + "/gone.txt"));
    QVERIFY(shown.warning->isHidden());
    dialog->close();

    // Two of three files gone: more than half, so the run would remove nothing.
    TestFiles::removeTree(source + "/b.txt");
    TestFiles::removeTree(source + "/c.txt");
    w.preview();
    dialog = w.previewDialog();
    QVERIFY(dialog);
    const PreviewShown refused(*dialog);
    QVERIFY(!refused.warning->isHidden());
    QVERIFY2(refused.warning->text().contains(QStringLiteral("Nothing removed: ")),
             qPrintable(refused.warning->text()));
    QVERIFY(TestFiles::exists(target + "/gone.txt"));
    dialog->close();
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(FrmMainTest)
#include "tst_FrmMain.moc"
