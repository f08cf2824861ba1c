#include "window_place.h"

#include <algorithm>

namespace {

// A screen shows a useful part of the window when this much of it is on it:
// enough to see the title bar and grab it.
constexpr qint64 UsefulWidth = 50;
constexpr qint64 UsefulHeight = 30;

// Overlap of [a, a + aLength) and [b, b + bLength), in 64 bits: the file's
// integers added together overflow an int.
qint64 Overlap(qint64 a, qint64 aLength, qint64 b, qint64 bLength)
{
    return std::max<qint64>(0, std::min(a + aLength, b + bLength) - std::max(a, b));
}

// Start of a span of `length` moved as little as needed into [areaStart, areaStart + areaLength).
int FitStart(qint64 wanted, int length, int areaStart, int areaLength)
{
    const qint64 last = qint64(areaStart) + areaLength - length;
    if (last < areaStart)
        return areaStart;
    return int(std::clamp<qint64>(wanted, areaStart, last));
}

} // namespace

QRect FitWindowPlace(int left, int top, int width, int height, const QSize &minimum, const QList<QRect> &screenAreas,
                     int primary)
{
    const qint64 wantedWidth = std::max(width, minimum.width());
    const qint64 wantedHeight = std::max(height, minimum.height());

    int chosen = -1;
    qint64 bestShown = 0;
    for (int i = 0; i < screenAreas.size(); ++i) {
        const QRect &area = screenAreas.at(i);
        const qint64 shownWidth = Overlap(left, wantedWidth, area.x(), area.width());
        const qint64 shownHeight = Overlap(top, wantedHeight, area.y(), area.height());
        if (shownWidth >= UsefulWidth && shownHeight >= UsefulHeight && shownWidth * shownHeight > bestShown) {
            bestShown = shownWidth * shownHeight;
            chosen = i;
        }
    }
    qint64 x = left;
    qint64 y = top;
    QRect area;
    if (chosen >= 0) {
        area = screenAreas.at(chosen);
    } else if (!screenAreas.isEmpty()) {
        area = screenAreas.at(std::clamp(primary, 0, int(screenAreas.size()) - 1));
        x = qint64(area.x()) + 100;
        y = qint64(area.y()) + 100;
    } else {
        // No screen to go by: a size and a place a window system accepts.
        constexpr int Largest = 16384;
        area = QRect(-Largest, -Largest, 2 * Largest, 2 * Largest);
    }
    // The minimum wins over a screen smaller than it.
    const int w = int(std::max<qint64>(minimum.width(), std::min<qint64>(wantedWidth, area.width())));
    const int h = int(std::max<qint64>(minimum.height(), std::min<qint64>(wantedHeight, area.height())));
    return QRect(FitStart(x, w, area.x(), area.width()), FitStart(y, h, area.y(), area.height()), w, h);
}
