#include "platform/app_icon.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>

#include <cstdlib>

// The icon theme's SVG must show the egg the program draws for its window and
// tray, or the launcher and the running program would look like two programs.
class TestAppIcon : public QObject
{
    Q_OBJECT
private slots:
    void svgDrawsTheProgramsEgg_data();
    void svgDrawsTheProgramsEgg();
};

void TestAppIcon::svgDrawsTheProgramsEgg_data()
{
    QTest::addColumn<int>("size");
    // 256: the file the theme holds; the others: the same writer at the sizes
    // whose outline and margin the drawing keeps whole pixels for.
    for (const int size : {16, 24, 48, 128, 256})
        QTest::addRow("%d px", size) << size;
}

void TestAppIcon::svgDrawsTheProgramsEgg()
{
    QFETCH(int, size);
    QSvgRenderer svg(AppIconSvg(size));
    QVERIFY(svg.isValid());
    QCOMPARE(svg.defaultSize(), QSize(size, size));
    QImage fromSvg(size, size, QImage::Format_ARGB32_Premultiplied);
    fromSvg.fill(Qt::transparent);
    {
        QPainter p(&fromSvg);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, size, size));
    }
    const QImage drawn = AppIconImage(size).convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // Edges may be smoothed a little differently; shapes and colours may not differ.
    qint64 total = 0;
    int farOff = 0;
    for (int y = 0; y < size; ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(fromSvg.constScanLine(y));
        const QRgb *b = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                    std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
            total += d;
            if (d > 48)
                ++farOff;
        }
    }
    const double mean = double(total) / (size * size);
    QVERIFY2(mean < 2.0, qPrintable(QStringLiteral("mean difference %1").arg(mean)));
    QVERIFY2(farOff <= size * size / 200, qPrintable(QStringLiteral("%1 pixels far off").arg(farOff)));
}

QTEST_GUILESS_MAIN(TestAppIcon)
#include "tst_app_icon.moc"
