// A stored window place brought back onto the screens there are now.
#include "gui/mainwindow/WindowPlace.h"

#include <QTest>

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
    QTest::newRow("title bar above the screen") << QPoint(-45, -450) << window << QList<QRect>{laptop} << QPoint(0, 0);
    QTest::newRow("second screen gone") << QPoint(2000, 500) << window << QList<QRect>{laptop} << QPoint(740, 500);
    QTest::newRow("below the panel") << QPoint(300, 860) << window << QList<QRect>{laptop} << QPoint(300, 840);
    QTest::newRow("across two screens: onto the one holding most")
        << QPoint(1100, 100) << window << QList<QRect>{laptop, right} << QPoint(1280, 100);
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
    QCOMPARE(::placeOnScreens(stored, frame, 30, areas), placed);
}

QTEST_GUILESS_MAIN(WindowPlaceTest)
#include "tst_WindowPlace.moc"
