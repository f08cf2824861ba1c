// The scroll bar that leaves out repaints which would change nothing on
// screen and paints in pieces: whatever its range, value and steps go
// through, the screen shows what Qt's own scroll bar paints in that state,
// and a bar that follows a growing log stops repainting once its thumb has
// settled at the end.

#include "ui/steady_scroll_bar.h"

#include <QApplication>
#include <QScreen>
#include <QStyleFactory>
#include <QtTest>

namespace {

struct Step
{
    int minimum;
    int maximum;
    int pageStep;
    int value;
};

// The bar's steps as flat groups of four numbers (minimum, maximum, page
// step, value), which the test table can hold.
QList<int> Flatten(const QList<Step> &steps)
{
    QList<int> flat;
    for (const Step &s : steps)
        flat << s.minimum << s.maximum << s.pageStep << s.value;
    return flat;
}

// A log of `lines` lines growing one by one, followed by a view of `shown` lines.
QList<Step> FollowingALog(int lines, int shown)
{
    QList<Step> steps;
    for (int n = 1; n <= lines; ++n) {
        const int last = std::max(0, n - shown);
        steps.append({0, last, shown, last});
    }
    return steps;
}

QImage Image(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

// Painted in pieces, the antialiased corner of a shape that a piece cuts can
// come out a few shades off; a thumb left behind or a part not painted
// differs in dozens of pixels and by far more.
bool LooksAlike(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    int off = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (p == q)
                continue;
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            if (most > 24 || ++off > 6)
                return false;
        }
    }
    return true;
}

// The bar in a window beside a scroll bar of Qt's own, which is given the
// bar's state whenever it is asked what it paints; both are in the same
// (active) window, so they are painted with the same palette.
struct BesideQtsOwn
{
    BesideQtsOwn(Qt::Orientation orientation, QSize size)
        : bar(orientation, &window)
        , plain(orientation, &window)
    {
        bar.setGeometry(QRect(QPoint(0, 0), size));
        const QPoint besides = orientation == Qt::Horizontal ? QPoint(0, size.height() + 4) : QPoint(size.width() + 4, 0);
        plain.setGeometry(QRect(besides, size));
        window.resize(plain.geometry().bottomRight().x() + 1, plain.geometry().bottomRight().y() + 1);
        // Away from the pointer, which would light the bar it rests on.
        window.move(QCursor::pos() + QPoint(100, 100));
        window.show();
    }

    QImage onScreen() const
    {
        return Image(window.screen()->grabWindow(window.winId(), bar.x(), bar.y(), bar.width(), bar.height()));
    }
    QImage qtsOwn()
    {
        plain.setRange(bar.minimum(), bar.maximum());
        plain.setPageStep(bar.pageStep());
        plain.setValue(bar.value());
        return Image(plain.grab());
    }

    QWidget window;
    SteadyScrollBar bar;
    QScrollBar plain;
};

class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestSteadyScrollBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void screenShowsTheState_data();
    void screenShowsTheState();
    void settledBarIsNotRepainted();
};

void TestSteadyScrollBar::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void TestSteadyScrollBar::screenShowsTheState_data()
{
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<int>>("steps");

    QTest::newRow("record log view following its growing log")
        << Qt::Vertical << QSize(14, 133) << Flatten(FollowingALog(300, 10));
    QTest::newRow("history bar at the end of a growing log")
        << Qt::Horizontal << QSize(522, 17) << Flatten([] {
               QList<Step> steps;
               for (int n = 2; n <= 400; ++n)
                   steps.append({0, n - 1, 100, n - 1});
               return steps;
           }());
    QTest::newRow("thumb moved back and forth")
        << Qt::Horizontal << QSize(300, 17)
        << Flatten({{0, 1000, 100, 0}, {0, 1000, 100, 500}, {0, 1000, 100, 1000}, {0, 1000, 100, 999},
                    {0, 1000, 100, 1}, {0, 1000, 100, 0}, {0, 1000, 100, 1000}});
    QTest::newRow("range shrunk below the value")
        << Qt::Vertical << QSize(17, 200)
        << Flatten({{0, 1000, 10, 900}, {0, 100, 10, 100}, {0, 50, 10, 50}, {0, 1000, 10, 50}, {0, 10, 10, 10}});
    QTest::newRow("page step changed")
        << Qt::Horizontal << QSize(400, 17)
        << Flatten({{0, 1000, 10, 500}, {0, 1000, 100, 500}, {0, 1000, 500, 500}, {0, 1000, 1000, 500},
                    {0, 1000, 1, 500}});
    QTest::newRow("empty range and back")
        << Qt::Vertical << QSize(14, 133)
        << Flatten({{0, 0, 10, 0}, {0, 50, 10, 50}, {0, 0, 10, 0}, {0, 1, 10, 1}, {0, 1, 10, 0}, {0, 0, 10, 0}});
    QTest::newRow("minimum moved")
        << Qt::Horizontal << QSize(300, 17)
        << Flatten({{0, 100, 10, 0}, {50, 100, 10, 50}, {50, 100, 10, 100}, {-100, 100, 10, -100}});
}

void TestSteadyScrollBar::screenShowsTheState()
{
    QFETCH(Qt::Orientation, orientation);
    QFETCH(QSize, size);
    QFETCH(QList<int>, steps);

    BesideQtsOwn f(orientation, size);
    SteadyScrollBar &bar = f.bar;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QVERIFY(!bar.underMouse());
    for (qsizetype i = 0; i + 3 < steps.size(); i += 4) {
        // As a log view sets them: range first, then the value.
        bar.setRange(steps[i], steps[i + 1]);
        bar.setPageStep(steps[i + 2]);
        bar.setValue(steps[i + 3]);
        QTRY_VERIFY_WITH_TIMEOUT(LooksAlike(f.onScreen(), f.qtsOwn()), 2000);
    }
}

void TestSteadyScrollBar::settledBarIsNotRepainted()
{
    BesideQtsOwn f(Qt::Vertical, QSize(14, 133));
    SteadyScrollBar &bar = f.bar;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Past a few hundred lines the thumb is as small as it gets, at the end.
    for (const Step &s : FollowingALog(500, 10)) {
        bar.setRange(s.minimum, s.maximum);
        bar.setValue(s.value);
    }
    QTest::qWait(50);
    PaintCounter counter;
    bar.installEventFilter(&counter);
    for (int n = 501; n <= 700; ++n) {
        bar.setRange(0, n - 10);
        bar.setValue(n - 10);
        QCoreApplication::processEvents();
    }
    QTest::qWait(50);
    QCOMPARE(counter.paints, 0);
    QVERIFY(LooksAlike(f.onScreen(), f.qtsOwn()));

    // Reading back in the log moves the thumb: that is painted.
    bar.setValue(100);
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 2000);
    QTRY_VERIFY_WITH_TIMEOUT(LooksAlike(f.onScreen(), f.qtsOwn()), 2000);
}

QTEST_MAIN(TestSteadyScrollBar)
#include "tst_steady_scroll_bar.moc"
