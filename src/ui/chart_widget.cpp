/*
 * Draws a few curves of value points in a plot area with ticked, labelled axes and an optional
 * grid, and lets the mouse, wheel and keypad zoom and pan the view. Each curve keeps its points
 * and the running bounds of its finite points. Every change goes through noteChange, which emits
 * changed and repaints, unless it is held back between beginUpdate and endUpdate. layOutPlot works
 * out the margins, the ticks and the plot area from the font and the current ranges, and hands the
 * plot area to m_view. Every method that converts between pixels and values calls it first, so the
 * result matches the screen.
 */
#include "chart_widget.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Length in pixels of a tick mark outside the plot area; it is also part of the bottom and left
// margins.
constexpr int TickLength = 4;
// Pixels between a label and its tick or the widget edge.
constexpr int LabelGap = 3;
// Pixel radius around the mouse in which a point gives a hint; it also sizes the tooltip's
// rectangle.
constexpr double HintRadius = 5.0;
// Below this many pixels of movement a press and release is a click, not a drag,
// so a trembling hand still zooms.
constexpr int DragThreshold = 3;
// The angle delta of one wheel notch, in eighths of a degree as Qt reports it.
constexpr int WheelNotch = 120;
// Pixels that an arrow key pans when Control is not held.
constexpr int ArrowPanPixels = 10;

// Cuts the segment a-b to rect (Liang-Barsky). Returns false when nothing of it
// lies inside; t0/t1 tell whether an end was moved.
bool clipSegment(QPointF &a, QPointF &b, const QRectF &rect, bool &startMoved, bool &endMoved)
{
    // A non-finite direction cannot be clipped, so the segment counts as wholly outside.
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    // The part of a-b still inside is [t0, t1] along the segment; it starts as the whole segment.
    double t0 = 0.0;
    double t1 = 1.0;
    // One edge test: p is the direction component towards the outside of that edge and q is a's
    // distance inside it. With p == 0 the segment runs parallel to the edge and is inside only
    // when q >= 0.
    auto edge = [&](double p, double q) {
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        // Here the segment enters across this edge at t, which raises t0. If it would enter after
        // it has already left (t > t1), nothing is inside.
        if (p < 0.0) {
            if (t > t1)
                return false;
            if (t > t0)
                t0 = t;
        } else {
            // Here the segment leaves across this edge at t, which lowers t1. Leaving before
            // entering (t < t0) means nothing is inside.
            if (t < t0)
                return false;
            if (t < t1)
                t1 = t;
        }
        return true;
    };
    // The tests run in the order left, right, top, bottom and stop at the first rejection. For
    // example, a = (-10,5), b = (10,5) and a rect from 0 to 100 across: the left test gives t =
    // 0.5, so a becomes (0,5) and startMoved is set.
    if (!edge(-dx, a.x() - rect.left()) || !edge(dx, rect.right() - a.x()) || !edge(-dy, a.y() - rect.top())
        || !edge(dy, rect.bottom() - a.y()))
        return false;
    // Both new ends are computed from the unmoved start, so a can be overwritten last.
    const QPointF start = a;
    startMoved = t0 > 0.0;
    endMoved = t1 < 1.0;
    if (endMoved)
        b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    if (startMoved)
        a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    return true;
}

bool finitePoint(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

ChartWidget::ChartWidget(QWidget *parent)
    : QWidget(parent)
{
    // Default colours of the three curves until setCurveColour changes them.
    m_curves[0].colour = Qt::black;
    m_curves[1].colour = QColor(255, 128, 0);
    m_curves[2].colour = QColor(64, 128, 128);
    // Focus is taken by hand in mousePressEvent, because a click that focuses the
    // chart must not also zoom; Tab still reaches it.
    setFocusPolicy(Qt::TabFocus);
    // With tracking on, mouseMoved is emitted even when no button is held.
    setMouseTracking(true);
    // paintEvent fills the whole widget with the background, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(40, 40);
}

// ---- curves -----------------------------------------------------------------

void ChartWidget::addPoint(int curve, double x, double y)
{
    // An index outside the curves is ignored, here and in every per-curve accessor.
    if (!validCurve(curve))
        return;
    Curve &c = m_curves[curve];
    // A non-finite point is stored and later drawn as a gap, but it never widens the bounds.
    c.points.append(QPointF(x, y));
    if (std::isfinite(x) && std::isfinite(y)) {
        // The first finite point seeds the bounds and later points stretch them.
        if (!c.hasBounds) {
            c.bounds = {x, x, y, y};
            c.hasBounds = true;
        } else {
            c.bounds.minX = std::min(c.bounds.minX, x);
            c.bounds.maxX = std::max(c.bounds.maxX, x);
            c.bounds.minY = std::min(c.bounds.minY, y);
            c.bounds.maxY = std::max(c.bounds.maxY, y);
        }
    }
    noteChange();
}

void ChartWidget::clearPoints(int curve)
{
    if (!validCurve(curve))
        return;
    Curve &c = m_curves[curve];
    // Clearing also drops the bounds, so widenToPoints then skips this curve.
    c.points.clear();
    c.hasBounds = false;
    noteChange();
}

int ChartWidget::pointCount(int curve) const
{
    return validCurve(curve) ? int(m_curves[curve].points.size()) : 0;
}

QVector<QPointF> ChartWidget::points(int curve) const
{
    return validCurve(curve) ? m_curves[curve].points : QVector<QPointF>();
}

QColor ChartWidget::curveColour(int curve) const
{
    return validCurve(curve) ? m_curves[curve].colour : QColor();
}

void ChartWidget::setCurveColour(int curve, const QColor &colour)
{
    if (!validCurve(curve))
        return;
    m_curves[curve].colour = colour;
    noteChange();
}

int ChartWidget::lineWidth(int curve) const
{
    return validCurve(curve) ? m_curves[curve].lineWidth : 0;
}

void ChartWidget::setLineWidth(int curve, int width)
{
    if (!validCurve(curve))
        return;
    // Widths are kept within 1..20 pixels; 0 becomes 1 and 50 becomes 20.
    m_curves[curve].lineWidth = std::clamp(width, 1, 20);
    noteChange();
}

void ChartWidget::beginUpdate()
{
    // Update brackets nest; only the outermost endUpdate reports.
    ++m_updateDepth;
}

void ChartWidget::endUpdate()
{
    // An unmatched endUpdate is ignored, so the depth never goes below zero.
    if (m_updateDepth == 0)
        return;
    // A batch such as many addPoint calls thus gives one changed signal and one repaint, and none
    // when nothing changed inside it.
    if (--m_updateDepth == 0 && m_changedInUpdate) {
        m_changedInUpdate = false;
        noteChange();
    }
}

void ChartWidget::noteChange()
{
    if (m_updateDepth > 0) {
        m_changedInUpdate = true;
        return;
    }
    emit changed();
    update();
}

bool ChartWidget::hasDrawableCurve() const
{
    // A curve needs at least two points to be drawn; hints, zooming and panning all require such a
    // curve.
    return std::any_of(m_curves.begin(), m_curves.end(), [](const Curve &c) { return c.points.size() >= 2; });
}

// ---- ranges, zoom, conversion -------------------------------------------------

void ChartWidget::setMinX(double value)
{
    m_view.setMinXValue(value);
    noteChange();
}

void ChartWidget::setMaxX(double value)
{
    m_view.setMaxXValue(value);
    noteChange();
}

void ChartWidget::setMinY(double value)
{
    m_view.setMinYValue(value);
    noteChange();
}

void ChartWidget::setMaxY(double value)
{
    m_view.setMaxYValue(value);
    noteChange();
}

void ChartWidget::setScale(int percent)
{
    layOutPlot(); // the focus point's values are taken in the view as it is laid out now
    // When m_view.setScale reports false, no scaleChanged is emitted and nothing is repainted.
    if (!m_view.setScale(percent))
        return;
    emit scaleChanged(m_view.scale());
    noteChange();
}

QPointF ChartWidget::pointToValue(const QPointF &pixel) const
{
    // Laying out first makes the conversion use the plot area for the current size, font and
    // labels.
    layOutPlot();
    return m_view.pointToValue(pixel);
}

QPointF ChartWidget::valueToPoint(const QPointF &value) const
{
    layOutPlot();
    return m_view.valueToPoint(value);
}

QRectF ChartWidget::plotArea() const
{
    layOutPlot();
    return m_view.plotArea();
}

void ChartWidget::widenToPoints()
{
    // Builds the union of the bounds of every curve with a finite point. For example, x 0..10 and
    // x 5..20 give 0..20; with no bounds at all the view is left alone.
    ValueRange all;
    bool any = false;
    for (const Curve &c : m_curves) {
        if (!c.hasBounds)
            continue;
        if (!any) {
            all = c.bounds;
            any = true;
        } else {
            all.minX = std::min(all.minX, c.bounds.minX);
            all.maxX = std::max(all.maxX, c.bounds.maxX);
            all.minY = std::min(all.minY, c.bounds.minY);
            all.maxY = std::max(all.maxY, c.bounds.maxY);
        }
    }
    if (any)
        m_view.widenTo(all);
}

void ChartWidget::layOutPlot() const
{
    // This is const but refreshes the cached tick lists and the view's plot area, so the other
    // const methods can call it.
    const QFontMetrics fm(font());
    const int fontHeight = fm.height();
    const QChar point = m_format.decimalPoint;
    const ValueRange v = m_view.view();

    // The top margin leaves room for half a label, so a Y label centred on the top edge still
    // fits.
    const double top = fontHeight / 2 + LabelGap + 1;
    // The bottom margin holds a tick, a gap and one line of X labels.
    const double bottom = TickLength + LabelGap + fontHeight + 2;
    // The plot is kept at least one pixel high, so a tiny widget never gets a negative size.
    const double plotHeight = std::max(1.0, height() - top - bottom);

    double yStep = 0.0;
    // Aims for one Y tick per two font heights and at least two. For example, a 300-pixel plot
    // with a 15-pixel font asks for 10 ticks. The step ChartTicks returns sets the label decimals.
    m_yAxis.ticks = ChartTicks(v.minY, v.maxY, std::max(2, int(plotHeight / (fontHeight * 2))), &yStep);
    m_yAxis.decimals = TickDecimals(yStep);
    // Margins are sized for the axis range's ends written with labelPrecision decimals,
    // not for the view, so that zooming does not shift the plot area under the
    // focus point; only a tick label that needs more room (deep zoom) widens it.
    const ValueRange axis = m_view.axisRange();
    int yLabelWidth = std::max(laidOutLabel(FormatChartNumber(axis.minY, m_labelPrecision, point)).width,
                               laidOutLabel(FormatChartNumber(axis.maxY, m_labelPrecision, point)).width);
    for (double tick : std::as_const(m_yAxis.ticks))
        yLabelWidth = std::max(yLabelWidth, laidOutLabel(FormatChartNumber(tick, m_yAxis.decimals, point)).width);
    // The left margin is a gap, the widest Y label, a gap and a tick.
    const double left = LabelGap + yLabelWidth + LabelGap + TickLength;

    const int xLabelWidth = std::max(laidOutLabel(FormatChartNumber(axis.minX, m_labelPrecision, point)).width,
                                     laidOutLabel(FormatChartNumber(axis.maxX, m_labelPrecision, point)).width);
    // The right margin holds half the widest X range label, so a label centred on the right edge
    // fits; it is at least two gaps wide.
    const double right = std::max(2.0 * LabelGap, xLabelWidth / 2.0 + LabelGap);
    const double plotWidth = std::max(1.0, width() - left - right);
    double xStep = 0.0;
    // Aims for one X tick per label width plus three font heights. For example, a 600-pixel plot
    // with 40-pixel labels and a 15-pixel font asks for 600 / 85 = 7 ticks.
    m_xAxis.ticks = ChartTicks(v.minX, v.maxX, std::max(2, int(plotWidth / (xLabelWidth + 3 * fontHeight))), &xStep);
    m_xAxis.decimals = TickDecimals(xStep);

    m_view.setPlotArea(QRectF(left, top, plotWidth, plotHeight));
}

// ---- appearance ----------------------------------------------------------------

void ChartWidget::setPointMarks(bool on)
{
    m_pointMarks = on;
    noteChange();
}

void ChartWidget::setBackgroundColour(const QColor &colour)
{
    m_background = colour;
    noteChange();
}

void ChartWidget::setGridColour(const QColor &colour)
{
    m_gridColour = colour;
    noteChange();
}

void ChartWidget::setAxisColour(const QColor &colour)
{
    m_axisColour = colour;
    noteChange();
}

void ChartWidget::setGridX(bool on)
{
    m_gridX = on;
    noteChange();
}

void ChartWidget::setGridY(bool on)
{
    m_gridY = on;
    noteChange();
}

void ChartWidget::setShowsScaleText(bool on)
{
    m_showsScaleText = on;
    noteChange();
}

void ChartWidget::setLabelPrecision(int decimals)
{
    m_labelPrecision = std::clamp(decimals, 0, 15);
    noteChange();
}

void ChartWidget::setRegionalFormat(const RegionalFormat &format)
{
    m_format = format;
    noteChange();
}

QString ChartWidget::hintAt(const QPointF &pixel) const
{
    layOutPlot();
    // A pixel farther than HintRadius outside the plot area gets no hint and skips the search.
    const QRectF near = m_view.plotArea().adjusted(-HintRadius, -HintRadius, HintRadius, HintRadius);
    if (!near.contains(pixel))
        return QString();
    int bestCurve = -1;
    int bestIndex = -1;
    // Distances are compared squared; starting at the radius squared means only points within
    // HintRadius pixels qualify.
    double bestDistance = HintRadius * HintRadius;
    for (int c = 0; c < CurveCount; ++c) {
        const QVector<QPointF> &points = m_curves[c].points;
        // Curves too short to be drawn give no hints.
        if (points.size() < 2)
            continue;
        for (int i = 0; i < points.size(); ++i) {
            const QPointF p = m_view.valueToPoint(points[i]);
            const double dx = p.x() - pixel.x();
            const double dy = p.y() - pixel.y();
            const double distance = dx * dx + dy * dy;
            // On a tie the earlier curve and point win, because a later one must be strictly
            // nearer than the best found so far.
            if (distance <= bestDistance && (bestIndex < 0 || distance < bestDistance)) {
                bestCurve = c;
                bestIndex = i;
                bestDistance = distance;
            }
        }
    }
    if (bestIndex < 0)
        return QString();
    const QPointF value = m_curves[bestCurve].points[bestIndex];
    // The hint gives the point's index, counted from 0, and its values with m_hintDecimals
    // decimals.
    return PointHintText(bestIndex, value.x(), value.y(), m_hintDecimals, m_format.decimalPoint);
}

// ---- painting ------------------------------------------------------------------

void ChartWidget::paintEvent(QPaintEvent *)
{
    // At the minimum scale the view follows the data: each paint widens it to the points' bounds,
    // so new points come into view.
    if (m_view.scale() == ChartView::MinimumScale && hasDrawableCurve())
        widenToPoints();
    // The layout comes after the widening because the ticks and margins depend on the view.
    layOutPlot();

    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    drawGridAndAxes(painter);

    const QRectF plot = m_view.plotArea();
    painter.save();
    // Curves are clipped to the plot area plus one pixel on each side.
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    for (const Curve &c : m_curves) {
        if (c.points.size() >= 2)
            drawCurve(painter, c);
    }
    painter.restore();

    if (m_showsScaleText) {
        painter.setPen(m_axisColour);
        // The scale percentage sits at the top right inside the plot, 2 pixels down and 4 pixels
        // in.
        painter.drawText(plot.adjusted(0, 2, -4, 0), Qt::AlignRight | Qt::AlignTop,
                         QString::number(m_view.scale()) + QLatin1Char('%'));
    }
    // A dotted frame shows keyboard focus; the focus events repaint to add or remove it.
    if (hasFocus()) {
        QPen pen(m_axisColour, 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ChartWidget::drawGridAndAxes(QPainter &painter) const
{
    const QRectF plot = m_view.plotArea();
    const QFontMetrics fm(font());
    const QChar point = m_format.decimalPoint;
    // The edges are rounded to whole pixels, because drawStraightLines fills whole-pixel
    // rectangles.
    const double left = std::round(plot.left());
    const double right = std::round(plot.right());
    const double top = std::round(plot.top());
    const double bottom = std::round(plot.bottom());

    QVector<QLineF> grid;
    QVector<QLineF> ticks;
    grid.reserve(m_xAxis.ticks.size() + m_yAxis.ticks.size());
    ticks.reserve(grid.capacity());

    painter.setPen(m_axisColour);
    for (double value : m_xAxis.ticks) {
        const double x = std::round(m_view.valueToPoint(QPointF(value, 0.0)).x());
        // A tick that is non-finite or more than half a pixel outside the plot gets no line and no
        // label.
        if (!std::isfinite(x) || x < left - 0.5 || x > right + 0.5)
            continue;
        if (m_gridX)
            grid.append(QLineF(x, top, x, bottom));
        ticks.append(QLineF(x, bottom, x, bottom + TickLength));
        // Centred in a box as wide as the label and a pixel on each side.
        const QString label = FormatChartNumber(value, m_xAxis.decimals, point);
        const LaidOutLabel &laid = laidOutLabel(label);
        const QRectF box(x - laid.width / 2.0 - 1, bottom + TickLength + 1, laid.width + 2, fm.height());
        painter.drawStaticText(QPointF(box.x() + (box.width() - laid.text.size().width()) / 2.0, box.y()), laid.text);
    }
    for (double value : m_yAxis.ticks) {
        const double y = std::round(m_view.valueToPoint(QPointF(0.0, value)).y());
        if (!std::isfinite(y) || y < top - 0.5 || y > bottom + 0.5)
            continue;
        if (m_gridY)
            grid.append(QLineF(left, y, right, y));
        ticks.append(QLineF(left - TickLength, y, left, y));
        // Right-aligned in a box that ends a gap before the tick, centred on it.
        const QStaticText &text = laidOutLabel(FormatChartNumber(value, m_yAxis.decimals, point)).text;
        // The box runs from the widget's left edge to a gap before the tick.
        const QRectF box(0, y - fm.height() / 2.0, left - TickLength - LabelGap + 1, fm.height());
        painter.drawStaticText(QPointF(box.x() + box.width() - text.size().width(), box.y()), text);
    }

    // The two axis lines join the ticks in the axis colour; the grid is drawn first, so the axes
    // lie on top.
    ticks.append(QLineF(left, top, left, bottom));
    ticks.append(QLineF(left, bottom, right, bottom));
    drawStraightLines(painter, grid, m_gridColour);
    drawStraightLines(painter, ticks, m_axisColour);
}

const ChartWidget::LaidOutLabel &ChartWidget::laidOutLabel(const QString &label) const
{
    // Widths and prepared static texts are cached by label text. Callers must use the returned
    // reference before the next call, which may clear or grow the cache.
    auto known = m_labels.constFind(label);
    if (known != m_labels.constEnd())
        return *known;
    // Past 500 entries the whole cache is dropped, which bounds its size while zooming keeps
    // producing new labels.
    if (m_labels.size() > 500)
        m_labels.clear();
    LaidOutLabel laid{QFontMetrics(font()).horizontalAdvance(label), QStaticText(label)};
    laid.text.setTextFormat(Qt::PlainText);
    laid.text.setPerformanceHint(QStaticText::AggressiveCaching);
    // Preparing with the widget font once spares the text layout on every paint.
    laid.text.prepare(QTransform(), font());
    return *m_labels.insert(label, laid);
}

// The grid and axis lines are one pixel wide, upright or level, on whole
// pixels. Drawn as lines, the raster engine walks them pixel by pixel (and
// hands long ones to worker threads); as one-pixel rectangles they are plain
// memory fills that light the very same pixels. Under a scaling transform (a
// high-density screen) a hairline stays one device pixel thin, which only
// the line drawing gives.
void ChartWidget::drawStraightLines(QPainter &painter, const QVector<QLineF> &lines, const QColor &colour)
{
    // Past a plain translation, or at a device pixel ratio other than 1, cosmetic zero-width lines
    // are drawn instead.
    if (painter.transform().type() > QTransform::TxTranslate
        || painter.device()->devicePixelRatioF() != 1.0) {
        painter.setPen(QPen(colour, 0));
        painter.drawLines(lines);
        return;
    }
    for (const QLineF &line : lines) {
        // Normalising handles lines given right to left or bottom to top. The +1 turns a
        // zero-length span into one pixel, so x = 50 from y 10 to 110 fills (50, 10, 1, 101).
        const QRectF span = QRectF(line.p1(), line.p2()).normalized();
        painter.fillRect(QRect(int(span.left()), int(span.top()), int(span.width()) + 1, int(span.height()) + 1),
                         colour);
    }
}

void ChartWidget::drawCurve(QPainter &painter, const Curve &curve) const
{
    const QRectF plot = m_view.plotArea();
    const ValueRange v = m_view.view();
    // One affine map for all points instead of a call per point.
    const double sx = plot.width() / (v.width() != 0.0 && std::isfinite(v.width()) ? v.width() : 1.0);
    const double sy = plot.height() / (v.height() != 0.0 && std::isfinite(v.height()) ? v.height() : 1.0);
    auto toPixel = [&](const QPointF &p) {
        // Pixel Y grows downwards, so maxY maps to the plot's top edge.
        return QPointF(plot.left() + (p.x() - v.minX) * sx, plot.top() + (v.maxY - p.y()) * sy);
    };

    painter.setPen(QPen(curve.colour, curve.lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // Segments are cut half a pixel beyond the plot area.
    const QRectF clip = plot.adjusted(-0.5, -0.5, 0.5, 0.5);
    QPolygonF run;
    // run holds the current chain of joined visible segments, drawn as one polyline.
    run.reserve(curve.points.size());
    auto flush = [&]() {
        // A run of a single point draws nothing.
        if (run.size() >= 2)
            painter.drawPolyline(run);
        run.clear();
    };

    QPointF previous = toPixel(curve.points[0]);
    // A point counts as finite only when both its value and its pixel position are finite.
    bool previousFinite = finitePoint(previous) && finitePoint(curve.points[0]);
    for (int i = 1; i < curve.points.size(); ++i) {
        const QPointF current = toPixel(curve.points[i]);
        const bool currentFinite = finitePoint(current) && finitePoint(curve.points[i]);
        if (previousFinite && currentFinite) {
            QPointF a = previous;
            QPointF b = current;
            bool startMoved = false;
            bool endMoved = false;
            if (clipSegment(a, b, clip, startMoved, endMoved)) {
                // A new run starts when the segment entered from outside or no run is open;
                // otherwise b continues the run that already ends at the previous point.
                if (startMoved || run.isEmpty()) {
                    flush();
                    run.append(a);
                }
                run.append(b);
                // The segment left the clip area, so the run ends with it.
                if (endMoved)
                    flush();
            } else {
                flush();
            }
        } else {
            // A non-finite end leaves a gap in the curve.
            flush();
        }
        previous = current;
        previousFinite = currentFinite;
    }
    flush();

    if (m_pointMarks) {
        // Marks are squares of side 3 + 2 × line width, so a width of 1 gives 5 pixels. They start
        // from the second point, so the first point gets no mark.
        const double side = 3.0 + 2.0 * curve.lineWidth;
        for (int i = 1; i < curve.points.size(); ++i) {
            const QPointF p = toPixel(curve.points[i]);
            if (finitePoint(p) && clip.contains(p))
                painter.fillRect(QRectF(p.x() - side / 2.0, p.y() - side / 2.0, side, side), curve.colour);
        }
    }
}

// ---- user input ----------------------------------------------------------------

int ChartWidget::addClamped(int scale, int step) const
{
    // The sum is taken in long long and clamped, so INT_MAX plus a step stays INT_MAX instead of
    // overflowing.
    const long long sum = static_cast<long long>(scale) + step;
    return int(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

void ChartWidget::zoomAboutPlotCentre(int percent)
{
    layOutPlot();
    // Keyboard zooms keep the plot's centre still.
    m_view.setFocusPoint(m_view.plotArea().center());
    setScale(percent);
}

void ChartWidget::panContent(QPointF delta)
{
    layOutPlot();
    // Only a pan that moved the view repaints.
    if (m_view.panByPixels(delta))
        noteChange();
}

void ChartWidget::mousePressEvent(QMouseEvent *event)
{
    // A second button pressed during a gesture is ignored until the first one is released.
    if (m_pressButton != Qt::NoButton)
        return; // a second button during a gesture changes nothing
    m_pressButton = event->button();
    m_pressPixel = event->position();
    m_dragging = false;
    // A press that gives the chart focus only focuses it and sets the focus point; the release of
    // that press is ignored, so it never zooms.
    m_focusingClick = !hasFocus();
    if (m_focusingClick) {
        setFocus(Qt::MouseFocusReason);
        if (hasDrawableCurve()) {
            m_view.setFocusPoint(event->position());
            update();
        }
        return;
    }
    layOutPlot();
    // The view at press time is kept so a drag pans by the whole distance from the press and does
    // not build up rounding.
    m_pressView = m_view.view();
}

void ChartWidget::mouseMoveEvent(QMouseEvent *event)
{
    emit mouseMoved(event->position().toPoint());
    if (m_pressButton == Qt::NoButton || m_focusingClick)
        return;
    const QPointF delta = event->position() - m_pressPixel;
    if (!m_dragging) {
        // Movement is measured as |dx| + |dy|; (1,1) sums to 2 and stays a click, while (2,1) sums
        // to 3 and starts a drag.
        if (std::fabs(delta.x()) + std::fabs(delta.y()) < DragThreshold)
            return;
        m_dragging = true;
    }
    // Only a left drag pans, and only while zoomed in with a drawable curve. A drag with another
    // button only stops the click on release.
    if (m_pressButton == Qt::LeftButton && m_view.scale() > ChartView::MinimumScale && hasDrawableCurve()) {
        layOutPlot();
        // Each move restarts from the view at press time and pans by the full delta.
        m_view.setView(m_pressView);
        m_view.panByPixels(delta);
        m_view.setFocusPoint(event->position());
        noteChange();
    }
}

void ChartWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing a button other than the one that started the gesture does nothing.
    if (event->button() != m_pressButton)
        return;
    m_pressButton = Qt::NoButton;
    if (m_focusingClick) {
        m_focusingClick = false;
        return;
    }
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    if (!hasDrawableCurve())
        return;
    m_view.setFocusPoint(event->position());
    // Zooms about the release point: left zooms in by m_scaleStep, right zooms out, and middle
    // goes back to the minimum scale.
    switch (event->button()) {
    case Qt::LeftButton:
        setScale(addClamped(m_view.scale(), m_scaleStep));
        break;
    case Qt::RightButton:
        setScale(addClamped(m_view.scale(), -m_scaleStep));
        break;
    case Qt::MiddleButton:
        setScale(ChartView::MinimumScale);
        break;
    default:
        break;
    }
    update();
}

void ChartWidget::wheelEvent(QWheelEvent *event)
{
    // The wheel event is accepted even when nothing zooms, so it never reaches a parent widget.
    event->accept();
    if (!hasDrawableCurve())
        return;
    const QPoint angle = event->angleDelta();
    // A vertical delta is used first, then a horizontal one.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return;
    // A mouse sends one notch per event; smooth-scrolling devices send slices of
    // a notch, and each of those must not zoom by a whole half step.
    if (std::abs(delta) < WheelNotch) {
        if ((m_wheelRemainder < 0) != (delta < 0))
            m_wheelRemainder = 0;
        m_wheelRemainder += delta;
        if (std::abs(m_wheelRemainder) < WheelNotch)
            return;
        m_wheelRemainder = 0;
    } else {
        m_wheelRemainder = 0;
    }
    m_view.setFocusPoint(event->position());
    const int half = m_scaleStep / 2;
    // Turning the wheel towards the user (negative delta) raises the scale by half a step and
    // turning it away lowers it. With a step of 20 each notch moves the scale by 10.
    setScale(addClamped(m_view.scale(), delta < 0 ? half : -half));
    update();
}

void ChartWidget::keyPressEvent(QKeyEvent *event)
{
    // Only the keypad's *, + and - zoom; the same keys on the main keyboard go on to QWidget.
    const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const bool zoomed = m_view.scale() > ChartView::MinimumScale;
    switch (event->key()) {
    case Qt::Key_Asterisk:
        if (!keypad)
            break;
        setScale(ChartView::MinimumScale);
        return;
    case Qt::Key_Plus:
        if (!keypad)
            break;
        zoomAboutPlotCentre(addClamped(m_view.scale(), m_scaleStep));
        return;
    case Qt::Key_Minus:
        if (!keypad)
            break;
        // Keypad minus is taken even when it cannot zoom out any further.
        if (zoomed)
            zoomAboutPlotCentre(addClamped(m_view.scale(), -m_scaleStep));
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!zoomed)
            return;
        layOutPlot();
        const QRectF plot = m_view.plotArea();
        // With Control a horizontal pan covers the widget width minus the left margin and 10
        // pixels, and a vertical pan covers the plot height.
        const double across = control ? width() - plot.left() - ArrowPanPixels : ArrowPanPixels;
        const double down = control ? plot.height() : ArrowPanPixels;
        switch (event->key()) {
        case Qt::Key_Left: panContent(QPointF(-across, 0)); break;
        case Qt::Key_Right: panContent(QPointF(across, 0)); break;
        case Qt::Key_Up: panContent(QPointF(0, -down)); break;
        default: panContent(QPointF(0, down)); break;
        }
        return;
    }
    default:
        break;
    }
    // Keys not handled here go to the base class, which passes them on to the parent.
    QWidget::keyPressEvent(event);
}

void ChartWidget::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void ChartWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ChartWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Laying out on resize keeps the plot area right for conversions made before the next paint.
    layOutPlot();
}

void ChartWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font makes the cached label widths and prepared texts wrong, so the cache is
        // dropped.
        m_labels.clear();
        update();
    }
}

bool ChartWidget::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // An empty hint hides any tooltip already shown and marks the event ignored.
        const QString text = m_showsHints ? hintAt(help->pos()) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // The tip stays while the pointer is within a square of 2 × HintRadius + 1 pixels
            // around it.
            QToolTip::showText(help->globalPos(), text, this,
                               QRect(help->pos() - QPoint(int(HintRadius), int(HintRadius)),
                                     QSize(2 * int(HintRadius) + 1, 2 * int(HintRadius) + 1)));
        }
        // The tooltip event is handled here in every case, so the base class never shows a tooltip
        // of its own.
        return true;
    }
    return QWidget::event(event);
}
