#pragma once

#include "core/chart_math.h"
#include "core/regional.h"

#include <QColor>
#include <QPointF>
#include <QVector>
#include <QWidget>
#include <array>

// The chart control: three curves of (X, Y) points drawn over labelled axes,
// with zoom about a focus point, panning, point marks and point hints.
//
// It keeps its own copy of the points; the caller refills them and brackets a
// refill with BeginUpdate/EndUpdate so that it counts as one change and one
// repaint. Curve indices are 0, 1 and 2; calls with any other index do nothing
// (getters return defaults).
//
// Zoom and pan follow ChartView: Scale is a percent, never below 100; at 100 the
// chart shows its whole axis range and, when it paints with at least one curve of
// two or more points, first widens that range to take in every point. The user
// zooms and pans with the mouse and the keypad; the program only sets ranges,
// calls SetScale and reads PointToValue.
class TGraphM : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CurveCount = 3;

    explicit TGraphM(QWidget *parent = nullptr);

    // Curves.
    void AddPoint(int curve, double x, double y);
    void ClearPoints(int curve);
    int PointCount(int curve) const;
    QVector<QPointF> Points(int curve) const;
    QColor ColorGraph(int curve) const;
    void SetColorGraph(int curve, const QColor &color);
    int ThickLine(int curve) const;
    void SetThickLine(int curve, int width);

    // Changes between BeginUpdate and the matching EndUpdate are one change of the
    // chart: one Changed signal and one repaint, at the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // Axis range. Setting an end stores it and repaints; the view does not move
    // by this alone while Scale is not 100.
    double MinXValue() const { return m_view.minXValue(); }
    double MaxXValue() const { return m_view.maxXValue(); }
    double MinYValue() const { return m_view.minYValue(); }
    double MaxYValue() const { return m_view.maxYValue(); }
    void SetMinXValue(double value);
    void SetMaxXValue(double value);
    void SetMinYValue(double value);
    void SetMaxYValue(double value);

    int Scale() const { return m_view.scale(); }
    void SetScale(int percent);
    int StepScale() const { return m_stepScale; }
    void SetStepScale(int step) { m_stepScale = step; }
    QPointF FocusPoint() const { return m_view.focusPoint(); }
    // The part of the axis range shown now (the whole range at Scale 100).
    ValueRange View() const { return m_view.view(); }

    // Values at a pixel of the chart in the current view; pixels outside the plot
    // area map by the same linear rule.
    QPointF PointToValue(const QPointF &pixel) const;
    QPointF ValueToPoint(const QPointF &value) const;
    // The pixel rectangle the view is drawn into, as laid out for the current size,
    // font and ranges.
    QRectF PlotArea() const;

    // Appearance.
    bool Details() const { return m_details; }
    void SetDetails(bool on);
    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    QColor ColorGrid() const { return m_colorGrid; }
    void SetColorGrid(const QColor &color);
    QColor ColorAxis() const { return m_colorAxis; }
    void SetColorAxis(const QColor &color);
    bool GridX() const { return m_gridX; }
    void SetGridX(bool on);
    bool GridY() const { return m_gridY; }
    void SetGridY(bool on);
    bool ShowTextScale() const { return m_showTextScale; }
    void SetShowTextScale(bool on);
    int DecimalHint() const { return m_decimalHint; }
    void SetDecimalHint(int decimals) { m_decimalHint = decimals; }
    int Precision() const { return m_precision; }
    void SetPrecision(int decimals);
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool on) { m_showHint = on; }
    // Decimal symbol of the point hint and the axis labels.
    void SetRegionalFormat(const RegionalFormat &format);

    // The point hint for the mouse at pixel, empty when no point of a curve with
    // two or more points is near.
    QString HintAt(const QPointF &pixel) const;

signals:
    // Every mouse movement over the chart, also during a zoom or pan gesture.
    void OnMouseMove(const QPoint &pixel);
    void OnScaleChange(int NewScale);
    // One per change of the points, ranges, Scale or appearance (one per bracket).
    void Changed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Curve
    {
        QVector<QPointF> points;
        QColor color;
        int thickLine = 1;
        ValueRange bounds;   // of the finite points
        bool hasBounds = false;
    };

    struct AxisLayout
    {
        QVector<double> ticks;
        int decimals = 0;
    };

    bool validCurve(int curve) const { return curve >= 0 && curve < CurveCount; }
    void changed();
    bool hasDrawableCurve() const;
    void widenToPoints();
    // Lays out the plot area for the current size, font and view and puts it into
    // m_view; cheap enough to run before every paint and every conversion.
    void layout() const;
    void zoomAboutPlotCentre(int percent);
    void panContent(QPointF delta);
    int addClamped(int scale, int step) const;

    void drawGridAndAxes(QPainter &painter) const;
    void drawCurve(QPainter &painter, const Curve &curve) const;

    std::array<Curve, CurveCount> m_curves;
    mutable ChartView m_view;
    mutable AxisLayout m_xAxis;
    mutable AxisLayout m_yAxis;
    int m_updateDepth = 0;
    bool m_changedInBracket = false;

    QColor m_color = Qt::white;
    QColor m_colorGrid = QColor(192, 192, 192);
    QColor m_colorAxis = Qt::black;
    bool m_gridX = true;
    bool m_gridY = true;
    bool m_details = false;
    bool m_showTextScale = false;
    bool m_showHint = true;
    int m_stepScale = 100;
    int m_decimalHint = 1;
    int m_precision = 1;
    RegionalFormat m_format = RegionalFormat::fromSystem();

    // The mouse gesture under way.
    Qt::MouseButton m_pressButton = Qt::NoButton;
    QPointF m_pressPixel;
    ValueRange m_pressView;
    bool m_dragging = false;
    bool m_focusingClick = false;
    int m_wheelRemainder = 0; // wheel turn not yet worth a zoom step
};
