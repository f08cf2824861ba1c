#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

// A rectangle of values (not pixels): X grows to the right, Y grows upwards.
struct ValueRange
{
    double minX = 0.0;
    double maxX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;

    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }
    bool operator==(const ValueRange &o) const
    {
        return minX == o.minX && maxX == o.maxX && minY == o.minY && maxY == o.maxY;
    }
};

// The view maths of the chart, free of painting so that zoom and pan can be
// tested on their own.
//
// Holds the axis range, the zoom Scale (percent, never below 100), the focus
// point (a pixel of the chart widget about which the next zoom happens), the
// view (the part of the axis range that is shown) and the plot area (the pixel
// rectangle inside the widget onto which the view is mapped; the widget lays it
// out and hands it in). At Scale 100 the view is always the whole axis range;
// at any other Scale it is whatever the last zoom or pan computed, and changing
// the axis range alone does not move it.
//
// Nothing here fails: degenerate ranges and a collapsed plot area give finite
// (if meaningless) values instead of dividing by zero.
class ChartView
{
public:
    static constexpr int MinimumScale = 100;

    ValueRange axisRange() const { return m_axis; }
    double minXValue() const { return m_axis.minX; }
    double maxXValue() const { return m_axis.maxX; }
    double minYValue() const { return m_axis.minY; }
    double maxYValue() const { return m_axis.maxY; }
    void setMinXValue(double value) { m_axis.minX = value; }
    void setMaxXValue(double value) { m_axis.maxX = value; }
    void setMinYValue(double value) { m_axis.minY = value; }
    void setMaxYValue(double value) { m_axis.maxY = value; }

    int scale() const { return m_scale; }
    QPointF focusPoint() const { return m_focus; }
    void setFocusPoint(QPointF pixel) { m_focus = pixel; }

    // The part of the axis range that is shown.
    ValueRange view() const { return m_scale == MinimumScale ? m_axis : m_view; }
    // Replaces the view as it stands (a pan restarts from the view at the press);
    // has no effect at Scale 100, where the view is the axis range.
    void setView(const ValueRange &view) { m_view = view; }

    QRectF plotArea() const { return m_plot; }
    void setPlotArea(const QRectF &area) { m_plot = area; }

    // The zoom rule: values at the focus point are taken in the current view, the
    // Scale becomes percent (at least 100), the view gets the axis range's size
    // divided by Scale/100 centred on those values, then each axis is moved back
    // inside the axis range. Returns false when percent equals the Scale (nothing
    // happens then).
    bool setScale(int percent);

    // Linear mapping of the plot area onto the view; pixels outside the plot area
    // map by the same rule.
    QPointF pointToValue(QPointF pixel) const;
    QPointF valueToPoint(QPointF value) const;

    // Moves the content by delta pixels (dragging right shows smaller X values),
    // then keeps the view inside the axis range. Does nothing at Scale 100.
    // Returns whether the view changed.
    bool panByPixels(QPointF delta);

    // Widens the axis range so that bounds lies inside it; only the ends that
    // bounds passes change. Non-finite bounds are ignored. Returns whether the
    // range changed.
    bool widenTo(const ValueRange &bounds);

private:
    void keepViewInsideAxis();

    ValueRange m_axis{0.0, 150.0, 20.0, 45.0};
    int m_scale = MinimumScale;
    QPointF m_focus{0.0, 0.0};
    ValueRange m_view{0.0, 150.0, 20.0, 45.0};
    QRectF m_plot{0.0, 0.0, 1.0, 1.0};
};

// Tick values at round steps (1, 2 or 5 times a power of ten) from low to high,
// both included when they fall on a step, aiming at no more than maxCount ticks.
// Copes with swapped, zero-width, huge and non-finite ranges: it returns a short
// list (or none for non-finite input) and never loops more than a few times
// maxCount. step receives the step used (0 when there was no regular step).
QVector<double> ChartTicks(double low, double high, int maxCount, double *step = nullptr);

// Decimals that make every multiple of step distinct (0 for steps of 1 and up).
int TickDecimals(double step);

// value in fixed-point notation with decimals digits after decimalPoint; very
// large values fall back to the exponent form so a label never grows without
// bound.
QString FormatChartNumber(double value, int decimals, QChar decimalPoint);

// The point hint: "index: (x:X, y:Y)" with X and Y fixed-point.
QString PointHintText(int index, double x, double y, int decimals, QChar decimalPoint);

// Index of the point of pixels nearest to at within radius, or -1.
int NearestPointIndex(const QVector<QPointF> &pixels, QPointF at, double radius);
