#pragma once

#include "core/chart_math.h"
#include "core/regional.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QStaticText>
#include <QVector>
#include <QWidget>
#include <array>

// The chart control: three curves of (X, Y) points drawn over labelled axes,
// with zoom about a focus point, panning, point marks and point hints.
//
// It keeps its own copy of the points; the caller refills them between
// beginUpdate and endUpdate so that a refill counts as one change and one
// repaint. Curve indices are 0, 1 and 2; calls with any other index do nothing
// (getters return defaults).
//
// Zoom and pan follow ChartView: scale is a percent, never below 100; at 100 the
// chart shows its whole axis range and, when it paints with at least one curve of
// two or more points, first widens that range to take in every point. The user
// zooms and pans with the mouse and the keypad; the program only sets ranges,
// calls setScale and reads pointToValue.
class ChartWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int CurveCount = 3;

    explicit ChartWidget(QWidget *parent = nullptr);

    // Curves.
    void addPoint(int curve, double x, double y);
    void clearPoints(int curve);
    int pointCount(int curve) const;
    QVector<QPointF> points(int curve) const;
    QColor curveColour(int curve) const;
    void setCurveColour(int curve, const QColor &colour);
    int lineWidth(int curve) const;
    void setLineWidth(int curve, int width);

    // Changes between beginUpdate and the matching endUpdate are one change of the
    // chart: one changed signal and one repaint, at the outermost endUpdate.
    void beginUpdate();
    void endUpdate();

    // Axis range. Setting an end stores it and repaints; the view does not move
    // by this alone while scale is not 100.
    double minX() const { return m_view.minXValue(); }
    double maxX() const { return m_view.maxXValue(); }
    double minY() const { return m_view.minYValue(); }
    double maxY() const { return m_view.maxYValue(); }
    void setMinX(double value);
    void setMaxX(double value);
    void setMinY(double value);
    void setMaxY(double value);

    int scale() const { return m_view.scale(); }
    void setScale(int percent);
    int scaleStep() const { return m_scaleStep; }
    void setScaleStep(int step) { m_scaleStep = step; }
    QPointF focusPoint() const { return m_view.focusPoint(); }
    // The part of the axis range shown now (the whole range at scale 100).
    ValueRange view() const { return m_view.view(); }

    // Values at a pixel of the chart in the current view; pixels outside the plot
    // area map by the same linear rule.
    QPointF pointToValue(const QPointF &pixel) const;
    QPointF valueToPoint(const QPointF &value) const;
    // The pixel rectangle the view is drawn into, as laid out for the current size,
    // font and ranges.
    QRectF plotArea() const;

    // Appearance.
    bool pointMarks() const { return m_pointMarks; }
    void setPointMarks(bool on);
    QColor backgroundColour() const { return m_background; }
    void setBackgroundColour(const QColor &colour);
    QColor gridColour() const { return m_gridColour; }
    void setGridColour(const QColor &colour);
    QColor axisColour() const { return m_axisColour; }
    void setAxisColour(const QColor &colour);
    bool gridX() const { return m_gridX; }
    void setGridX(bool on);
    bool gridY() const { return m_gridY; }
    void setGridY(bool on);
    bool showsScaleText() const { return m_showsScaleText; }
    void setShowsScaleText(bool on);
    int hintDecimals() const { return m_hintDecimals; }
    void setHintDecimals(int decimals) { m_hintDecimals = decimals; }
    int labelPrecision() const { return m_labelPrecision; }
    void setLabelPrecision(int decimals);
    bool showsHints() const { return m_showsHints; }
    void setShowsHints(bool on) { m_showsHints = on; }
    // Decimal symbol of the point hint and the axis labels.
    void setRegionalFormat(const RegionalFormat &format);

    // The point hint for the mouse at pixel, empty when no point of a curve with
    // two or more points is near.
    QString hintAt(const QPointF &pixel) const;

signals:
    // Every mouse movement over the chart, also during a zoom or pan gesture.
    void mouseMoved(const QPoint &pixel);
    void scaleChanged(int percent);
    // One per change of the points, ranges, scale or appearance (one per beginUpdate/endUpdate pair).
    void changed();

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
        QColor colour;
        int lineWidth = 1;
        ValueRange bounds;   // of the finite points
        bool hasBounds = false;
    };

    struct AxisLayout
    {
        QVector<double> ticks;
        int decimals = 0;
    };

    bool validCurve(int curve) const { return curve >= 0 && curve < CurveCount; }
    void noteChange();
    bool hasDrawableCurve() const;
    void widenToPoints();
    // Lays out the plot area for the current size, font and view and puts it into
    // m_view; cheap enough to run before every paint and every conversion.
    void layOutPlot() const;
    void zoomAboutPlotCentre(int percent);
    void panContent(QPointF delta);
    int addClamped(int scale, int step) const;

    void drawGridAndAxes(QPainter &painter) const;
    struct LaidOutLabel
    {
        int width = 0;
        QStaticText text;
    };
    const LaidOutLabel &laidOutLabel(const QString &label) const;
    static void drawStraightLines(QPainter &painter, const QVector<QLineF> &lines, const QColor &colour);
    void drawCurve(QPainter &painter, const Curve &curve) const;

    std::array<Curve, CurveCount> m_curves;
    mutable ChartView m_view;
    mutable AxisLayout m_xAxis;
    mutable AxisLayout m_yAxis;
    // Scale labels laid out once in the widget's font: every repaint (each
    // filed line) writes the same few numbers again, and shaping them anew
    // was a good part of the chart's cost. Emptied when the font changes or
    // they grow past a few hundred (zooming writes new numbers).
    mutable QHash<QString, LaidOutLabel> m_labels;
    int m_updateDepth = 0;
    bool m_changedInUpdate = false;

    QColor m_background = Qt::white;
    QColor m_gridColour = QColor(192, 192, 192);
    QColor m_axisColour = Qt::black;
    bool m_gridX = true;
    bool m_gridY = true;
    bool m_pointMarks = false;
    bool m_showsScaleText = false;
    bool m_showsHints = true;
    int m_scaleStep = 100;
    int m_hintDecimals = 1;
    int m_labelPrecision = 1;
    RegionalFormat m_format = RegionalFormat::fromSystem();

    // The mouse gesture under way.
    Qt::MouseButton m_pressButton = Qt::NoButton;
    QPointF m_pressPixel;
    ValueRange m_pressView;
    bool m_dragging = false;
    bool m_focusingClick = false;
    int m_wheelRemainder = 0; // wheel turn not yet worth a zoom step
};
