#include "app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace {
QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    // Warm disc behind the egg.
    QRadialGradient glow(QPointF(s / 2, s / 2), s / 2);
    glow.setColorAt(0.0, QColor(255, 190, 80));
    glow.setColorAt(1.0, QColor(220, 90, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
    // The egg: narrower at the top.
    QPainterPath egg;
    const double cx = s / 2, top = s * 0.14, bottom = s * 0.88, w = s * 0.30;
    egg.moveTo(cx, top);
    egg.cubicTo(cx + w * 1.05, top, cx + w * 1.25, bottom - s * 0.05, cx, bottom);
    egg.cubicTo(cx - w * 1.25, bottom - s * 0.05, cx - w * 1.05, top, cx, top);
    p.setBrush(QColor(255, 248, 235));
    p.setPen(QPen(QColor(120, 60, 20), std::max(1.0, s / 24)));
    p.drawPath(egg);
    return pixmap;
}
} // namespace

QIcon AppIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(drawIcon(size));
    return icon;
}
