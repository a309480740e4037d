/*
 * Checks that fitting a list view gives its extent delegate the width of the longest item, and
 * that the horizontal scroll bar then reaches exactly that far. The width tests use a helper
 * window whose font is smaller than its list's, so measuring in the wrong font shows up as a wrong
 * number. The scrolling test needs a shown window, because the scroll range depends on the
 * viewport. After its lines are replaced by a short one, it fits again and expects no range at
 * all.
 */
#include "gui/widgets/FitListWidth.h"
#include "gui/widgets/HorizontalExtentDelegate.h"

#include <QListView>
#include <QListWidget>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

class tst_FitListWidth : public QObject {
    Q_OBJECT

private slots:
    void extentOfLongestItem_data();
    void extentOfLongestItem();
    void measuresInTheWindowsFont();
    void longestItemScrollsIntoView_data();
    void longestItemScrollsIntoView();
    void keepsTheViewsOwnExtentDelegate();
};

namespace {

// A window with a small font holding a list with a large one, as the log window's list may have.
struct Window {
    // Declared first because the view is created as its child; the window deletes the view.
    QWidget window;
    QListView* view = new QListView(&window);
    QStringListModel model;

    explicit Window(const QStringList& lines)
    {
        QFont small = window.font();
        small.setPointSize(8);
        window.setFont(small);
        QFont large = small;
        large.setPointSize(20);
        view->setFont(large);
        model.setStringList(lines);
        view->setModel(&model);
    }
};

} // namespace

void tst_FitListWidth::extentOfLongestItem_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("measured");

    QTest::newRow("empty list measures an empty item") << QStringList{} << QString();
    QTest::newRow("one item") << QStringList{"abc"} << "abc";
    QTest::newRow("most characters wins, not widest glyphs") << QStringList{"WWWW", "iiiii"} << "iiiii";
    QTest::newRow("first of equally long items") << QStringList{"ab", "WWWW", "iiii", "c"} << "WWWW";
    QTest::newRow("longest last") << QStringList{"a", "bb", "a much longer line"} << "a much longer line";
}

void tst_FitListWidth::extentOfLongestItem()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, measured);
    Window w(lines);

    FitListWidth(w.view);

    // The expected extent is the text plus one space, in the window's font, plus 10 pixels. For
    // the empty list that leaves the space and the 10.
    const int expected = QFontMetrics(w.window.font()).horizontalAdvance(measured + ' ') + 10;
    QCOMPARE(HorizontalExtentDelegate::of(w.view)->extent(), expected);
    QCOMPARE(ListExtentFor(measured, w.window.font()), expected);
}

void tst_FitListWidth::measuresInTheWindowsFont()
{
    Window w({"some line of the log"});
    FitListWidth(w.view);
    const int extent = HorizontalExtentDelegate::of(w.view)->extent();
    QVERIFY(extent < QFontMetrics(w.view->font()).horizontalAdvance("some line of the log "));
}

void tst_FitListWidth::longestItemScrollsIntoView_data()
{
    QTest::addColumn<bool>("listWidget");
    QTest::addColumn<bool>("uniformItems");
    QTest::newRow("list view, uniform items") << false << true;
    QTest::newRow("list view") << false << false;
    QTest::newRow("list widget") << true << false;
}

void tst_FitListWidth::longestItemScrollsIntoView()
{
    QFETCH(bool, listWidget);
    QFETCH(bool, uniformItems);
    const QStringList lines{"short", QString(200, 'x') + " end", "also short"};

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QListView* view = nullptr;
    QStringListModel model(lines);
    if (listWidget) {
        auto* list = new QListWidget;
        list->addItems(lines);
        view = list;
    } else {
        view = new QListView;
        view->setModel(&model);
    }
    view->setUniformItemSizes(uniformItems);
    // Per-pixel scrolling makes the bar count in pixels, so its maximum can be compared with
    // widths.
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    layout->addWidget(view);
    window.resize(200, 150);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    FitListWidth(view);
    const int extent = HorizontalExtentDelegate::of(view)->extent();
    // The view may lay out its items later, from the event loop, hence the retry. The range is
    // what the viewport cannot show: content width minus viewport width.
    QTRY_COMPARE(view->horizontalScrollBar()->maximum(), extent - view->viewport()->width());

    // Fitting again after the longest line is gone shrinks the extent.
    if (!listWidget) {
        model.setStringList({"short"});
        FitListWidth(view);
        QTRY_COMPARE(view->horizontalScrollBar()->maximum(), 0);
    }
}

void tst_FitListWidth::keepsTheViewsOwnExtentDelegate()
{
    QListView view;
    // The view owns the delegate as its parent; setItemDelegate does not take ownership.
    auto* own = new HorizontalExtentDelegate(&view);
    view.setItemDelegate(own);
    // No model is set here, so this also covers a view without one.
    FitListWidth(&view);
    QCOMPARE(view.itemDelegate(), own);
    QVERIFY(own->extent() > 0);
}

QTEST_MAIN(tst_FitListWidth)
#include "tst_FitListWidth.moc"
