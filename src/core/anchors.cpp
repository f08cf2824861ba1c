/*
 * Moves or stretches a control's rectangle for a resized parent, handling each axis separately:
 * the anchor bits for that axis choose whether the control stretches, shifts with the far edge,
 * stays put, or keeps its centre at the same fraction of the parent.
 */
#include "anchors.h"

#include <algorithm>

namespace {
// One axis: returns {position, length}.
std::pair<int, int> place(int pos, int len, bool nearEdge, bool farEdge, int designExtent, int actualExtent)
{
    const int delta = actualExtent - designExtent;
    if (nearEdge && farEdge)
        return {pos, std::max(0, len + delta)};
    if (farEdge)
        return {pos + delta, len};
    if (nearEdge)
        return {pos, len};
    // Neither edge: keep the control's centre at the same fraction of the parent.
    if (designExtent <= 0)
        return {pos, len};
    // Example: pos 100, len 50, design 400, actual 800 gives centre 250 and position 225; the
    // length itself is never scaled.
    const double centre = (pos + len / 2.0) * actualExtent / designExtent;
    return {static_cast<int>(centre - len / 2.0), len};
}
} // namespace

QRect AnchoredGeometry(const QRect &design, unsigned anchors, const QSize &designSize, const QSize &actualSize)
{
    const auto [x, w] = place(design.x(), design.width(), anchors & AnchorLeft, anchors & AnchorRight,
                              designSize.width(), actualSize.width());
    const auto [y, h] = place(design.y(), design.height(), anchors & AnchorTop, anchors & AnchorBottom,
                              designSize.height(), actualSize.height());
    return QRect(x, y, w, h);
}
