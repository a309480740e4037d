#include "gui/dialogs/LogItemDelegate.h"
#include "gui/dialogs/frmLog.h"
#include "log/LogStore.h"
#include "settings/Registry.h"
#include "settings/SettingsKeys.h"
#include "support/FakeDesktop.h"
#include "support/ThreadCpuTimer.h"

#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <memory>

class tst_frmLog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void restoresStoredSize_data();
    void restoresStoredSize();
    void okStoresSizeForNextStart();
    void storedSizeIsTheOuterSize();
    void okAndCloseBoxReportTheLogButton_data();
    void okAndCloseBoxReportTheLogButton();
    void countShownOnEveryShowing();
    void clearListKeepsCountUntilShownAgain();
    void listFollowsTheWindowsSize();
    void tooltipShowsTheLineUnderThePointer();
    void tooltipThroughTheViewsHelpEvent_data();
    void tooltipThroughTheViewsHelpEvent();
    void longestLineScrollsIntoView();
    void failureLinesInErrorColour_data();
    void failureLinesInErrorColour();
    void showLineScrollsItToTheTop_data();
    void showLineScrollsItToTheTop();
    void largeLogOpensQuickly();
    void screenshot();

private:
    std::unique_ptr<frmLog> makeWindow();
    void addLines(int count);
    // Needs a window and at least one line in the log; for an empty list Qt returns -1.
    int rowHeight() const { return m_window->List1()->sizeHintForRow(0); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Registry> m_registry;
    std::unique_ptr<LogStore> m_store;
    std::unique_ptr<frmLog> m_window;
    FakeDesktop m_desktop;
};

namespace {

// Twips in a pixel: 1440 to the inch at 96 pixels to the inch. The registry values are in twips,
// the widget sizes in pixels.
constexpr int Twips = 15;

} // namespace

void tst_frmLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_registry = std::make_unique<Registry>(m_dir->filePath(QStringLiteral("registry.db")));
    m_store = std::make_unique<LogStore>(m_dir->path(), m_desktop);
}

void tst_frmLog::cleanup()
{
    // The window goes first, as it was built on the store and the registry. The folder goes last,
    // because the registry's file lies in it.
    m_window.reset();
    m_store.reset();
    m_registry.reset();
    m_dir.reset();
}

std::unique_ptr<frmLog> tst_frmLog::makeWindow()
{
    return std::make_unique<frmLog>(*m_store, *m_registry);
}

void tst_frmLog::addLines(int count)
{
    // Numbering starts at 0 in each call, so two calls give lines with the same text. arg() fills
    // both places marked %1 with the number.
    for (int i = 0; i < count; ++i)
        m_store->log().appendLine(QStringLiteral("/home/ann/Source/file %1.txt  -->  /media/usb/file %1.txt").arg(i));
}

void tst_frmLog::restoresStoredSize_data()
{
    QTest::addColumn<QVariant>("width");
    QTest::addColumn<QVariant>("height");
    QTest::addColumn<QSize>("size");

    // In pixels the minimum is 313 by 343.
    const QSize minimum(4695 / Twips, 5145 / Twips);
    // An invalid QVariant stands for a value that is not in the registry.
    QTest::newRow("nothing stored: the minimum") << QVariant() << QVariant() << minimum;
    // 7500 / 15 = 500 and 6000 / 15 = 400.
    QTest::newRow("stored size") << QVariant(7500) << QVariant(6000) << QSize(500, 400);
    QTest::newRow("below the minimum is raised") << QVariant(1500) << QVariant(3000) << minimum;
    // The two directions are limited separately: 100 twips are 6 pixels and rise to 313, while
    // 7500 twips give a height of 500.
    QTest::newRow("width below, height above") << QVariant(100) << QVariant(7500) << QSize(minimum.width(), 500);
    QTest::newRow("negative") << QVariant(-7500) << QVariant(-1) << minimum;
    QTest::newRow("number as text") << QVariant("7500") << QVariant("6000") << QSize(500, 400);
    QTest::newRow("text that is no number: default") << QVariant("wide") << QVariant("") << minimum;
}

void tst_frmLog::restoresStoredSize()
{
    QFETCH(QVariant, width);
    QFETCH(QVariant, height);
    QFETCH(QSize, size);
    // Stores an int as a number and other valid values as text. An invalid value writes nothing,
    // which leaves the entry absent.
    const auto store = [this](const QString& name, const QVariant& value) {
        if (value.typeId() == QMetaType::Int)
            (void)m_registry->SetDwordValue(MainKey, name, value.toInt());
        else if (value.isValid())
            (void)m_registry->SetStringValue(MainKey, name, value.toString());
    };
    store(QStringLiteral("LogWidth"), width);
    store(QStringLiteral("LogHeight"), height);

    m_window = makeWindow();
    // The window has not been shown and has no frame yet, so its client size equals the stored
    // outer size.
    QCOMPARE(m_window->size(), size);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Log Window"));
    // Building the window must not show it.
    QVERIFY(!m_window->isVisible());
}

void tst_frmLog::okStoresSizeForNextStart()
{
    m_window = makeWindow();
    m_window->show();
    m_window->resize(520, 410);
    // The outer size is stored, frame included, as the window manager draws it.
    const QSize outer = m_window->frameGeometry().size();
    QTest::mouseClick(m_window->btnOK(), Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
    // With no frame, 520 by 410 pixels are stored as 7800 by 6150; a frame adds its own pixels
    // times 15.
    QCOMPARE(m_registry->GetValue(MainKey, QStringLiteral("LogWidth"), 0), SettingValue(outer.width() * Twips));
    QCOMPARE(m_registry->GetValue(MainKey, QStringLiteral("LogHeight"), 0), SettingValue(outer.height() * Twips));

    m_window = makeWindow();
    m_window->show();
    // The new window learns its frame after it is shown and then has to shrink its client area to
    // fit, so the outer size is retried.
    QTRY_COMPARE(m_window->frameGeometry().size(), outer);
    // Saving and restoring must not make the window grow or shrink by a frame at each start.
    QCOMPARE(m_window->size(), QSize(520, 410));
}

void tst_frmLog::storedSizeIsTheOuterSize()
{
    // A window manager's frame of 10 by 25 pixels: the client area is that much smaller.
    (void)m_registry->SetDwordValue(MainKey, QStringLiteral("LogWidth"), 7500);
    (void)m_registry->SetDwordValue(MainKey, QStringLiteral("LogHeight"), 6000);
    m_window = makeWindow();
    // Sets the frame by hand, so the sums below do not depend on the window manager the tests run
    // under.
    m_window->outerSize().setFrame(QSize(10, 25));
    // 7500 twips are 500 pixels, less 10 for the frame; 6000 are 400, less 25.
    QCOMPARE(m_window->size(), QSize(490, 375));
    m_window->accept();
    // The frame is added back before storing: (490 + 10) * 15 = 7500.
    QCOMPARE(m_registry->GetValue(MainKey, QStringLiteral("LogWidth"), 0), SettingValue(7500));
    QCOMPARE(m_registry->GetValue(MainKey, QStringLiteral("LogHeight"), 0), SettingValue(6000));
    // The minimum is the outer one too.
    m_window->resize(1, 1);
    // The client minimum is 303 by 318. With the frame it comes to 313 by 343 again, which is 4695
    // by 5145 twips with nothing lost to rounding.
    QCOMPARE(m_window->size(), QSize(4695 / Twips - 10, 5145 / Twips - 25));
    m_window->accept();
    QCOMPARE(m_registry->GetValue(MainKey, QStringLiteral("LogWidth"), 0), SettingValue(4695));
    QCOMPARE(m_registry->GetValue(MainKey, QStringLiteral("LogHeight"), 0), SettingValue(5145));
}

void tst_frmLog::okAndCloseBoxReportTheLogButton_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("OK, lines") << 3 << false;
    QTest::newRow("OK, empty log") << 0 << false;
    QTest::newRow("close box, lines") << 3 << true;
    QTest::newRow("close box, empty log") << 0 << true;
}

void tst_frmLog::okAndCloseBoxReportTheLogButton()
{
    QFETCH(int, lines);
    QFETCH(bool, closeBox);
    addLines(lines);
    m_window = makeWindow();
    // The spy is attached after construction and before the first showing, so the single signal
    // expected below covers the whole time from showing to hiding.
    QSignalSpy logButton(m_window.get(), &frmLog::logButtonEnabled);
    m_window->show();
    m_window->resize(400, 500);
    // Read while the window is still open, since the frame belongs to the shown window.
    const int outerWidth = m_window->frameGeometry().width();

    if (closeBox)
        QVERIFY(m_window->close());
    else
        m_window->btnOK()->click();

    QVERIFY(!m_window->isVisible());
    QCOMPARE(logButton.size(), 1);
    // The signal says whether there is a log worth opening: true for three lines, false for none.
    QCOMPARE(logButton[0][0].toBool(), lines > 0);
    QCOMPARE(m_registry->GetValue(MainKey, QStringLiteral("LogWidth"), 0), SettingValue(outerWidth * Twips));
    // Hiding keeps the log.
    QCOMPARE(m_store->log().count(), lines);
}

void tst_frmLog::countShownOnEveryShowing()
{
    m_window = makeWindow();
    // Until the first showing the label holds its initial text; the count is filled in by show().
    QCOMPARE(m_window->Lbl_ListInfo()->text(), QStringLiteral("Total in list: None"));
    m_window->show();
    QCOMPARE(m_window->Lbl_ListInfo()->text(), QStringLiteral("Total in list: 0"));
    m_window->accept();

    // Added while the window is hidden, so the next showing has to count afresh.
    addLines(42);
    m_window->show();
    QCOMPARE(m_window->Lbl_ListInfo()->text(), QStringLiteral("Total in list: 42"));
    // The label has to be wide enough for the longer number, or the text would be cut off.
    QVERIFY(m_window->Lbl_ListInfo()->width() >= m_window->Lbl_ListInfo()->sizeHint().width());
}

void tst_frmLog::clearListKeepsCountUntilShownAgain()
{
    addLines(5);
    // Puts the log on disk, so that the test can see the file disappear when the list is cleared.
    m_store->SaveLog();
    QVERIFY(QFile::exists(m_store->filePath()));
    m_window = makeWindow();
    QSignalSpy logButton(m_window.get(), &frmLog::logButtonEnabled);
    // click() does nothing on a disabled button, so the test enables it first.
    m_window->btnClear()->setEnabled(true);
    m_window->show();

    m_window->btnClear()->click();
    QCOMPARE(m_store->log().count(), 0);
    QVERIFY(!QFile::exists(m_store->filePath()));
    QVERIFY(!m_window->btnClear()->isEnabled());
    // Clearing empties the log at once but leaves the label alone; the new count of 0 appears at
    // the next showing.
    QCOMPARE(m_window->Lbl_ListInfo()->text(), QStringLiteral("Total in list: 5"));
    // The signal is sent on hiding and not on clearing, so it is still missing here and arrives
    // with the click on OK.
    QVERIFY(logButton.isEmpty());

    m_window->btnOK()->click();
    QCOMPARE(logButton.size(), 1);
    QCOMPARE(logButton[0][0].toBool(), false);
    m_window->show();
    QCOMPARE(m_window->Lbl_ListInfo()->text(), QStringLiteral("Total in list: 0"));
}

void tst_frmLog::listFollowsTheWindowsSize()
{
    m_window = makeWindow();
    m_window->show();
    // The minimum is the outer size's.
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    for (const QSize& asked : {QSize(600, 450), QSize(100, 100), QSize(313, 700)}) {
        m_window->resize(asked);
        const QSize size = m_window->size();
        // Without a frame, 100 by 100 is raised to 313 by 343, while 600 by 450 stays as it is.
        QCOMPARE(size, asked.expandedTo(QSize(313, 343) - frame));
        // The list fills all but the button strip on the right and the count strip below.
        QCOMPARE(m_window->List1()->geometry(), QRect(0, 0, size.width() - 1335 / Twips, size.height() - 375 / Twips));
        // mapTo() gives the button's place in the window whatever container it sits in, so it can
        // be compared with the list's edge.
        QVERIFY(m_window->btnClear()->mapTo(m_window.get(), QPoint(0, 0)).x() > m_window->List1()->geometry().right());
        QVERIFY(m_window->Lbl_ListInfo()->mapTo(m_window.get(), QPoint(0, 0)).y() >
                m_window->List1()->geometry().bottom());
    }
}

void tst_frmLog::tooltipShowsTheLineUnderThePointer()
{
    addLines(100);
    m_window = makeWindow();
    m_window->show();
    QListView* list = m_window->List1();
    list->scrollTo(m_store->log().index(10), QAbstractItemView::PositionAtTop);
    QCOMPARE(list->indexAt(QPoint(0, 0)).row(), 10);
    const int h = rowHeight();

    QCOMPARE(m_window->itemTipAt(2 * h + h / 2), QLatin1Char(' ') + m_store->log().line(12) + QLatin1Char(' '));
    QCOMPARE(m_window->itemTipAt(0), QLatin1Char(' ') + m_store->log().line(10) + QLatin1Char(' '));

    // Scrolled to the top, a pointer dragged above the list points at no line.
    list->scrollToTop();
    QCOMPARE(m_window->itemTipAt(-h), QString());
    QCOMPARE(m_window->itemTipAt(-1), QString());

    // Below the last line of a short log.
    m_store->clearList();
    addLines(2);
    // Two lines fill the heights from 0 to 2 * h - 1, so this point lies just below them.
    QCOMPARE(m_window->itemTipAt(2 * h + 1), QString());
    QCOMPARE(m_window->itemTipAt(h + 1), QLatin1Char(' ') + m_store->log().line(1) + QLatin1Char(' '));
}

void tst_frmLog::tooltipThroughTheViewsHelpEvent_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << QStringLiteral("second line");
    // The tags and the entity must appear in the tip as typed, not as bold text and an ampersand.
    QTest::newRow("markup and entities") << QStringLiteral(
        "/srv/photos/<b>Big</b> &amp; small.txt  -->  /media/<i>usb</i>/x.txt");
    // Rich text would fold these spaces into one.
    QTest::newRow("runs of spaces and a tab") << QStringLiteral("/a   b\tc  -->  /d");
    // Long enough to tempt a tooltip into wrapping, which the height check in the test would
    // catch.
    QTest::newRow("long line") << QStringLiteral("/home/ann/") + QStringLiteral("folder with spaces/").repeated(20) +
                                      QStringLiteral("file.txt  -->  /media/usb/file.txt");
}

void tst_frmLog::tooltipThroughTheViewsHelpEvent()
{
    QFETCH(QString, line);
    m_store->log().appendLine(QStringLiteral("first"));
    m_store->log().appendLine(line);
    m_window = makeWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QWidget* viewport = m_window->List1()->viewport();
    const int h = rowHeight();

    // What a person reads: the tooltip's text as its label renders it, on one line.
    const QPoint onSecond(5, h + h / 2);
    // Item views receive tooltip events through their viewport, so the event is sent there, with
    // the local point and the same point on the screen.
    QHelpEvent onLine(QEvent::ToolTip, onSecond, viewport->mapToGlobal(onSecond));
    QApplication::sendEvent(viewport, &onLine);
    QTRY_VERIFY(QToolTip::isVisible());
    QTextDocument shown;
    // Chooses between rich and plain text by Qt's own guess, so that the document reads the tip's
    // text the way a label does. The tip may thus contain escaped markup as long as the reader
    // sees the original line.
    if (Qt::mightBeRichText(QToolTip::text()))
        shown.setHtml(QToolTip::text());
    else
        shown.setPlainText(QToolTip::text());
    QCOMPARE(shown.toPlainText(), QLatin1Char(' ') + line + QLatin1Char(' '));
    QLabel* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // QTipLabel is a class internal to Qt and has no public header, so the tip is found by its
        // class name among the top-level widgets.
        if (widget->inherits("QTipLabel") && widget->isVisible())
            tip = qobject_cast<QLabel*>(widget);
    }
    QVERIFY(tip);
    // Less than two line heights means that the text was not wrapped.
    QVERIFY2(tip->height() < 2 * tip->fontMetrics().lineSpacing(), qPrintable(QString::number(tip->height())));

    // The log has two lines, so five rows down there is nothing to describe and the tip has to go
    // away.
    const QPoint below(5, 5 * h);
    QHelpEvent offLines(QEvent::ToolTip, below, viewport->mapToGlobal(below));
    QApplication::sendEvent(viewport, &offLines);
    QTRY_VERIFY(!QToolTip::isVisible());
}

void tst_frmLog::longestLineScrollsIntoView()
{
    addLines(50);
    const QString longest = QStringLiteral("/a/") + QString(300, 'x') + QStringLiteral("  -->  /b/end");
    // The long line comes last, below the rows visible at first, so its width must count before it
    // has been scrolled into view.
    m_store->log().appendLine(longest);
    m_window = makeWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QListView* list = m_window->List1();
    const int lineWidth = QFontMetrics(m_window->font()).horizontalAdvance(longest);
    // Scroll range plus visible width is the full width of the content. It has to cover the line,
    // with less than 40 pixels to spare, so that scrolling does not run far into empty space. The
    // first check is retried because the view may lay out its rows later.
    QTRY_VERIFY(list->horizontalScrollBar()->maximum() + list->viewport()->width() > lineWidth);
    QVERIFY(list->horizontalScrollBar()->maximum() + list->viewport()->width() < lineWidth + 40);
}

namespace {

// Fixed colours make the results independent of the desktop theme on the machine that runs the
// tests. The screenshot test borrows the dark set.
QPalette themePalette(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Base, dark ? QColor(0x23, 0x26, 0x29) : QColor(Qt::white));
    palette.setColor(QPalette::Text, dark ? QColor(0xee, 0xee, 0xee) : QColor(Qt::black));
    palette.setColor(QPalette::Highlight, dark ? QColor(0x3d, 0xae, 0xe9) : QColor(0x30, 0x8c, 0xc6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

} // namespace

void tst_frmLog::failureLinesInErrorColour_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("selected");
    // text: the palette's; error: a red; quiet: a grey between text and background.
    QTest::addColumn<QString>("colour");
    // Seven lines in two themes give 14 rows. The theme is part of the row's name, so a failure
    // shows where it happened.
    for (const bool dark : {false, true}) {
        const char* theme = dark ? "dark" : "light";
        QTest::addRow("%s, copy failed", theme)
            << dark << QStringLiteral("Copy failed: /s/a.txt  -->  /d/a.txt (Is a directory)") << false << "error";
        QTest::addRow("%s, folder skipped", theme)
            << dark << QStringLiteral("Folder skipped: /s/locked/ (Permission denied)") << false << "error";
        QTest::addRow("%s, file line", theme) << dark << QStringLiteral("/s/a.txt  -->  /d/a.txt") << false << "text";
        QTest::addRow("%s, header", theme)
            << dark << QStringLiteral("Copying started: 12/14/2005 - 1:10:05 PM") << false << "text";
        QTest::addRow("%s, link skipped", theme)
            << dark << QStringLiteral("Link skipped: /s/Music (a link to a folder)") << false << "quiet";
        // The selection's text colour reads on the highlight; the error colour need not.
        QTest::addRow("%s, selected failure", theme)
            << dark << QStringLiteral("Copy failed: /s/a.txt  -->  /d/a.txt (Is a directory)") << true << "text";
        QTest::addRow("%s, selected link skipped", theme)
            << dark << QStringLiteral("Link skipped: /s/gone (the link points nowhere)") << true << "text";
    }
}

// The colour the line is painted with, as the delegate hands it to the style;
// the tooltip keeps the line's plain text.
void tst_frmLog::failureLinesInErrorColour()
{
    QFETCH(bool, dark);
    QFETCH(QString, line);
    QFETCH(bool, selected);
    QFETCH(QString, colour);
    m_store->log().appendLine(line);
    m_window = makeWindow();
    auto* delegate = qobject_cast<LogItemDelegate*>(m_window->List1()->itemDelegate());
    QVERIFY(delegate);
    const QPalette palette = themePalette(dark);
    const QModelIndex index = m_store->log().index(0);

    QStyleOptionViewItem option;
    option.initFrom(m_window->List1());
    // Replaces the palette that initFrom() took from the widget, so the delegate chooses its
    // colours against the theme under test.
    option.palette = palette;
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (selected)
        option.state |= QStyle::State_Selected;
    // Calls the delegate directly and reads back what it would paint with, so no pixels have to be
    // compared.
    delegate->initStyleOption(&option, index);

    QCOMPARE(option.text, line);
    const QColor text = option.palette.color(QPalette::Active, QPalette::Text);
    if (colour == QLatin1String("text")) {
        QCOMPARE(text, palette.color(QPalette::Text));
    } else {
        if (colour == QLatin1String("error")) {
            // Counts as red when the red part is more than twice the larger of the other two: with
            // green and blue at 60, red has to be above 120.
            QVERIFY2(text.red() > 2 * std::max(text.green(), text.blue()), qPrintable(text.name()));
        } else {
            // Grey, and plainly apart from the other lines' text.
            QVERIFY2(std::max({text.red(), text.green(), text.blue()}) -
                             std::min({text.red(), text.green(), text.blue()}) <
                         16,
                     qPrintable(text.name()));
            // A grey close to the normal text colour would not stand out, so the two must differ
            // by a contrast above 2.
            QVERIFY2(LogItemDelegate::contrast(text, palette.color(QPalette::Text)) > 2, qPrintable(text.name()));
        }
        // The ratio as the guidelines define it: black on white is 21:1.
        QCOMPARE(qRound(LogItemDelegate::contrast(Qt::white, Qt::black)), 21);
        // Either colour must also be readable on the list's background, in the light theme and in
        // the dark one.
        const double ratio = LogItemDelegate::contrast(text, palette.color(QPalette::Base));
        QVERIFY2(ratio >= 4.5,
                 qPrintable(
                     QStringLiteral("%1 on %2: %3").arg(text.name(), palette.color(QPalette::Base).name()).arg(ratio)));
        // The colour has to be set for inactive windows as well, or the line would change its look
        // when the window loses the focus.
        QCOMPARE(option.palette.color(QPalette::Inactive, QPalette::Text), text);
    }
    QCOMPARE(LogItemDelegate::tipText(index), QLatin1Char(' ') + line + QLatin1Char(' '));
}

void tst_frmLog::showLineScrollsItToTheTop_data()
{
    QTest::addColumn<bool>("beforeShown");
    QTest::newRow("asked before the window is shown") << true;
    QTest::newRow("asked while it is shown") << false;
}

void tst_frmLog::showLineScrollsItToTheTop()
{
    QFETCH(bool, beforeShown);
    addLines(300);
    m_window = makeWindow();
    // The window has no final layout yet, so the request has to be kept and carried out when it is
    // shown.
    if (beforeShown)
        m_window->showLine(150);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    if (!beforeShown)
        m_window->showLine(150);
    QListView* list = m_window->List1();
    QCOMPARE(list->indexAt(QPoint(1, 1)).row(), 150);
    // Scrolling is not enough: the line also becomes the current and the selected one.
    QCOMPARE(list->currentIndex().row(), 150);
    QVERIFY(list->selectionModel()->isRowSelected(150, QModelIndex()));

    // Shown again later, the window stays where the user left it.
    list->scrollToTop();
    m_window->hide();
    m_window->show();
    QCOMPARE(list->indexAt(QPoint(1, 1)).row(), 0);
}

void tst_frmLog::largeLogOpensQuickly()
{
    addLines(100000);
    m_window = makeWindow();
    QListView* list = m_window->List1();

    ThreadCpuTimer timer;
    timer.start();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCoreApplication::processEvents();
    m_window->grab();
    const qint64 openMs = timer.elapsed();

    timer.start();
    list->scrollToBottom();
    m_window->grab();
    const QString tip = m_window->itemTipAt(0);
    const qint64 scrollMs = timer.elapsed();

    qInfo("100000 lines: opened in %lld ms of CPU time, scrolled to the end in %lld ms", openMs, scrollMs);
    QCOMPARE(m_window->Lbl_ListInfo()->text(), QStringLiteral("Total in list: 100000"));
    QVERIFY(tip.startsWith(QStringLiteral(" /home/ann/Source/file 99")));
    QVERIFY2(openMs < 300, qPrintable(QStringLiteral("opening took %1 ms").arg(openMs)));
    QVERIFY2(scrollMs < 300, qPrintable(QStringLiteral("scrolling took %1 ms").arg(scrollMs)));
}

// With TAVLO_SHOTS set to a folder, leaves a picture of the window there to look at.
void tst_frmLog::screenshot()
{
    const QString folder = qEnvironmentVariable("TAVLO_SHOTS");
    if (folder.isEmpty())
        QSKIP("TAVLO_SHOTS names no folder");
    m_store->log().appendLine(QStringLiteral("Copying started: 12/14/2026 - 1:10:05 PM"));
    // Fills the log so that the two failure lines fall among the last seven and are in view once
    // the list is scrolled to the bottom.
    addLines(295);
    m_store->log().appendLine(
        QStringLiteral("Copy failed: /home/ann/Source/report.odt  -->  /media/usb/report.odt (Is a directory)"));
    addLines(2);
    m_store->log().appendLine(QStringLiteral("Folder skipped: /home/ann/Source/locked/ (Permission denied)"));
    addLines(2);
    m_store->log().appendLine(QStringLiteral("Copying DONE: 12/14/2026 - 1:10:09 PM"));
    m_window = makeWindow();
    m_window->btnClear()->setEnabled(true);
    m_window->resize(560, 380);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->List1()->scrollToBottom();
    QVERIFY(m_window->grab().save(folder + QStringLiteral("/log-window.png")));
    // The failure lines on a dark theme's list.
    m_window->setPalette(themePalette(true));
    QVERIFY(m_window->grab().save(folder + QStringLiteral("/log-window-dark.png")));
    // An empty palette takes the dark colours off again before the last picture.
    m_window->setPalette(QPalette());
    // Asks for less than the minimum, so the window stops at its smallest size.
    m_window->resize(1, 1);
    QVERIFY(m_window->grab().save(folder + QStringLiteral("/log-window-minimum.png")));
}

QTEST_MAIN(tst_frmLog)
#include "tst_frmLog.moc"
