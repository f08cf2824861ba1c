/*
 * Draws the program's icon, an outlined egg over a glowing disc, from one set of figures in two
 * forms. AppIconImage() paints it with QPainter into a transparent square image. AppIconSvg()
 * writes the same shapes as an SVG document. AppIcon() collects raster renderings at seven fixed
 * sizes into one QIcon. EggFigure derives every coordinate from the size alone, so the two forms
 * agree at any size.
 */
#include "app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

#include <algorithm>

namespace {

// One drawing, two renderings: the painter's and the SVG's take every figure
// from here, so the launcher's icon cannot drift from the window's.
struct EggFigure
{
    // Every figure scales with s. At 48 pixels, the egg runs from y 6.72 to 42.24 around x 24,
    // with half-width 14.4 and a 2-pixel outline; the line width never goes below 1.
    explicit EggFigure(double s)
        : size(s), cx(s / 2), top(s * 0.14), bottom(s * 0.88), w(s * 0.30), line(std::max(1.0, s / 24))
    {
    }
    double size, cx, top, bottom, w, line;

    // The egg, narrower at the top: two cubic curves from the top point round.
    QPointF c1() const { return {cx + w * 1.05, top}; }
    // The lower control points lie 1.25 half-widths out, against 1.05 at the top, which makes the
    // lower half fuller.
    QPointF c2() const { return {cx + w * 1.25, bottom - size * 0.05}; }
    QPointF c3() const { return {cx - w * 1.25, bottom - size * 0.05}; }
    QPointF c4() const { return {cx - w * 1.05, top}; }
};

const QColor kGlowInner(255, 190, 80);
const QColor kGlowOuter(220, 90, 20);
const QColor kShell(255, 248, 235);
const QColor kShellLine(120, 60, 20);

// Eight significant digits keep the SVG's numbers close to the painter's doubles without long
// tails.
QString Number(double value)
{
    return QString::number(value, 'g', 8);
}

QString Point(const QPointF &point)
{
    return Number(point.x()) + QLatin1Char(',') + Number(point.y());
}

} // namespace

QImage AppIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const EggFigure f(size);
    // Warm disc behind the egg.
    QRadialGradient glow(QPointF(f.cx, f.cx), f.size / 2);
    glow.setColorAt(0.0, kGlowInner);
    glow.setColorAt(1.0, kGlowOuter);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    // The disc is inset by half a pixel on each side so that its antialiased edge stays inside the
    // image; the SVG circle uses the matching radius (size - 1) / 2.
    p.drawEllipse(QRectF(0.5, 0.5, f.size - 1, f.size - 1));
    QPainterPath egg;
    egg.moveTo(f.cx, f.top);
    egg.cubicTo(f.c1(), f.c2(), QPointF(f.cx, f.bottom));
    egg.cubicTo(f.c3(), f.c4(), QPointF(f.cx, f.top));
    p.setBrush(kShell);
    p.setPen(QPen(kShellLine, f.line)); // square caps, bevel joins
    p.drawPath(egg);
    return image;
}

QByteArray AppIconSvg(int size)
{
    const EggFigure f(size);
    // The placeholders are filled by two arg() calls, since one call with strings takes at most
    // nine. After the first fills %1 to %9, the second fills the lowest that remain, %10 to %15,
    // in order. %7 appears twice because the path closes at the top point.
    const QString svg = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n"
        "  <defs>\n"
        "    <radialGradient id=\"glow\" gradientUnits=\"userSpaceOnUse\" cx=\"%2\" cy=\"%2\" r=\"%3\">\n"
        "      <stop offset=\"0\" stop-color=\"%4\"/>\n"
        "      <stop offset=\"1\" stop-color=\"%5\"/>\n"
        "    </radialGradient>\n"
        "  </defs>\n"
        "  <circle cx=\"%2\" cy=\"%2\" r=\"%6\" fill=\"url(#glow)\"/>\n"
        "  <path d=\"M %7 C %8 %9 %10 C %11 %12 %7\" fill=\"%13\" stroke=\"%14\" stroke-width=\"%15\"\n"
        "        stroke-linecap=\"square\" stroke-linejoin=\"bevel\"/>\n"
        "</svg>\n")
        .arg(Number(f.size), Number(f.cx), Number(f.size / 2), kGlowInner.name(), kGlowOuter.name(),
             Number((f.size - 1) / 2), Point({f.cx, f.top}), Point(f.c1()), Point(f.c2()))
        .arg(Point({f.cx, f.bottom}), Point(f.c3()), Point(f.c4()), kShell.name(), kShellLine.name(), Number(f.line));
    return svg.toUtf8();
}

QIcon AppIcon()
{
    QIcon icon;
    // QIcon serves other requested sizes from these renderings.
    for (const int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}
