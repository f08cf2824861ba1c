/*
 * Exercises ChartWidget through Qt Test: painting, automatic widening of the axis ranges, batched
 * change signals, and zooming and panning by mouse, wheel and keyboard. Painting checks grab the
 * widget offscreen into a QImage and look for exact colours at pixels computed with the widget's
 * own valueToPoint and plotArea, so they follow its mapping rather than fixed coordinates.
 * Interaction checks use a Window whose line edit holds the focus first, so the first click on the
 * chart can be told apart as a focusing click. QSignalSpy counts the changed, scaleChanged and
 * mouseMoved emissions, and each slot builds its own widgets.
 */
#include "core/chart_panel_logic.h"
#include "core/edition.h"
#include "core/record_log.h"
#include "ui/chart_panel.h"
#include "ui/chart_widget.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>

namespace {

// Distinct colours, none of them black, so the exact RGB of a pixel tells whether a curve, the
// background or the grid painted it, apart from the black axis lines.
const QColor Red(255, 0, 0);
const QColor Green(0, 160, 0);
const QColor Blue(0, 0, 255);
const QColor Background(250, 250, 210);
const QColor Grid(200, 0, 200);

// Whether colour appears within radius pixels of at.
bool colourNear(const QImage &image, QPointF at, const QColor &colour, int radius = 1)
{
    // Rounds at to the nearest pixel and scans a square of (2 * radius + 1) pixels a side, 3 by 3
    // for the default radius, skipping pixels outside the image; rgb() makes alpha opaque, so only
    // red, green and blue are compared.
    const QPoint centre = at.toPoint();
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p = centre + QPoint(dx, dy);
            if (image.rect().contains(p) && image.pixelColor(p).rgb() == colour.rgb())
                return true;
        }
    }
    return false;
}

// QRect bottom() and right() are inclusive, so the loops cover exactly width by height pixels;
// pixels outside the image are skipped, so callers may pass rectangles that run past its edges.
int countColour(const QImage &image, const QRect &area, const QColor &colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y) && image.pixelColor(x, y).rgb() == colour.rgb())
                ++n;
    return n;
}

// A chart in a window beside a line edit that holds the focus at first.
struct Window
{
    // The fixed range X 0 .. 100 and Y 0 .. 50 contains every point of addLine, so the expected
    // views and widths in the tests are computed from it.
    Window()
    {
        auto *layout = new QVBoxLayout(&top);
        edit = new QLineEdit(&top);
        graph = new ChartWidget(&top);
        layout->addWidget(edit);
        layout->addWidget(graph);
        top.resize(640, 420);
        graph->setMinX(0);
        graph->setMaxX(100);
        graph->setMinY(0);
        graph->setMaxY(50);
    }

    // Returns false if the window does not become active within the default wait, and the callers
    // then fail through QVERIFY; focusing the edit last leaves the chart unfocused.
    bool showActive()
    {
        top.show();
        top.activateWindow();
        if (!QTest::qWaitForWindowActive(&top))
            return false;
        edit->setFocus();
        return edit->hasFocus();
    }

    // 21 points at x = 0, 5, ..., 100 with y = 10 + x / 5, from 10 to 30, so at x = 50 the value
    // is 20 and the line stays inside the Y range.
    void addLine(int curve = 0)
    {
        for (int x = 0; x <= 100; x += 5)
            graph->addPoint(curve, x, 10 + x / 5.0);
    }

    // Sends the event straight to the chart with only a vertical angle delta, where 120 is one
    // notch, and an empty pixel delta.
    void wheel(QPoint at, int delta)
    {
        QWheelEvent event(at, graph->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(graph, &event);
    }

    // top is the parent of the layout, the edit and the chart, so destroying it deletes them; edit
    // and graph only point to them.
    QWidget top;
    QLineEdit *edit = nullptr;
    ChartWidget *graph = nullptr;
};

} // namespace

class TestChartWidget : public QObject
{
    Q_OBJECT
private slots:
    void paintsKnownLog();
    void newFontNewLabels();
    void pointMarksAndClipping();
    void widensAt100Only();
    void updateIsOneChange();
    void focusingClickOnlyFocuses();
    void clicksZoom();
    void noCurveNoMouseZoom();
    void dragPans();
    void wheelZoomsByHalfSteps();
    void keypadAndArrows();
};

// A known log through the chart panel, painted offscreen: curve, background and
// grid pixels where the view maths put them.
void TestChartWidget::paintsKnownLog()
{
    // The chart widget is looked up by its object name, so this relies on ChartPanel naming its
    // child "GraphM1".
    QWidget parent;
    RecordLog log;
    auto *chart = new ChartPanel(&parent, log, Edition::wide());
    ChartWidget *g = parent.findChild<ChartWidget *>(QStringLiteral("GraphM1"));
    chart->setRegionalFormat(RegionalFormat::russian());
    g->setGeometry(0, 0, 640, 480);
    chart->applyColours({ChartPanel::colourToInt(Red), ChartPanel::colourToInt(Green), ChartPanel::colourToInt(Blue),
                         ChartPanel::colourToInt(Background), ChartPanel::colourToInt(Grid)});
    chart->applyAxisRanges(); // X 0 .. 150, Y 12 .. 38, at 101 %
    // 150 records with T1 fixed at 30, T3 at 25 and T2 rising by 0.1 from 20.0, written with the
    // Russian regional format used for the panel.
    for (int i = 0; i < 150; ++i) {
        const QString t2 = chartpanel::FormatTemperature00(20.0 + i / 10.0, RegionalFormat::russian());
        log.append(QStringLiteral("T1=30,0  T2=%1  T3=25,0  HM=60  OUT=________  14.12.24 9:05:07").arg(t2));
    }
    chart->plotWindow(149);

    const QImage image = g->grab().toImage();
    QCOMPARE(image.size(), QSize(640, 480));
    const QRectF plot = g->plotArea();
    QVERIFY(plot.left() > 10 && plot.right() < 640 && plot.bottom() < 480);

    // T2 of record 80 is 20 + 80 / 10 = 28, so green is drawn where T2 lies; red and blue sit on
    // their constant levels of 30 and 25.
    QVERIFY(colourNear(image, g->valueToPoint(QPointF(52.5, 30.0)), Red));
    QVERIFY(colourNear(image, g->valueToPoint(QPointF(80, 28.0)), Green));
    QVERIFY(colourNear(image, g->valueToPoint(QPointF(120, 25.0)), Blue));
    // Between grid lines and away from the curves: the background.
    QCOMPARE(image.pixelColor(g->valueToPoint(QPointF(53, 37)).toPoint()), Background);
    // Grid lines at round values: Y = 20 and X = 100 (ticks of any step of 1, 2, 5,
    // 10, 20 or 50).
    const QPointF y20 = g->valueToPoint(QPointF(75, 20));
    // Only the coordinate across the grid line is rounded; along the line truncation cannot leave
    // it.
    QCOMPARE(image.pixelColor(QPoint(int(y20.x()), int(std::round(y20.y())))), Grid);
    const QPointF x100 = g->valueToPoint(QPointF(100, 37));
    QCOMPARE(image.pixelColor(QPoint(int(std::round(x100.x())), int(x100.y()))), Grid);
    // The axis lines are black.
    const QPointF y35 = g->valueToPoint(QPointF(0, 35));
    // The left axis is checked at plot.left() and the bottom axis at plot.bottom(), each rounded
    // onto the pixel row or column.
    QCOMPARE(image.pixelColor(QPoint(int(std::round(plot.left())), int(y35.y()))), QColor(Qt::black));
    QCOMPARE(image.pixelColor(QPoint(int(plot.center().x()), int(std::round(plot.bottom())))), QColor(Qt::black));
    // The margins carry no curve.
    QCOMPARE(countColour(image, QRect(0, 0, int(plot.left()) - 1, 480), Red), 0);
    QCOMPARE(countColour(image, QRect(0, int(plot.bottom()) + 2, 640, 480), Blue), 0);
}

// The scale labels follow a change of font at once, as in a chart that had
// that font from the start.
void TestChartWidget::newFontNewLabels()
{
    QFont big = QApplication::font();
    // Six points larger than the application font, so the labels change size visibly.
    big.setPointSize(big.pointSize() + 6);
    auto chart = [](ChartWidget &g) {
        g.resize(400, 300);
        g.setMinX(0);
        g.setMaxX(150);
        g.setMinY(20);
        g.setMaxY(45);
        g.setGridX(true);
        g.setGridY(true);
        for (int x = 0; x <= 150; x += 10)
            g.addPoint(0, x, 30 + x / 20.0);
    };
    ChartWidget changed;
    chart(changed);
    // Painting once before setFont makes the chart lay out its labels with the old font, which the
    // final comparison must show replaced.
    changed.grab();
    changed.setFont(big);
    ChartWidget fresh;
    // Here the font is set before any data, so this chart stands for the expected result.
    fresh.setFont(big);
    chart(fresh);
    QCOMPARE(changed.grab().toImage(), fresh.grab().toImage());
}

void TestChartWidget::pointMarksAndClipping()
{
    ChartWidget g;
    g.resize(500, 300);
    g.setBackgroundColour(Background);
    g.setCurveColour(0, Red);
    g.setCurveColour(1, Blue);
    g.setMinX(0);
    g.setMaxX(100);
    g.setMinY(0);
    g.setMaxY(50);
    for (int x = 0; x <= 100; x += 10)
        g.addPoint(0, x, 30);
    g.addPoint(1, 50, 10); // one point is no curve

    QImage image = g.grab().toImage();
    // A 7 by 7 square centred on the value at height 30 for the given x.
    auto box = [&g](double x) {
        const QPoint p = g.valueToPoint(QPointF(x, 30)).toPoint();
        return QRect(p - QPoint(3, 3), QSize(7, 7));
    };
    QVERIFY(colourNear(image, g.valueToPoint(QPointF(50, 30)), Red));
    const int plainLine = countColour(image, box(50), Red);
    // A horizontal line through the 7 by 7 square covers at most two rows of seven pixels, so 14
    // bounds the plain line.
    QVERIFY(plainLine <= 14);
    QCOMPARE(countColour(image, image.rect(), Blue), 0);

    g.setPointMarks(true);
    image = g.grab().toImage();
    // A filled square around every point but the first.
    QVERIFY(countColour(image, box(50), Red) >= plainLine + 10);
    // Point 10 is checked as well as 50, so marks are tested away from the middle too.
    QVERIFY(countColour(image, box(10), Red) >= plainLine + 10);
    QCOMPARE(countColour(image, image.rect(), Blue), 0); // no marks for a single point either

    // Zoomed about the centre, the line runs past both sides of the plot and is cut
    // at its edges.
    g.setPointMarks(false);
    // Each keypad plus raises the scale by 100, from 100 to 200 to 300.
    QTest::keyClick(&g, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(&g, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(g.scale(), 300);
    image = g.grab().toImage();
    const QRectF plot = g.plotArea();
    QVERIFY(g.view().minX > 0 && g.view().maxX < 100);
    const int row = int(std::round(g.valueToPoint(QPointF(50, 30)).y()));
    QVERIFY(countColour(image, QRect(0, row - 1, int(plot.left()) - 1, 3), Red) == 0);
    QVERIFY(countColour(image, QRect(int(plot.right()) + 2, row - 1, 500, 3), Red) == 0);
    // Red over more than half the width of the plot shows the line is still drawn inside it.
    QVERIFY(countColour(image, QRect(int(plot.left()) + 2, row - 1, int(plot.width()) - 4, 3), Red) > plot.width() / 2);
}

void TestChartWidget::widensAt100Only()
{
    // minX is left at its default, which the check below expects to be 0.
    ChartWidget g;
    g.resize(400, 300);
    g.setMaxX(150);
    g.setMinY(12);
    g.setMaxY(38);
    // 39.5 lies above maxY = 38, yet a single point does not widen the range.
    g.addPoint(0, 149, 39.5);
    g.grab(); // one point: nothing widens
    QCOMPARE(g.maxY(), 38.0);
    // A second point makes curve 0 a curve, and the next paint widens the range to its exact
    // extremes, here maxX 160, minY 10 and maxY 39.5; minX stays 0 as no point lies below it.
    g.addPoint(0, 160, 10);
    g.addPoint(1, 3, std::nan("")); // not a number: ignored
    g.grab();
    QCOMPARE(g.maxX(), 160.0);
    QCOMPARE(g.maxY(), 39.5);
    QCOMPARE(g.minY(), 10.0);
    QCOMPARE(g.minX(), 0.0);

    g.setMaxX(150);
    g.setMinY(12);
    g.setMaxY(38);
    // With the same out-of-range points but a scale of 101, painting leaves the ranges as set.
    g.setScale(101);
    g.grab();
    QCOMPARE(g.maxX(), 150.0);
    QCOMPARE(g.maxY(), 38.0);
}

void TestChartWidget::updateIsOneChange()
{
    ChartWidget g;
    QSignalSpy changes(&g, &ChartWidget::changed);
    // Updates nest: changed is emitted once, and only when the outermost endUpdate closes the
    // batch.
    g.beginUpdate();
    g.beginUpdate();
    for (int i = 0; i < 3; ++i)
        g.clearPoints(i);
    for (int i = 0; i < 1000; ++i)
        g.addPoint(i % 3, i, i);
    g.endUpdate();
    QCOMPARE(changes.count(), 0);
    g.endUpdate();
    QCOMPARE(changes.count(), 1);
    g.endUpdate(); // unbalanced: harmless
    // The extra endUpdate leaves no count behind, so this change is emitted at once.
    g.setMaxY(80);
    QCOMPARE(changes.count(), 2);
    // Curve 1 receives i = 1, 4, ..., 997, that is (997 - 1) / 3 + 1 = 333 points.
    QCOMPARE(g.pointCount(1), 333);
    g.addPoint(7, 1, 1); // no such curve
    QCOMPARE(g.pointCount(7), 0);
}

void TestChartWidget::focusingClickOnlyFocuses()
{
    Window w;
    w.addLine();
    QVERIFY(w.showActive());
    const QPoint at = w.graph->plotArea().center().toPoint() + QPoint(40, 20);
    // The chart is unfocused, so this click only takes the focus, yet it still records the focus
    // point.
    QTest::mouseClick(w.graph, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(w.graph->hasFocus());
    QCOMPARE(w.graph->scale(), 100);
    QCOMPARE(w.graph->focusPoint(), QPointF(at));

    const QPoint next = at - QPoint(80, 30);
    // Now the chart has the focus, so the click zooms one step to 200.
    QTest::mouseClick(w.graph, Qt::LeftButton, Qt::NoModifier, next);
    QCOMPARE(w.graph->scale(), 200);
    QCOMPARE(w.graph->focusPoint(), QPointF(next));
}

void TestChartWidget::clicksZoom()
{
    Window w;
    w.addLine();
    QVERIFY(w.showActive());
    w.graph->setFocus();
    const QPoint centre = w.graph->plotArea().center().toPoint();
    QSignalSpy scales(w.graph, &ChartWidget::scaleChanged);
    const QPointF clicked = w.graph->pointToValue(centre);
    QTest::mouseClick(w.graph, Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(w.graph->scale(), 200);
    // The view is centred on the values that were under the click.
    const QPointF middle = w.graph->pointToValue(w.graph->plotArea().center());
    // A tolerance is used because the values pass through a pixel-to-value round trip.
    QVERIFY(std::fabs(middle.x() - clicked.x()) < 1e-6 && std::fabs(middle.y() - clicked.y()) < 1e-6);
    QTest::mouseClick(w.graph, Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(w.graph->scale(), 300);
    QCOMPARE(scales.count(), 2);
    QCOMPARE(scales.last().first().toInt(), 300);
    // The visible width is the full width divided by scale / 100: 100 / 3 at 300, and 25 at 400 in
    // dragPans.
    QCOMPARE(w.graph->view().width(), 100.0 / 3);

    // Right and middle buttons each zoom out by one step of 100.
    QTest::mouseClick(w.graph, Qt::RightButton, Qt::NoModifier, centre);
    QCOMPARE(w.graph->scale(), 200);
    QTest::mouseClick(w.graph, Qt::MiddleButton, Qt::NoModifier, centre);
    QCOMPARE(w.graph->scale(), 100);
    QTest::mouseClick(w.graph, Qt::RightButton, Qt::NoModifier, centre); // never below 100
    QCOMPARE(w.graph->scale(), 100);
}

// A single point is no curve: mouse buttons and wheel neither zoom nor move the
// focus point, while the keypad keys still change Scale.
void TestChartWidget::noCurveNoMouseZoom()
{
    Window w;
    w.graph->addPoint(0, 50, 20);
    QVERIFY(w.showActive());
    const QPoint at = w.graph->plotArea().center().toPoint();
    QTest::mouseClick(w.graph, Qt::LeftButton, Qt::NoModifier, at); // focuses
    QVERIFY(w.graph->hasFocus());
    QTest::mouseClick(w.graph, Qt::LeftButton, Qt::NoModifier, at);
    w.wheel(at, -120);
    QCOMPARE(w.graph->scale(), 100);
    // (0, 0) is the focus point before any accepted zoom; neither the click nor the wheel set it.
    QCOMPARE(w.graph->focusPoint(), QPointF(0, 0));
    // Keypad zoom does not depend on the data, so it still steps the scale.
    QTest::keyClick(w.graph, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(w.graph->scale(), 200);
}

void TestChartWidget::dragPans()
{
    Window w;
    w.addLine();
    QVERIFY(w.showActive());
    w.graph->setFocus();
    QSignalSpy moves(w.graph, &ChartWidget::mouseMoved);
    const QPoint centre = w.graph->plotArea().center().toPoint();

    // At 100 a drag does nothing, and releasing after it does not zoom.
    QTest::mousePress(w.graph, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(w.graph, centre + QPoint(40, 0));
    QTest::mouseRelease(w.graph, Qt::LeftButton, Qt::NoModifier, centre + QPoint(40, 0));
    QCOMPARE(w.graph->scale(), 100);
    QVERIFY(w.graph->view().minX == 0.0);

    // Three steps give 400, a view of 25 units in X.
    QTest::keyClick(w.graph, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(w.graph, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(w.graph, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(w.graph->scale(), 400);
    const ValueRange before = w.graph->view();
    const QPoint pressed = centre + QPoint(-30, 10);
    const QPointF valueUnderPress = w.graph->pointToValue(pressed);
    // Drops the movements reported by the drag above, so the count below covers only this drag.
    moves.clear();
    QTest::mousePress(w.graph, Qt::LeftButton, Qt::NoModifier, pressed);
    QTest::mouseMove(w.graph, pressed + QPoint(20, -5));
    QTest::mouseMove(w.graph, pressed + QPoint(60, -15));
    QCOMPARE(moves.count(), 2); // every movement is reported, also during the drag
    QCOMPARE(moves.last().first().toPoint(), pressed + QPoint(60, -15));
    // The value under the pointer after the drag equals the one under the press: the content
    // follows the pointer.
    const QPointF followed = w.graph->pointToValue(pressed + QPoint(60, -15));
    QVERIFY(std::fabs(followed.x() - valueUnderPress.x()) < 1e-6);
    QVERIFY(std::fabs(followed.y() - valueUnderPress.y()) < 1e-6);
    QTest::mouseRelease(w.graph, Qt::LeftButton, Qt::NoModifier, pressed + QPoint(60, -15));
    QCOMPARE(w.graph->scale(), 400); // a drag does not zoom
    // Dragging to the right shows smaller X values.
    QVERIFY(w.graph->view().minX < before.minX);
    QCOMPARE(w.graph->focusPoint(), QPointF(pressed + QPoint(60, -15)));

    // A drag far to the right stops at the start of the axis range.
    QTest::mousePress(w.graph, Qt::LeftButton, Qt::NoModifier, centre);
    // 2000 pixels would push minX below 0; the view is clamped at the start and keeps its width of
    // 25.
    QTest::mouseMove(w.graph, centre + QPoint(2000, 0));
    QTest::mouseRelease(w.graph, Qt::LeftButton, Qt::NoModifier, centre + QPoint(2000, 0));
    QCOMPARE(w.graph->view().minX, 0.0);
    QCOMPARE(w.graph->view().width(), 25.0);
}

void TestChartWidget::wheelZoomsByHalfSteps()
{
    Window w;
    w.addLine();
    QVERIFY(w.showActive());
    const QPoint at = w.graph->plotArea().center().toPoint() + QPoint(50, -20);
    // Each notch changes the scale by half a step, 50.
    w.wheel(at, -120); // towards the user: in
    QCOMPARE(w.graph->scale(), 150);
    QCOMPARE(w.graph->focusPoint(), QPointF(at));
    w.wheel(at, -120);
    QCOMPARE(w.graph->scale(), 200);
    w.wheel(at, 120);
    QCOMPARE(w.graph->scale(), 150);
    // Slices of a notch from a smooth-scrolling device add up to one step.
    w.wheel(at, 60);
    QCOMPARE(w.graph->scale(), 150);
    w.wheel(at, 60);
    QCOMPARE(w.graph->scale(), 100);
}

void TestChartWidget::keypadAndArrows()
{
    Window w;
    w.addLine();
    QVERIFY(w.showActive());
    w.graph->setFocus();
    ChartWidget *g = w.graph;

    // Arrows and keypad minus do nothing at 100.
    QTest::keyClick(g, Qt::Key_Right);
    QTest::keyClick(g, Qt::Key_Minus, Qt::KeypadModifier);
    QCOMPARE(g->scale(), 100);
    // Neither arrows nor keypad minus set a focus point at 100.
    QCOMPARE(g->focusPoint(), QPointF(0, 0));
    // The main keyboard's plus is not the keypad's.
    QTest::keyClick(g, Qt::Key_Plus);
    QCOMPARE(g->scale(), 100);

    QTest::keyClick(g, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(g->scale(), 200);
    // Keypad zoom centres on the plot area.
    QCOMPARE(g->focusPoint(), g->plotArea().center());
    QTest::keyClick(g, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(g, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(g->scale(), 400);

    const QRectF plot = g->plotArea();
    // X units per pixel, used to turn key movements into expected value shifts.
    const double perPixel = g->view().width() / plot.width();
    ValueRange before = g->view();
    QTest::keyClick(g, Qt::Key_Right); // content 10 pixels to the right
    QVERIFY(std::fabs(g->view().minX - (before.minX - 10 * perPixel)) < 1e-9);
    before = g->view();
    QTest::keyClick(g, Qt::Key_Left, Qt::ControlModifier);
    // Ctrl with an arrow moves by the widget width less the left margin and 10 pixels, capped so
    // maxX does not pass 100.
    const double expected = std::min(before.minX + (g->width() - plot.left() - 10) * perPixel, 100 - before.width());
    QVERIFY(std::fabs(g->view().minX - expected) < 1e-9);
    before = g->view();
    QTest::keyClick(g, Qt::Key_Up);
    QVERIFY(g->view().minY < before.minY);
    // Two large steps down are enough to reach the top, where maxY is held at 50.
    QTest::keyClick(g, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(g, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(g->view().maxY, 50.0);

    QTest::keyClick(g, Qt::Key_Minus, Qt::KeypadModifier);
    QCOMPARE(g->scale(), 300);
    // Keypad asterisk goes straight back to 100 and the whole axis range 0 .. 100 by 0 .. 50 of
    // Window.
    QTest::keyClick(g, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCOMPARE(g->scale(), 100);
    const ValueRange whole{0, 100, 0, 50};
    QVERIFY(g->view() == whole);
}

// Runs each private slot of TestChartWidget as a test function; the moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestChartWidget)
#include "tst_chart_widget.moc"
