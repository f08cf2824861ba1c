/*
 * Implements the chart widget. Each curve keeps its raw points together with running bounds of its
 * finite points, and every setter reports through changed(), which holds back the signal and
 * repaint while a BeginUpdate bracket is open. Before any paint or conversion, layout() sizes the
 * margins and tick lists from the font and ranges and gives the resulting plot rectangle to the
 * mutable ChartView, so const getters can convert pixels correctly. Painting widens the range at
 * minimum scale, draws grid, axes and labels, then clips and strokes each curve. Mouse, wheel and
 * keypad handlers move the focus point and call SetScale, or pan through ChartView, using the
 * gesture fields to tell focusing clicks, clicks and drags apart.
 */
#include "graph_m.h"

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

// Pixel length of the tick marks outside the axes; the margins in layout() include it.
constexpr int TickLength = 4;
// Pixel gap between a label and its tick or the widget edge.
constexpr int LabelGap = 3;
// A point within this many pixels of the mouse gets a hint, and the hint's tooltip area is a
// square of this half-size.
constexpr double HintRadius = 5.0;
// Below this many pixels of movement a press and release is a click, not a drag,
// so a trembling hand still zooms.
constexpr int DragThreshold = 3;
// Qt's angleDelta for one standard mouse-wheel notch.
constexpr int WheelNotch = 120;
// Arrow-key pan distance in pixels without Ctrl.
constexpr int ArrowPanPixels = 10;

// Cuts the segment a-b to rect (Liang-Barsky). Returns false when nothing of it
// lies inside; t0/t1 tell whether an end was moved.
bool clipSegment(QPointF &a, QPointF &b, const QRectF &rect, bool &startMoved, bool &endMoved)
{
    // A segment with an infinite or NaN extent is rejected as a whole, so it never reaches the
    // painter.
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    double t0 = 0.0;
    double t1 = 1.0;
    // p is the segment's direction measured against one edge and q is how far a lies inside it.
    // With p == 0 the segment runs parallel and is kept only if a is inside. With p < 0 it enters,
    // which may raise t0; with p > 0 it leaves, which may lower t1. The segment is dropped once t0
    // would pass t1. Example: a=(-10,5), b=(10,5), left edge 0: edge(-20,-10) gives t0=0.5, so a
    // becomes (0,5).
    auto edge = [&](double p, double q) {
        if (p == 0.0)
            return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t > t1)
                return false;
            if (t > t0)
                t0 = t;
        } else {
            if (t < t0)
                return false;
            if (t < t1)
                t1 = t;
        }
        return true;
    };
    if (!edge(-dx, a.x() - rect.left()) || !edge(dx, rect.right() - a.x()) || !edge(-dy, a.y() - rect.top())
        || !edge(dy, rect.bottom() - a.y()))
        return false;
    // Both new ends are computed from the unclipped start, so a is saved before it may be
    // overwritten.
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

TGraphM::TGraphM(QWidget *parent)
    : QWidget(parent)
{
    // Default colours of curves 0, 1 and 2; SetColorGraph replaces them.
    m_curves[0].color = Qt::black;
    m_curves[1].color = QColor(255, 128, 0);
    m_curves[2].color = QColor(64, 128, 128);
    // Focus is taken by hand in mousePressEvent, because a click that focuses the
    // chart must not also zoom; Tab still reaches it.
    setFocusPolicy(Qt::TabFocus);
    // Needed so mouseMoveEvent, and with it OnMouseMove, also fires while no button is held.
    setMouseTracking(true);
    // paintEvent fills the whole rectangle itself, so Qt does not have to erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(40, 40);
}

// ---- curves -----------------------------------------------------------------

void TGraphM::AddPoint(int curve, double x, double y)
{
    if (!validCurve(curve))
        return;
    Curve &c = m_curves[curve];
    // Non-finite points are stored too, and they break the drawn line; only finite ones enter the
    // bounds below.
    c.points.append(QPointF(x, y));
    if (std::isfinite(x) && std::isfinite(y)) {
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
    changed();
}

void TGraphM::ClearPoints(int curve)
{
    if (!validCurve(curve))
        return;
    Curve &c = m_curves[curve];
    c.points.clear();
    // Resetting hasBounds lets the next finite point restart the bounds; the axis range itself is
    // not shrunk here.
    c.hasBounds = false;
    changed();
}

int TGraphM::PointCount(int curve) const
{
    return validCurve(curve) ? int(m_curves[curve].points.size()) : 0;
}

QVector<QPointF> TGraphM::Points(int curve) const
{
    return validCurve(curve) ? m_curves[curve].points : QVector<QPointF>();
}

QColor TGraphM::ColorGraph(int curve) const
{
    return validCurve(curve) ? m_curves[curve].color : QColor();
}

void TGraphM::SetColorGraph(int curve, const QColor &color)
{
    if (!validCurve(curve))
        return;
    m_curves[curve].color = color;
    changed();
}

int TGraphM::ThickLine(int curve) const
{
    return validCurve(curve) ? m_curves[curve].thickLine : 0;
}

void TGraphM::SetThickLine(int curve, int width)
{
    if (!validCurve(curve))
        return;
    // Example: 0 becomes 1 and 50 becomes 20.
    m_curves[curve].thickLine = std::clamp(width, 1, 20);
    changed();
}

void TGraphM::BeginUpdate()
{
    ++m_updateDepth;
}

void TGraphM::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored, so the depth never goes negative.
    if (m_updateDepth == 0)
        return;
    // Only the outermost EndUpdate reports, and only if something changed inside the bracket.
    if (--m_updateDepth == 0 && m_changedInBracket) {
        m_changedInBracket = false;
        changed();
    }
}

void TGraphM::changed()
{
    if (m_updateDepth > 0) {
        m_changedInBracket = true;
        return;
    }
    emit Changed();
    update();
}

bool TGraphM::hasDrawableCurve() const
{
    // A curve needs two points to draw a line. Curves with fewer are ignored by widening, zooming,
    // panning and hints.
    return std::any_of(m_curves.begin(), m_curves.end(), [](const Curve &c) { return c.points.size() >= 2; });
}

// ---- ranges, zoom, conversion -------------------------------------------------

void TGraphM::SetMinXValue(double value)
{
    m_view.setMinXValue(value);
    changed();
}

void TGraphM::SetMaxXValue(double value)
{
    m_view.setMaxXValue(value);
    changed();
}

void TGraphM::SetMinYValue(double value)
{
    m_view.setMinYValue(value);
    changed();
}

void TGraphM::SetMaxYValue(double value)
{
    m_view.setMaxYValue(value);
    changed();
}

void TGraphM::SetScale(int percent)
{
    layout(); // the focus point's values are taken in the view as it is laid out now
    // When ChartView rejects the value or reports no change, nothing is emitted or repainted.
    if (!m_view.setScale(percent))
        return;
    emit OnScaleChange(m_view.scale());
    changed();
}

QPointF TGraphM::PointToValue(const QPointF &pixel) const
{
    // Laying out first keeps the conversion right even before the first paint or after a resize
    // that has not been painted yet.
    layout();
    return m_view.pointToValue(pixel);
}

QPointF TGraphM::ValueToPoint(const QPointF &value) const
{
    layout();
    return m_view.valueToPoint(value);
}

QRectF TGraphM::PlotArea() const
{
    layout();
    return m_view.plotArea();
}

void TGraphM::widenToPoints()
{
    // Union of the finite bounds of every curve. Curves with no finite point are skipped, and with
    // none at all the range is left alone.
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

void TGraphM::layout() const
{
    const QFontMetrics fm(font());
    const int fontHeight = fm.height();
    const QChar point = m_format.decimalPoint;
    const ValueRange v = m_view.view();

    // Half a font height on top leaves room for the top Y label, which is centred on the plot's
    // upper edge.
    const double top = fontHeight / 2 + LabelGap + 1;
    const double bottom = TickLength + LabelGap + fontHeight + 2;
    // Kept at least 1 so a tiny widget never gets a zero or negative plot area.
    const double plotHeight = std::max(1.0, height() - top - bottom);

    double yStep = 0.0;
    // Asks for about one Y tick per two font heights, at least 2. Example: plot height 200 and
    // font height 13 give 200/26, so 7.
    m_yAxis.ticks = ChartTicks(v.minY, v.maxY, std::max(2, int(plotHeight / (fontHeight * 2))), &yStep);
    m_yAxis.decimals = TickDecimals(yStep);
    // Margins are sized for the axis range's ends written with Precision decimals,
    // not for the view, so that zooming does not shift the plot area under the
    // focus point; only a tick label that needs more room (deep zoom) widens it.
    const ValueRange axis = m_view.axisRange();
    int labelWidth = std::max(fm.horizontalAdvance(FormatChartNumber(axis.minY, m_precision, point)),
                              fm.horizontalAdvance(FormatChartNumber(axis.maxY, m_precision, point)));
    for (double tick : std::as_const(m_yAxis.ticks))
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(FormatChartNumber(tick, m_yAxis.decimals, point)));
    // Left margin: gap, widest Y label, gap, tick.
    const double left = LabelGap + labelWidth + LabelGap + TickLength;

    const int xLabelWidth = std::max(fm.horizontalAdvance(FormatChartNumber(axis.minX, m_precision, point)),
                                     fm.horizontalAdvance(FormatChartNumber(axis.maxX, m_precision, point)));
    // The last X label is centred on the right end of the axis, so half of its width must fit in
    // the right margin.
    const double right = std::max(2.0 * LabelGap, xLabelWidth / 2.0 + LabelGap);
    const double plotWidth = std::max(1.0, width() - left - right);
    double xStep = 0.0;
    // Each X label is allowed its width plus three font heights. Example: plot width 400, label
    // width 30 and font height 13 give 400/69, so 5 ticks.
    m_xAxis.ticks = ChartTicks(v.minX, v.maxX, std::max(2, int(plotWidth / (xLabelWidth + 3 * fontHeight))), &xStep);
    m_xAxis.decimals = TickDecimals(xStep);

    // m_view is mutable so that const getters can refresh it through this call.
    m_view.setPlotArea(QRectF(left, top, plotWidth, plotHeight));
}

// ---- appearance ----------------------------------------------------------------

void TGraphM::SetDetails(bool on)
{
    m_details = on;
    changed();
}

void TGraphM::SetColor(const QColor &color)
{
    m_color = color;
    changed();
}

void TGraphM::SetColorGrid(const QColor &color)
{
    m_colorGrid = color;
    changed();
}

void TGraphM::SetColorAxis(const QColor &color)
{
    m_colorAxis = color;
    changed();
}

void TGraphM::SetGridX(bool on)
{
    m_gridX = on;
    changed();
}

void TGraphM::SetGridY(bool on)
{
    m_gridY = on;
    changed();
}

void TGraphM::SetShowTextScale(bool on)
{
    m_showTextScale = on;
    changed();
}

void TGraphM::SetPrecision(int decimals)
{
    m_precision = std::clamp(decimals, 0, 15);
    changed();
}

void TGraphM::SetRegionalFormat(const RegionalFormat &format)
{
    m_format = format;
    changed();
}

QString TGraphM::HintAt(const QPointF &pixel) const
{
    layout();
    // The search box reaches HintRadius beyond the plot so points on its edges can still be
    // hovered.
    const QRectF near = m_view.plotArea().adjusted(-HintRadius, -HintRadius, HintRadius, HintRadius);
    if (!near.contains(pixel))
        return QString();
    int bestCurve = -1;
    int bestIndex = -1;
    // Squared distances are compared (radius 5 gives 25), so no square root is needed.
    double bestDistance = HintRadius * HintRadius;
    for (int c = 0; c < CurveCount; ++c) {
        const QVector<QPointF> &points = m_curves[c].points;
        if (points.size() < 2)
            continue;
        for (int i = 0; i < points.size(); ++i) {
            const QPointF p = m_view.valueToPoint(points[i]);
            const double dx = p.x() - pixel.x();
            const double dy = p.y() - pixel.y();
            const double distance = dx * dx + dy * dy;
            // The first candidate needs a distance of at most 25 and later ones must be strictly
            // nearer. On a tie the lower curve index and the earlier point win.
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
    // The index passed is the point's place within its own curve.
    return PointHintText(bestIndex, value.x(), value.y(), m_decimalHint, m_format.decimalPoint);
}

// ---- painting ------------------------------------------------------------------

void TGraphM::paintEvent(QPaintEvent *)
{
    // The widening happens before layout() so margins and ticks are computed for the widened
    // range.
    if (m_view.scale() == ChartView::MinimumScale && hasDrawableCurve())
        widenToPoints();
    layout();

    QPainter painter(this);
    // Fills the background, which WA_OpaquePaintEvent relies on.
    painter.fillRect(rect(), m_color);
    drawGridAndAxes(painter);

    const QRectF plot = m_view.plotArea();
    painter.save();
    // The clip reaches one pixel past the plot so lines lying on its edges are not cut in half.
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    for (const Curve &c : m_curves) {
        if (c.points.size() >= 2)
            drawCurve(painter, c);
    }
    painter.restore();

    if (m_showTextScale) {
        painter.setPen(m_colorAxis);
        painter.drawText(plot.adjusted(0, 2, -4, 0), Qt::AlignRight | Qt::AlignTop,
                         QString::number(m_view.scale()) + QLatin1Char('%'));
    }
    // Dotted frame while focused; focusInEvent and focusOutEvent repaint so it appears and
    // disappears.
    if (hasFocus()) {
        QPen pen(m_colorAxis, 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TGraphM::drawGridAndAxes(QPainter &painter) const
{
    const QRectF plot = m_view.plotArea();
    const QFontMetrics fm(font());
    const QChar point = m_format.decimalPoint;
    // Edges are rounded to whole pixels so axes and grid lines are drawn sharp.
    const double left = std::round(plot.left());
    const double right = std::round(plot.right());
    const double top = std::round(plot.top());
    const double bottom = std::round(plot.bottom());

    QVector<QLineF> grid;
    QVector<QLineF> ticks;
    grid.reserve(m_xAxis.ticks.size() + m_yAxis.ticks.size());
    ticks.reserve(grid.capacity());

    painter.setPen(m_colorAxis);
    for (double value : m_xAxis.ticks) {
        const double x = std::round(m_view.valueToPoint(QPointF(value, 0.0)).x());
        // Ticks whose pixel is not finite or falls more than half a pixel outside the plot get no
        // grid line, tick or label.
        if (!std::isfinite(x) || x < left - 0.5 || x > right + 0.5)
            continue;
        if (m_gridX)
            grid.append(QLineF(x, top, x, bottom));
        ticks.append(QLineF(x, bottom, x, bottom + TickLength));
        const QString label = FormatChartNumber(value, m_xAxis.decimals, point);
        const int w = fm.horizontalAdvance(label);
        // The label is centred under its tick, with one pixel of slack on each side.
        painter.drawText(QRectF(x - w / 2.0 - 1, bottom + TickLength + 1, w + 2, fm.height()),
                         Qt::AlignCenter, label);
    }
    for (double value : m_yAxis.ticks) {
        const double y = std::round(m_view.valueToPoint(QPointF(0.0, value)).y());
        if (!std::isfinite(y) || y < top - 0.5 || y > bottom + 0.5)
            continue;
        if (m_gridY)
            grid.append(QLineF(left, y, right, y));
        ticks.append(QLineF(left - TickLength, y, left, y));
        const QString label = FormatChartNumber(value, m_yAxis.decimals, point);
        // Y labels are right-aligned in a strip running from the widget's left edge to just before
        // the tick.
        painter.drawText(QRectF(0, y - fm.height() / 2.0, left - TickLength - LabelGap + 1, fm.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    }

    // Pen width 0 is Qt's cosmetic one-pixel line. The grid is drawn before the ticks and axes so
    // they stay on top.
    painter.setPen(QPen(m_colorGrid, 0));
    painter.drawLines(grid);
    painter.setPen(QPen(m_colorAxis, 0));
    painter.drawLines(ticks);
    painter.drawLine(QLineF(left, top, left, bottom));
    painter.drawLine(QLineF(left, bottom, right, bottom));
}

void TGraphM::drawCurve(QPainter &painter, const Curve &curve) const
{
    const QRectF plot = m_view.plotArea();
    const ValueRange v = m_view.view();
    // One affine map for all points instead of a call per point.
    const double sx = plot.width() / (v.width() != 0.0 && std::isfinite(v.width()) ? v.width() : 1.0);
    const double sy = plot.height() / (v.height() != 0.0 && std::isfinite(v.height()) ? v.height() : 1.0);
    auto toPixel = [&](const QPointF &p) {
        // Y is flipped: maxY maps to the top of the plot.
        return QPointF(plot.left() + (p.x() - v.minX) * sx, plot.top() + (v.maxY - p.y()) * sy);
    };

    painter.setPen(QPen(curve.color, curve.thickLine, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // Half a pixel of slack so points lying on the plot edge still count as inside.
    const QRectF clip = plot.adjusted(-0.5, -0.5, 0.5, 0.5);
    QPolygonF run;
    run.reserve(curve.points.size());
    auto flush = [&]() {
        if (run.size() >= 2)
            painter.drawPolyline(run);
        run.clear();
    };

    QPointF previous = toPixel(curve.points[0]);
    // A point is usable only if both its value and its pixel are finite. Any other point ends the
    // current polyline.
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
                // A new run starts when the segment enters from outside or nothing is pending.
                // Otherwise it extends the previous run, whose last point is this segment's start.
                if (startMoved || run.isEmpty()) {
                    flush();
                    run.append(a);
                }
                run.append(b);
                // The segment left the plot, so the run is closed. A later re-entry then starts a
                // new polyline instead of joining across the outside.
                if (endMoved)
                    flush();
            } else {
                flush();
            }
        } else {
            flush();
        }
        previous = current;
        previousFinite = currentFinite;
    }
    flush();

    if (m_details) {
        // Mark side grows with the line width: width 1 gives a 5-pixel square.
        const double side = 3.0 + 2.0 * curve.thickLine;
        for (int i = 1; i < curve.points.size(); ++i) {
            const QPointF p = toPixel(curve.points[i]);
            if (finitePoint(p) && clip.contains(p))
                painter.fillRect(QRectF(p.x() - side / 2.0, p.y() - side / 2.0, side, side), curve.color);
        }
    }
}

// ---- user input ----------------------------------------------------------------

int TGraphM::addClamped(int scale, int step) const
{
    // Summed in 64 bits, so INT_MAX plus a step clamps to INT_MAX instead of overflowing.
    const long long sum = static_cast<long long>(scale) + step;
    return int(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

void TGraphM::zoomAboutPlotCentre(int percent)
{
    layout();
    // Keypad zoom has no mouse position, so it zooms about the centre of the plot.
    m_view.setFocusPoint(m_view.plotArea().center());
    SetScale(percent);
}

void TGraphM::panContent(QPointF delta)
{
    layout();
    // Repaints only when ChartView reports that the view moved.
    if (m_view.panByPixels(delta))
        changed();
}

void TGraphM::mousePressEvent(QMouseEvent *event)
{
    if (m_pressButton != Qt::NoButton)
        return; // a second button during a gesture changes nothing
    m_pressButton = event->button();
    m_pressPixel = event->position();
    m_dragging = false;
    // A press that focuses the chart only focuses it and, when something can be drawn, sets the
    // focus point. Its release is then swallowed through m_focusingClick.
    m_focusingClick = !hasFocus();
    if (m_focusingClick) {
        setFocus(Qt::MouseFocusReason);
        if (hasDrawableCurve()) {
            m_view.setFocusPoint(event->position());
            update();
        }
        return;
    }
    layout();
    // Snapshot of the view at press time, which a drag pans from.
    m_pressView = m_view.view();
}

void TGraphM::mouseMoveEvent(QMouseEvent *event)
{
    // Emitted before any gesture check, so every movement is reported.
    emit OnMouseMove(event->position().toPoint());
    if (m_pressButton == Qt::NoButton || m_focusingClick)
        return;
    const QPointF delta = event->position() - m_pressPixel;
    if (!m_dragging) {
        // Manhattan distance: a move of (2,0) totals 2 and is still a click, while (2,1) totals 3
        // and starts a drag.
        if (std::fabs(delta.x()) + std::fabs(delta.y()) < DragThreshold)
            return;
        m_dragging = true;
    }
    // Only a left-button drag pans, and only while zoomed. A drag with another button only stops
    // its release from zooming.
    if (m_pressButton == Qt::LeftButton && m_view.scale() > ChartView::MinimumScale && hasDrawableCurve()) {
        layout();
        // Restoring the pressed view and panning by the total offset keeps rounding from piling up
        // over many move events.
        m_view.setView(m_pressView);
        m_view.panByPixels(delta);
        m_view.setFocusPoint(event->position());
        changed();
    }
}

void TGraphM::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the release of the button that began the gesture ends it.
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
    switch (event->button()) {
    case Qt::LeftButton:
        // With the default step of 100, a left click takes 100% to 200%; a right click steps back
        // down and a middle click resets.
        SetScale(addClamped(m_view.scale(), m_stepScale));
        break;
    case Qt::RightButton:
        SetScale(addClamped(m_view.scale(), -m_stepScale));
        break;
    case Qt::MiddleButton:
        SetScale(ChartView::MinimumScale);
        break;
    default:
        break;
    }
    update();
}

void TGraphM::wheelEvent(QWheelEvent *event)
{
    // Accepted every time, so the wheel never scrolls a parent widget.
    event->accept();
    if (!hasDrawableCurve())
        return;
    const QPoint angle = event->angleDelta();
    // Horizontal wheel input is used only when there is no vertical part.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    if (delta == 0)
        return;
    // A mouse sends one notch per event; smooth-scrolling devices send slices of
    // a notch, and each of those must not zoom by a whole half step.
    if (std::abs(delta) < WheelNotch) {
        // A reversed direction discards the stored remainder. Example: slices 40, 40, 40 reach 120
        // and zoom once, while 40 followed by -40 leaves -40.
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
    // Turning the wheel toward the user (negative delta) zooms in by half a step, 50 percent at
    // the default step.
    const int half = m_stepScale / 2;
    SetScale(addClamped(m_view.scale(), delta < 0 ? half : -half));
    update();
}

void TGraphM::keyPressEvent(QKeyEvent *event)
{
    // Only keypad *, + and - zoom; the main-keyboard keys go on to QWidget.
    const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const bool zoomed = m_view.scale() > ChartView::MinimumScale;
    switch (event->key()) {
    case Qt::Key_Asterisk:
        if (!keypad)
            break;
        SetScale(ChartView::MinimumScale);
        return;
    case Qt::Key_Plus:
        if (!keypad)
            break;
        zoomAboutPlotCentre(addClamped(m_view.scale(), m_stepScale));
        return;
    case Qt::Key_Minus:
        if (!keypad)
            break;
        // Keypad minus does nothing at 100%; SetScale ignores the key press entirely then.
        if (zoomed)
            zoomAboutPlotCentre(addClamped(m_view.scale(), -m_stepScale));
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!zoomed)
            return;
        layout();
        const QRectF plot = m_view.plotArea();
        // Ctrl pans almost a whole widget width across, or a whole plot height up or down.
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
    // Keys not handled above, including non-keypad *, + and -, go to QWidget.
    QWidget::keyPressEvent(event);
}

void TGraphM::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void TGraphM::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TGraphM::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Refreshes the plot area at once so conversions right after a resize use the new size.
    layout();
}

void TGraphM::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Margins and tick counts depend on the font, so a font change needs a new layout and repaint.
    if (event->type() == QEvent::FontChange)
        update();
}

bool TGraphM::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // With hints off the text stays empty and any tooltip is hidden.
        const QString text = m_showHint ? HintAt(help->pos()) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // The tooltip closes once the mouse leaves an 11x11 square (2*5+1) around the hovered
            // pixel.
            QToolTip::showText(help->globalPos(), text, this,
                               QRect(help->pos() - QPoint(int(HintRadius), int(HintRadius)),
                                     QSize(2 * int(HintRadius) + 1, 2 * int(HintRadius) + 1)));
        }
        // The tooltip event counts as handled either way and never reaches QWidget.
        return true;
    }
    return QWidget::event(event);
}
