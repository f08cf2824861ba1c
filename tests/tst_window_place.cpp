#include "core/window_place.h"

#include <QtTest>

#include <limits>

// Where the main window opens, whatever the configuration holds.
class TestWindowPlace : public QObject
{
    Q_OBJECT
private slots:
    void fitsTheScreen_data();
    void fitsTheScreen();
};

namespace {
constexpr int Max = std::numeric_limits<int>::max();
constexpr int Min = std::numeric_limits<int>::min();
const QSize Minimum(557, 400);
const QRect Screen(0, 0, 1280, 1024);
const QRect Taskbar(0, 0, 1280, 994); // the same screen with a panel at the bottom
const QRect Right(1280, 0, 1920, 1080);
} // namespace

void TestWindowPlace::fitsTheScreen_data()
{
    QTest::addColumn<QList<int>>("file"); // left, top, width, height
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("expected");
    const QList<QRect> one{Taskbar};
    const QList<QRect> two{Screen, Right};
    QTest::newRow("the default, fits") << QList<int>{100, 100, 584, 703} << one << QRect(100, 100, 584, 703);
    QTest::newRow("huge size") << QList<int>{100, 100, 100000, 100000} << one << QRect(0, 0, 1280, 994);
    QTest::newRow("largest integers") << QList<int>{Max, Max, Max, Max} << one << QRect(0, 0, 1280, 994);
    QTest::newRow("smallest integers") << QList<int>{Min, Min, Min, Min} << one << QRect(100, 100, 557, 400);
    QTest::newRow("place near the largest, size fits")
        << QList<int>{Max - 10, 100, 584, 703} << one << QRect(100, 100, 584, 703);
    QTest::newRow("sticks out at the bottom") << QList<int>{100, 600, 584, 703} << one << QRect(100, 291, 584, 703);
    QTest::newRow("slightly left of the screen") << QList<int>{-8, -8, 584, 703} << one << QRect(0, 0, 584, 703);
    QTest::newRow("too small") << QList<int>{100, 100, 10, -5} << one << QRect(100, 100, 557, 400);
    QTest::newRow("mostly on the second screen")
        << QList<int>{1200, 50, 900, 700} << two << QRect(1280, 50, 900, 700);
    QTest::newRow("second screen, size of the first") << QList<int>{1500, 10, 1920, 1080} << two << Right;
    QTest::newRow("screen since removed") << QList<int>{4000, 100, 584, 703} << two << QRect(100, 100, 584, 703);
    QTest::newRow("screen smaller than the minimum")
        << QList<int>{0, 0, 800, 600} << QList<QRect>{QRect(0, 0, 480, 320)} << QRect(0, 0, 557, 400);
}

// The size is at most the screen's and at least the minimum, the window lies
// inside the screen that shows most of it, and no integer overflows.
void TestWindowPlace::fitsTheScreen()
{
    QFETCH(QList<int>, file);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, expected);
    QCOMPARE(FitWindowPlace(file[0], file[1], file[2], file[3], Minimum, screens, 0), expected);
}

QTEST_GUILESS_MAIN(TestWindowPlace)
#include "tst_window_place.moc"
