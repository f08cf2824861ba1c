#include "chart_math.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// A span used as a divisor: a zero or non-finite span would turn every pixel
// into inf or NaN, so it is replaced by 1 (the mapping is meaningless then
// anyway, but stays finite).
double usableSpan(double span)
{
    return (std::isfinite(span) && span != 0.0) ? span : 1.0;
}

// The clamping of a zoom or pan for one axis: first up to the lower end, then down to
// the upper end.
void keepInside(double &begin, double &end, double lower, double upper)
{
    if (begin < lower) {
        end += lower - begin;
        begin = lower;
    }
    if (end > upper) {
        begin -= end - upper;
        end = upper;
    }
}

} // namespace

bool ChartView::setScale(int percent)
{
    if (percent == m_scale)
        return false;
    const QPointF focusValue = pointToValue(m_focus);
    m_scale = std::max(percent, MinimumScale);
    const double factor = 100.0 / m_scale;
    const double halfWidth = m_axis.width() * factor / 2.0;
    const double halfHeight = m_axis.height() * factor / 2.0;
    m_view = {focusValue.x() - halfWidth, focusValue.x() + halfWidth,
              focusValue.y() - halfHeight, focusValue.y() + halfHeight};
    keepViewInsideAxis();
    return true;
}

void ChartView::keepViewInsideAxis()
{
    keepInside(m_view.minX, m_view.maxX, m_axis.minX, m_axis.maxX);
    keepInside(m_view.minY, m_view.maxY, m_axis.minY, m_axis.maxY);
}

QPointF ChartView::pointToValue(QPointF pixel) const
{
    const ValueRange v = view();
    const double x = v.minX + (pixel.x() - m_plot.left()) * v.width() / usableSpan(m_plot.width());
    const double y = v.maxY - (pixel.y() - m_plot.top()) * v.height() / usableSpan(m_plot.height());
    return {x, y};
}

QPointF ChartView::valueToPoint(QPointF value) const
{
    const ValueRange v = view();
    const double x = m_plot.left() + (value.x() - v.minX) * m_plot.width() / usableSpan(v.width());
    const double y = m_plot.top() + (v.maxY - value.y()) * m_plot.height() / usableSpan(v.height());
    return {x, y};
}

bool ChartView::panByPixels(QPointF delta)
{
    if (m_scale == MinimumScale)
        return false;
    const ValueRange before = m_view;
    const double dx = delta.x() * m_view.width() / usableSpan(m_plot.width());
    const double dy = delta.y() * m_view.height() / usableSpan(m_plot.height());
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return false;
    // Content follows the mouse: moving it right brings smaller X values in,
    // moving it down brings larger Y values in.
    m_view.minX -= dx;
    m_view.maxX -= dx;
    m_view.minY += dy;
    m_view.maxY += dy;
    keepViewInsideAxis();
    return !(m_view == before);
}

bool ChartView::widenTo(const ValueRange &bounds)
{
    const ValueRange before = m_axis;
    auto lower = [](double &end, double value) {
        if (std::isfinite(value) && value < end)
            end = value;
    };
    auto upper = [](double &end, double value) {
        if (std::isfinite(value) && value > end)
            end = value;
    };
    lower(m_axis.minX, bounds.minX);
    upper(m_axis.maxX, bounds.maxX);
    lower(m_axis.minY, bounds.minY);
    upper(m_axis.maxY, bounds.maxY);
    return !(m_axis == before);
}

QVector<double> ChartTicks(double low, double high, int maxCount, double *stepOut)
{
    if (stepOut)
        *stepOut = 0.0;
    QVector<double> ticks;
    if (!std::isfinite(low) || !std::isfinite(high))
        return ticks;
    if (low > high)
        std::swap(low, high);
    maxCount = std::clamp(maxCount, 2, 1000);
    auto endsOnly = [&]() {
        ticks.append(low);
        if (high != low)
            ticks.append(high);
        return ticks;
    };
    // Dividing first keeps the span finite even for ranges near the double limits.
    const double rawStep = high / maxCount - low / maxCount;
    if (!(rawStep >= DBL_MIN))
        return endsOnly();
    const double magnitude = std::pow(10.0, std::floor(std::log10(rawStep)));
    if (!std::isfinite(magnitude) || magnitude <= 0.0)
        return endsOnly();
    const double normalised = rawStep / magnitude;
    const double factor = normalised <= 1.0 ? 1.0 : normalised <= 2.0 ? 2.0 : normalised <= 5.0 ? 5.0 : 10.0;
    const double step = factor * magnitude;
    if (!std::isfinite(step) || step <= 0.0)
        return endsOnly();
    const double first = std::ceil(low / step);
    const double last = std::floor(high / step);
    // Beyond 2^52 consecutive multiples are no longer distinct doubles: a step that
    // small next to the values cannot be drawn as separate ticks.
    constexpr double exactLimit = 4503599627370496.0;
    if (!std::isfinite(first) || !std::isfinite(last) || std::fabs(first) > exactLimit || std::fabs(last) > exactLimit)
        return endsOnly();
    if (stepOut)
        *stepOut = step;
    const double count = last - first + 1.0;
    if (count <= 0.0 || count > 4.0 * maxCount)
        return endsOnly();
    for (double i = first; i <= last; i += 1.0) {
        double value = i * step;
        if (std::fabs(value) < step * 1e-9)
            value = 0.0; // no "-0" and no 1e-17 labels
        // The product may round a hair past an end; such a tick is dropped rather
        // than drawn outside the plot.
        if (value >= low && value <= high)
            ticks.append(value);
    }
    return ticks;
}

int TickDecimals(double step)
{
    if (!std::isfinite(step) || step <= 0.0 || step >= 1.0)
        return 0;
    const int decimals = int(std::ceil(-std::log10(step) - 1e-9));
    return std::clamp(decimals, 0, 15);
}

QString FormatChartNumber(double value, int decimals, QChar decimalPoint)
{
    if (!std::isfinite(value))
        return QString();
    QString text = std::fabs(value) >= 1e12 ? QString::number(value, 'g', 6)
                                            : QString::number(value, 'f', std::clamp(decimals, 0, 15));
    if (decimalPoint != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), decimalPoint);
    return text;
}

QString PointHintText(int index, double x, double y, int decimals, QChar decimalPoint)
{
    return QString::number(index) + QStringLiteral(": (x:") + FormatChartNumber(x, decimals, decimalPoint)
         + QStringLiteral(", y:") + FormatChartNumber(y, decimals, decimalPoint) + QLatin1Char(')');
}

int NearestPointIndex(const QVector<QPointF> &pixels, QPointF at, double radius)
{
    int best = -1;
    double bestDistance = radius * radius;
    for (int i = 0; i < pixels.size(); ++i) {
        const double dx = pixels[i].x() - at.x();
        const double dy = pixels[i].y() - at.y();
        const double distance = dx * dx + dy * dy;
        if (distance <= bestDistance) {
            if (best < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
    }
    return best;
}
