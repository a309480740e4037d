// A stored window place brought back onto the screens there are now.
#include "gui/mainwindow/WindowPlace.h"

#include <QTest>

// Each row gives a stored top-left corner, the frame size and the usable area of each screen, and
// the corner the window must get.
class WindowPlaceTest : public QObject {
    Q_OBJECT

private slots:
    void placeOnScreens_data();
    void placeOnScreens();
};

void WindowPlaceTest::placeOnScreens_data()
{
    QTest::addColumn<QPoint>("stored");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QPoint>("placed");

    const QSize window(540, 400);
    const QRect laptop(0, 0, 1280, 870);    // a panel below
    const QRect right(1280, 0, 1920, 1050); // a second screen to the right
    const QRect small(0, 0, 640, 450);      // 1280 x 900 at scale 2
    QTest::newRow("on the screen: as stored") << QPoint(100, 200) << window << QList<QRect>{laptop} << QPoint(100, 200);
    QTest::newRow("on the second screen: as stored")
        << QPoint(2000, 500) << window << QList<QRect>{laptop, right} << QPoint(2000, 500);
    // Nothing of the title bar (y -450 to -420) is on the screen, so both coordinates are pulled
    // to the nearest edge.
    QTest::newRow("title bar above the screen") << QPoint(-45, -450) << window << QList<QRect>{laptop} << QPoint(0, 0);
    QTest::newRow("second screen gone") << QPoint(2000, 500) << window << QList<QRect>{laptop} << QPoint(740, 470);
    QTest::newRow("title bar below the panel: whole above it")
        << QPoint(300, 860) << window << QList<QRect>{laptop} << QPoint(300, 470);
    QTest::newRow("fits, title bar on the screen, bottom off it: wholly onto it")
        << QPoint(300, 200) << window << QList<QRect>{small} << QPoint(100, 50);
    QTest::newRow("fits, right part off the screen: wholly onto it")
        << QPoint(1000, 100) << window << QList<QRect>{laptop} << QPoint(740, 100);
    // Of the 540 pixels of title bar, 280 lie on the left screen and 260 on the right, so the left
    // one wins.
    QTest::newRow("fits, partly on each of two screens: wholly onto the one holding most of the title bar")
        << QPoint(1000, 700) << window << QList<QRect>{laptop, right} << QPoint(740, 470);
    // 500 does not fit in 450, so the bottom may hang off as long as the title bar is within the
    // area.
    QTest::newRow("taller than the screen, title bar on it: as stored")
        << QPoint(50, 100) << QSize(540, 500) << QList<QRect>{small} << QPoint(50, 100);
    QTest::newRow("taller than the screen, title bar below it: title bar onto it")
        << QPoint(50, 600) << QSize(540, 500) << QList<QRect>{small} << QPoint(50, 420);
    QTest::newRow("across two screens: onto the one holding most")
        << QPoint(1100, 100) << window << QList<QRect>{laptop, right} << QPoint(1280, 100);
    // Too big both ways: x goes to 0, which shows the left end of the title bar, and y to 450 - 30
    // = 420.
    QTest::newRow("wider than the screen: at its left edge")
        << QPoint(740, 526) << QSize(1078, 784) << QList<QRect>{small} << QPoint(0, 420);
    QTest::newRow("no screens known: as stored")
        << QPoint(-5000, 9000) << window << QList<QRect>{} << QPoint(-5000, 9000);
}

void WindowPlaceTest::placeOnScreens()
{
    QFETCH(QPoint, stored);
    QFETCH(QSize, frame);
    QFETCH(QList<QRect>, areas);
    QFETCH(QPoint, placed);
    // The leading :: is needed because this slot has the same name and would hide the free
    // function. The 30 is the title bar height behind the 420 in the table.
    QCOMPARE(::placeOnScreens(stored, frame, 30, areas), placed);
}

QTEST_GUILESS_MAIN(WindowPlaceTest)
#include "tst_WindowPlace.moc"
