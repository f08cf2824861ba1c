/*
 * Unit tests, under QtTest, for the chart's arithmetic. They cover the Y range taken from the two
 * bar positions; ChartView's zoom, focus, pan, widening and pixel-to-value mapping; tick steps and
 * decimals; the window and history index rules; and temperature parsing, formatting and point
 * hints. Each slot builds its own view with makeView, so no state passes between slots. Each
 * data-driven slot pairs a _data function that adds named rows with a body that QFETCHes one row
 * at a time. Computed doubles are compared through near, never with exact equality.
 */
#include "core/chart_math.h"
#include "core/chart_panel_logic.h"
#include "core/regional.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// A view with the chart's usual ranges: X 0 .. 150 (window length 150), Y 12 .. 38
// (design bar positions), drawn into a 500 x 200 plot area 40 pixels from the left.
ChartView makeView()
{
    ChartView view;
    view.setMinXValue(0);
    view.setMaxXValue(150);
    view.setMinYValue(12);
    view.setMaxYValue(38);
    view.setPlotArea(QRectF(40, 10, 500, 200));
    return view;
}

// Relative tolerance, with a floor of 1 on the scale. For b = 150 the allowed error is 1.5e-7; for
// b = 0.5 it is just the plain 1e-9.
bool near(double a, double b, double tolerance = 1e-9)
{
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b));
}

} // namespace

class TestChartMath : public QObject
{
    Q_OBJECT
private slots:
    void yRange_data();
    void yRange();
    void zoomFromTopLeftFocus();
    void zoomRuleSteps();
    void zoomKeepsViewInside_data();
    void zoomKeepsViewInside();
    void rangeChangeMovesViewOnlyAt100();
    void widening();
    void pointToValue_data();
    void pointToValue();
    void panFollowsMouseAndStopsAtRange();
    void ticks_data();
    void ticks();
    void degenerateInputsStayFinite();
    void windowRules();
    void historyRules_data();
    void historyRules();
    void parseTemperature_data();
    void parseTemperature();
    void formatTemperature_data();
    void formatTemperature();
    void hintText();
};

void TestChartMath::yRange_data()
{
    QTest::addColumn<int>("posY");
    QTest::addColumn<int>("gainY");
    QTest::addColumn<double>("minY");
    QTest::addColumn<double>("maxY");
    // The rows fit a Y centre of 45 - posY / 10 and a height of 50 - gainY / 5. The design row
    // (200, 120) gives centre 25 and height 26, so 12 .. 38. The row (195, 121) gives centre 25.5
    // and height 25.8, so 12.6 .. 38.4.
    QTest::newRow("design") << 200 << 120 << 12.0 << 38.0;
    QTest::newRow("top, widest") << 0 << 0 << 20.0 << 70.0;
    QTest::newRow("bottom, widest") << 400 << 0 << -20.0 << 30.0;
    QTest::newRow("top, narrowest") << 0 << 240 << 44.0 << 46.0;
    QTest::newRow("bottom, narrowest") << 400 << 240 << 4.0 << 6.0;
    QTest::newRow("real division") << 195 << 121 << 12.6 << 38.4;
}

void TestChartMath::yRange()
{
    QFETCH(int, posY);
    QFETCH(int, gainY);
    QFETCH(double, minY);
    QFETCH(double, maxY);
    const chartpanel::YRange range = chartpanel::YRangeOf(posY, gainY);
    QVERIFY2(near(range.minY, minY), qPrintable(QString::number(range.minY)));
    QVERIFY2(near(range.maxY, maxY), qPrintable(QString::number(range.maxY)));
    // The height never drops below 2, which is its value at the narrowest gain, 240.
    QVERIFY(range.maxY - range.minY >= 2.0 - 1e-9);
}

// The program's 100-then-101 with the focus point untouched since start-up: the
// view keeps the start of X and the top of Y and cuts the far ends.
void TestChartMath::zoomFromTopLeftFocus()
{
    ChartView view = makeView();
    // A new view starts at scale 100 with its focus on pixel (0, 0).
    QCOMPARE(view.scale(), 100);
    QCOMPARE(view.focusPoint(), QPointF(0, 0));
    QVERIFY(!view.setScale(100)); // already there: nothing happens
    QVERIFY(view.setScale(101));
    QCOMPARE(view.scale(), 101);
    const ValueRange v = view.view();
    QCOMPARE(v.minX, 0.0);
    // The view's width is the axis width times 100 / scale: 150 * 100 / 101 ≈ 148.515.
    QVERIFY(near(v.maxX, 150.0 * 100 / 101));
    QVERIFY(v.maxX > 148.5 && v.maxX < 148.52);
    QCOMPARE(v.maxY, 38.0);
    // The Y height shrinks the same way, to 26 * 100 / 101 ≈ 25.74, hanging down from the kept top
    // of 38.
    QVERIFY(near(v.minY, 38.0 - 26.0 * 100 / 101));
    // The newest point of a 150-line window lies just outside the view.
    QVERIFY(149.0 > v.maxX);
}

void TestChartMath::zoomRuleSteps()
{
    ChartView view = makeView();
    // Focus on the plot centre: the view is centred on the values there.
    view.setFocusPoint(QPointF(290, 110));
    QVERIFY(view.setScale(200));
    ValueRange v = view.view();
    // At 200 % the view is 75 wide, centred on the focus value 75, giving 37.5 .. 112.5. It is 13
    // high, centred on 25, giving 18.5 .. 31.5.
    QVERIFY(near(v.minX, 37.5) && near(v.maxX, 112.5));
    QVERIFY(near(v.minY, 18.5) && near(v.maxY, 31.5));

    // From 200 to 400 the focus values are taken in the 200 % view.
    view.setFocusPoint(QPointF(40, 110)); // left edge of the plot: X 37.5 in the current view
    QVERIFY(view.setScale(400));
    v = view.view();
    // At 400 % the width is 37.5. It is centred on 37.5, the value that pixel 40 had in the 200 %
    // view, not its value in the full axis range.
    QVERIFY(near(v.minX, 37.5 - 18.75) && near(v.maxX, 37.5 + 18.75));

    // Below 100 means 100: the view is the whole axis range again.
    QVERIFY(view.setScale(7));
    QCOMPARE(view.scale(), 100);
    QVERIFY(view.view() == view.axisRange());
    // A second call with a value below 100 is not "equal to Scale", so it runs again
    // and still ends at 100.
    QVERIFY(view.setScale(0));
    QCOMPARE(view.scale(), 100);
}

void TestChartMath::zoomKeepsViewInside_data()
{
    QTest::addColumn<QPointF>("focus");
    QTest::addColumn<double>("minX");
    QTest::addColumn<double>("maxX");
    QTest::addColumn<double>("minY");
    QTest::addColumn<double>("maxY");
    // At 200 % the view is 75 wide and 13 high.
    QTest::newRow("far top-left pixel") << QPointF(-1000, -1000) << 0.0 << 75.0 << 25.0 << 38.0;
    QTest::newRow("far bottom-right pixel") << QPointF(5000, 5000) << 75.0 << 150.0 << 12.0 << 25.0;
    // Pixel (540, 210) is X 150, Y 12. A 75-wide view centred there would pass 150, so it is
    // pinned to 75 .. 150.
    QTest::newRow("plot's right edge") << QPointF(540, 210) << 75.0 << 150.0 << 12.0 << 25.0;
    // Pixel (60, 20) is X 6, Y 36.7. Centring would give X -31.5 .. 43.5, so the view is pinned to
    // 0 .. 75 and to the top of Y.
    QTest::newRow("just inside the left") << QPointF(60, 20) << 0.0 << 75.0 << 25.0 << 38.0;
}

void TestChartMath::zoomKeepsViewInside()
{
    QFETCH(QPointF, focus);
    ChartView view = makeView();
    view.setFocusPoint(focus);
    QVERIFY(view.setScale(200));
    const ValueRange v = view.view();
    QFETCH(double, minX);
    QFETCH(double, maxX);
    QFETCH(double, minY);
    QFETCH(double, maxY);
    QVERIFY2(near(v.minX, minX) && near(v.maxX, maxX), qPrintable(QStringLiteral("%1..%2").arg(v.minX).arg(v.maxX)));
    QVERIFY2(near(v.minY, minY) && near(v.maxY, maxY), qPrintable(QStringLiteral("%1..%2").arg(v.minY).arg(v.maxY)));
}

void TestChartMath::rangeChangeMovesViewOnlyAt100()
{
    ChartView view = makeView();
    view.setMaxXValue(300);
    // At scale 100 a change of the axis range moves the view with it.
    QCOMPARE(view.view().maxX, 300.0); // at 100 the view is the axis range
    view.setMaxXValue(150);
    QVERIFY(view.setScale(101));
    const ValueRange zoomed = view.view();
    view.setMaxXValue(1050);
    view.setMinYValue(-20);
    // At any other scale the view stays where the zoom put it, though the axis range grew in X and
    // Y.
    QVERIFY(view.view() == zoomed);
    // The program's 100-then-101 brings the new range in.
    view.setScale(100);
    view.setScale(101);
    // Passing through 100 first resets the view to the new range, so 101 then cuts from 1050.
    QVERIFY(near(view.view().maxX, 1050.0 * 100 / 101));
}

void TestChartMath::widening()
{
    ChartView view = makeView();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A range already inside the axis range changes nothing, and widenTo reports false.
    QVERIFY(!view.widenTo({10, 140, 20, 30})); // inside already
    // Each bound only moves outward. maxX stays 150 because 149 is inside, while minX, minY and
    // maxY grow.
    QVERIFY(view.widenTo({-5, 149, 11.5, 41.2}));
    const ValueRange a = view.axisRange();
    QCOMPARE(a.minX, -5.0);
    QCOMPARE(a.maxX, 150.0);
    QCOMPARE(a.minY, 11.5);
    QCOMPARE(a.maxY, 41.2);
    // Non-finite bounds are ignored; with nothing else to widen the call returns false.
    QVERIFY(!view.widenTo({nan, std::numeric_limits<double>::infinity(), nan, nan}));
    QVERIFY(view.axisRange() == a);
}

void TestChartMath::pointToValue_data()
{
    QTest::addColumn<QPointF>("pixel");
    QTest::addColumn<QPointF>("value");
    // In makeView one pixel is 150 / 500 = 0.3 in X and 26 / 200 = 0.13 in Y, with Y rising
    // upward. The widget corner (0, 0) gives X (0 - 40) * 0.3 = -12 and Y 38 + 10 * 0.13 = 39.3.
    QTest::newRow("plot top-left") << QPointF(40, 10) << QPointF(0, 38);
    QTest::newRow("plot bottom-right") << QPointF(540, 210) << QPointF(150, 12);
    QTest::newRow("plot centre") << QPointF(290, 110) << QPointF(75, 25);
    QTest::newRow("widget corner, outside") << QPointF(0, 0) << QPointF(-12, 39.3);
    QTest::newRow("below and right, outside") << QPointF(640, 310) << QPointF(180, -1);
}

void TestChartMath::pointToValue()
{
    QFETCH(QPointF, pixel);
    QFETCH(QPointF, value);
    const ChartView view = makeView();
    const QPointF got = view.pointToValue(pixel);
    QVERIFY2(near(got.x(), value.x()) && near(got.y(), value.y()),
             qPrintable(QStringLiteral("%1, %2").arg(got.x()).arg(got.y())));
    // Mapping the value back must return the original pixel, including pixels outside the plot.
    const QPointF back = view.valueToPoint(got);
    QVERIFY(near(back.x(), pixel.x()) && near(back.y(), pixel.y()));
}

void TestChartMath::panFollowsMouseAndStopsAtRange()
{
    ChartView view = makeView();
    // At 100 % the view already fills the axis range, so there is nowhere to pan.
    QVERIFY(!view.panByPixels(QPointF(50, 0))); // no pan at 100
    QVERIFY(view.view() == view.axisRange());

    view.setFocusPoint(QPointF(290, 110));
    view.setScale(400); // X 56.25 .. 93.75, Y 21.75 .. 28.25
    const QPointF pressed(200, 100);
    const QPointF valueUnderPress = view.pointToValue(pressed);
    // Content follows the mouse: after a drag of (30, -20), the value that was under the pressed
    // pixel lies under the moved pixel.
    QVERIFY(view.panByPixels(QPointF(30, -20)));
    const QPointF now = view.pointToValue(pressed + QPointF(30, -20));
    QVERIFY(near(now.x(), valueUnderPress.x()) && near(now.y(), valueUnderPress.y()));

    // Far to the right and down: the view stops at the lower ends.
    view.panByPixels(QPointF(1e6, 1e6));
    ValueRange v = view.view();
    QCOMPARE(v.minX, 0.0);
    // The 400 % view is 37.5 wide, so pinning at X 0 puts maxX at 37.5.
    QVERIFY(near(v.maxX, 37.5));
    QVERIFY(near(v.maxY, 38.0));
    // Far to the left and up: the upper ends.
    view.panByPixels(QPointF(-1e9, -1e9));
    v = view.view();
    QCOMPARE(v.maxX, 150.0);
    QVERIFY(near(v.minX, 112.5));
    QCOMPARE(v.minY, 12.0);
    // Once a view is pinned at the upper ends, a further drag the same way changes nothing and
    // returns false.
    QVERIFY(!view.panByPixels(QPointF(-5, -5))); // pinned already
}

void TestChartMath::ticks_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("maxCount");
    // The rows include swapped ends, very small and very large widths, a denormal width, and a
    // step finer than the doubles near 1e17. They also include a zero width and a negative count;
    // every row must still give finite, ordered ticks inside the range.
    QTest::newRow("temperatures") << 12.0 << 38.0 << 8;
    QTest::newRow("window length") << 0.0 << 148.5 << 10;
    QTest::newRow("raw sensor maximum") << 0.0 << 4095.9 << 10;
    QTest::newRow("negative to positive") << -20.0 << 30.0 << 6;
    QTest::newRow("swapped") << 38.0 << 12.0 << 8;
    QTest::newRow("tiny") << 37.49 << 37.51 << 5;
    QTest::newRow("huge") << -1e308 << 1e308 << 10;
    QTest::newRow("near the double limit") << 0.0 << std::numeric_limits<double>::max() << 10;
    QTest::newRow("denormal width") << 0.0 << 1e-320 << 10;
    QTest::newRow("step beyond precision") << 1e17 << 1e17 + 64 << 10;
    QTest::newRow("zero width") << 25.0 << 25.0 << 10;
    QTest::newRow("silly count") << 0.0 << 100.0 << -3;
}

void TestChartMath::ticks()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, maxCount);
    // The value -1 lets the round-step checks below run only when ChartTicks reports a positive
    // step.
    double step = -1;
    const QVector<double> ticks = ChartTicks(low, high, maxCount, &step);
    const double lo = std::min(low, high);
    const double hi = std::max(low, high);
    QVERIFY(!ticks.isEmpty());
    // The bound uses at least 2 for the count, so the row with count -3 may give up to 5 ticks.
    QVERIFY(ticks.size() <= 2 * std::max(maxCount, 2) + 1);
    for (int i = 0; i < ticks.size(); ++i) {
        QVERIFY(std::isfinite(ticks[i]));
        QVERIFY2(ticks[i] >= lo && ticks[i] <= hi, qPrintable(QString::number(ticks[i])));
        if (i > 0)
            QVERIFY(ticks[i] > ticks[i - 1]);
    }
    if (step > 0) {
        // A round step: 1, 2 or 5 times a power of ten, and every tick a multiple of it.
        const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
        QVERIFY2(near(mantissa, 1) || near(mantissa, 2) || near(mantissa, 5) || near(mantissa, 10),
                 qPrintable(QString::number(step)));
        for (double t : ticks)
            QVERIFY(near(t / step, std::round(t / step), 1e-6));
        QVERIFY(ticks.size() >= 2);
    }
    if (QByteArray(QTest::currentDataTag()) == "raw sensor maximum") {
        // For 0 .. 4095.9 with at most 10 ticks, step 500 gives 0, 500, ... 4000: nine ticks, and
        // 4500 would leave the range.
        QCOMPARE(step, 500.0);
        QCOMPARE(ticks.first(), 0.0);
        QCOMPARE(ticks.last(), 4000.0);
    }
    if (QByteArray(QTest::currentDataTag()) == "temperatures")
        QCOMPARE(step, 5.0);
}

void TestChartMath::degenerateInputsStayFinite()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A NaN or infinite end yields no ticks at all.
    QVERIFY(ChartTicks(nan, 10, 5).isEmpty());
    QVERIFY(ChartTicks(0, inf, 5).isEmpty());
    // A zero-width range yields the one value itself.
    QCOMPARE(ChartTicks(25, 25, 10), QVector<double>{25.0});
    QCOMPARE(TickDecimals(0.0), 0);
    QCOMPARE(TickDecimals(nan), 0);
    // Decimals follow the step's size: 0.5 needs 1 and 0.05 needs 2. Tiny steps are capped at 15,
    // and zero or NaN give 0.
    QCOMPARE(TickDecimals(0.5), 1);
    QCOMPARE(TickDecimals(0.05), 2);
    QCOMPARE(TickDecimals(1e-300), 15);
    QCOMPARE(FormatChartNumber(nan, 1, QLatin1Char(',')), QString());
    // Very large numbers stay short rather than being written out in full.
    QVERIFY(FormatChartNumber(1e300, 1, QLatin1Char(',')).size() < 20);

    // A zero-width range and a collapsed plot area give finite values, not inf/NaN.
    ChartView view;
    view.setMinXValue(5);
    view.setMaxXValue(5);
    view.setMinYValue(1);
    view.setMaxYValue(1);
    // A zero-size plot area and zero-width ranges would divide by zero in a plain linear mapping.
    view.setPlotArea(QRectF(10, 10, 0, 0));
    const QPointF v = view.pointToValue(QPointF(100, 100));
    const QPointF p = view.valueToPoint(QPointF(7, 3));
    QVERIFY(std::isfinite(v.x()) && std::isfinite(v.y()));
    QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
    // The scale change is still reported even though the view cannot really shrink.
    QVERIFY(view.setScale(300));
    QVERIFY(std::isfinite(view.view().minX) && std::isfinite(view.view().maxY));
    view.panByPixels(QPointF(1e308, 1e308));
    QVERIFY(std::isfinite(view.view().minX));
}

void TestChartMath::windowRules()
{
    // The rows fit a window length equal to the bar value plus 50.
    QCOMPARE(chartpanel::WindowLength(100), 150);
    QCOMPARE(chartpanel::WindowLength(0), 50);
    QCOMPARE(chartpanel::WindowLength(1000), 1050);
    // The rows fit a first line of end - L + 1, e.g. 9 - 150 + 1 = -140; it can go negative while
    // the log is shorter than the window.
    QCOMPARE(chartpanel::FirstLine(9, 150), -140);
    QCOMPARE(chartpanel::FirstLine(200, 150), 51);
    // The begin label changes from the 153rd line on (index 152, first line 3).
    QVERIFY(!chartpanel::BeginLabelUpdates(151, 150));
    QVERIFY(chartpanel::BeginLabelUpdates(152, 150));
    QCOMPARE(chartpanel::FirstLine(152, 150), 3);
    // A negative end line, as with an empty log, never updates the label.
    QVERIFY(!chartpanel::BeginLabelUpdates(-1, 150));
}

void TestChartMath::historyRules_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("moveTo");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("endLine");
    // The rows fit a position of moveTo held to 0 .. n - 1, and an end line of n - 1 - (maximum -
    // position). Deleted lines make these differ: 249 - (299 - 249) = 199, and 249 - (299 - 100) =
    // 50.
    QTest::newRow("usual case: e = P") << 300 << 299 << 120 << 120 << 120;
    QTest::newRow("newest") << 300 << 299 << 299 << 299 << 299;
    QTest::newRow("50 lines deleted, held at n-1") << 250 << 299 << 280 << 249 << 199;
    QTest::newRow("50 lines deleted, inside") << 250 << 299 << 100 << 100 << 50;
    QTest::newRow("log emptied: not below 0") << 0 << 299 << 10 << 0 << -300;
}

void TestChartMath::historyRules()
{
    QFETCH(int, n);
    QFETCH(int, maximum);
    QFETCH(int, moveTo);
    QFETCH(int, position);
    QFETCH(int, endLine);
    const int p = chartpanel::ClampHistoryPosition(moveTo, n);
    QCOMPARE(p, position);
    QCOMPARE(chartpanel::HistoryEndLine(n, maximum, p), endLine);
    // The hint is the given line text, then CRLF, then the Russian words for line P and total n.
    QCOMPARE(chartpanel::HistoryHint(QStringLiteral("T1=37,5"), p, n),
             QStringLiteral("T1=37,5\r\nстрока %1, всего %2").arg(p).arg(n));
}

void TestChartMath::parseTemperature_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("point");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    const QChar comma = QLatin1Char(',');
    const QChar dot = QLatin1Char('.');
    // Only the format's own decimal point is accepted. Surrounding blanks, a sign, leading zeros
    // and an exponent are fine. Cut fields, a second separator, non-finite values and overflow are
    // rejected.
    QTest::newRow("russian field") << "37,5" << comma << true << 37.5;
    QTest::newRow("leading zero") << "05,3" << comma << true << 5.3;
    QTest::newRow("blanks around") << " 37,5 " << comma << true << 37.5;
    QTest::newRow("negative") << "-1,0" << comma << true << -1.0;
    QTest::newRow("whole") << "100" << comma << true << 100.0;
    QTest::newRow("exponent") << "1,5E2" << comma << true << 150.0;
    QTest::newRow("english field") << "37.5" << dot << true << 37.5;
    QTest::newRow("point under a comma locale") << "37.5" << comma << false << 0.0;
    QTest::newRow("comma under a point locale") << "37,5" << dot << false << 0.0;
    QTest::newRow("empty") << "" << comma << false << 0.0;
    QTest::newRow("blanks only") << "   " << comma << false << 0.0;
    QTest::newRow("letters") << "ab,c" << comma << false << 0.0;
    QTest::newRow("cut field of a short line") << "T2=3" << comma << false << 0.0;
    QTest::newRow("nan") << "nan" << dot << false << 0.0;
    QTest::newRow("inf") << "inf" << dot << false << 0.0;
    QTest::newRow("overflow") << "1e999" << dot << false << 0.0;
    QTest::newRow("lone separator") << "," << comma << false << 0.0;
    QTest::newRow("two separators") << "3,4,5" << comma << false << 0.0;
    QTest::newRow("exponent without digits") << "3e" << dot << false << 0.0;
}

void TestChartMath::parseTemperature()
{
    QFETCH(QString, text);
    QFETCH(QChar, point);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // Only the decimal point is set; the rest of the format keeps its defaults.
    RegionalFormat format;
    format.decimalPoint = point;
    const std::optional<double> parsed = chartpanel::ParseTemperature(text, format);
    QCOMPARE(parsed.has_value(), ok);
    if (ok)
        QVERIFY(near(*parsed, value));
}

void TestChartMath::formatTemperature_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // The rows fit at least two integer digits, one decimal and a comma. Halves round away from
    // zero (5.25 gives 05,3), and a negative value that rounds to zero loses its sign.
    QTest::newRow("usual") << 37.5 << "37,5";
    QTest::newRow("two integer digits") << 5.3 << "05,3";
    QTest::newRow("rounds half away from zero") << 5.25 << "05,3";
    QTest::newRow("zero") << 0.0 << "00,0";
    QTest::newRow("negative") << -3.04 << "-03,0";
    QTest::newRow("negative rounding to zero") << -0.04 << "00,0";
    QTest::newRow("three digits") << 123.44 << "123,4";
}

void TestChartMath::formatTemperature()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(chartpanel::FormatTemperature00(value, RegionalFormat::russian()), text);
    // NaN formats as an empty string.
    QCOMPARE(chartpanel::FormatTemperature00(std::nan(""), RegionalFormat::russian()), QString());
}

void TestChartMath::hintText()
{
    // The hint has the form index, then x and y with the given decimals and decimal point.
    QCOMPARE(PointHintText(3, 143, 37.5, 1, QLatin1Char(',')), QStringLiteral("3: (x:143,0, y:37,5)"));
    QCOMPARE(PointHintText(0, 0, -1.25, 2, QLatin1Char('.')), QStringLiteral("0: (x:0.00, y:-1.25)"));

    const QVector<QPointF> pixels{{10, 10}, {20, 10}, {22, 12}};
    // (21.5, 11.5) is about 0.71 pixels from (22, 12) and 1.58 from (20, 10), so index 2 wins.
    // With no point within 5 pixels the result is -1.
    QCOMPARE(NearestPointIndex(pixels, QPointF(21.5, 11.5), 5), 2);
    QCOMPARE(NearestPointIndex(pixels, QPointF(100, 100), 5), -1);
}

// Runs without a QApplication; none of these slots create widgets.
QTEST_APPLESS_MAIN(TestChartMath)
#include "tst_chart_math.moc"
