// Chart timings: the refill of the three curves from a long record log (one
// plotWindow) and one paint of a large chart.
//
//   bench_chart [lines] [--save picture.png]
//
// Runs offscreen unless a platform is chosen. Prints median and worst times.

#include "bench_support.h"
#include "core/chart_panel_logic.h"
#include "core/edition.h"
#include "core/record_log.h"
#include "ui/chart_panel.h"
#include "ui/chart_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures
{
    double medianMs = 0;
    double worstMs = 0;
};

// Converts nanoseconds to milliseconds and takes the median and the largest sample. The callers
// pass 400, 5 or 100 samples, so the vector is never empty here.
Figures summarise(const std::vector<qint64> &nanoseconds)
{
    return {bench::Median(nanoseconds) / 1e6, *std::max_element(nanoseconds.begin(), nanoseconds.end()) / 1e6};
}

// Builds one record line with three temperatures that step every 7, 13 and 29 lines. For example,
// at i = 0 T1 is 37.5 + (0 - 5) / 10 = 37.0, so T1 stays within 37.0 to 38.0.
QString recordLine(int i, const RegionalFormat &format)
{
    // Slowly wandering temperatures, as an incubator shows them.
    const double t1 = 37.5 + ((i / 7) % 11 - 5) / 10.0;
    const double t2 = 37.4 + ((i / 13) % 9 - 4) / 10.0;
    const double t3 = 29.0 + ((i / 29) % 15 - 7) / 10.0;
    // The clock wraps every 86400 lines, one a second. For i = 3725 it gives 1:02:05, with the
    // hour unpadded and minutes and seconds padded to two digits.
    const int seconds = i % 86400;
    return QStringLiteral("T1=%1  T2=%2  T3=%3  HM=60  OUT=12_4____  14.12.24 %4:%5:%6")
        .arg(chartpanel::FormatTemperature00(t1, format), chartpanel::FormatTemperature00(t2, format),
             chartpanel::FormatTemperature00(t3, format))
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char *argv[])
{
    // Falls back to the offscreen platform so the bench runs without a display, unless the caller
    // already chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int lineCount = 1800000;
    QString savePath;
    const QStringList args = app.arguments();
    // Any argument other than "--save PATH" is read as the line count, floored at 2. A non-number
    // gives 0 from toInt and so becomes 2, as does a trailing "--save" with no path.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--save") && i + 1 < args.size())
            savePath = args[++i];
        else
            lineCount = std::max(2, args[i].toInt());
    }

    const RegionalFormat format = RegionalFormat::russian();
    RecordLog log;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < lineCount; ++i)
        log.append(recordLine(i, format));
    std::printf("record log: %d lines built in %.0f ms\n", log.count(), timer.nsecsElapsed() / 1e6);

    QWidget parent;
    parent.resize(1300, 1100);
    ChartPanel chart(&parent, log, Edition::wide());
    chart.setRegionalFormat(format);
    ChartWidget *graph = parent.findChild<ChartWidget *>(QStringLiteral("GraphM1"));
    graph->setGeometry(0, 0, 1280, 1024);
    chart.applyBarPositions(120, 200, 1000); // L = 1050
    chart.applyAxisRanges();
    chart.showNewestLine();
    std::printf("window length L = %d\n", chart.windowLength());

    // Refill: end lines spread over the whole log, as history scrolling gives them.
    constexpr int refills = 400;
    std::vector<qint64> refillTimes;
    refillTimes.reserve(refills);
    for (int r = 0; r < refills; ++r) {
        // Spreads the 400 end lines evenly up to the newest line, working in qint64 so the product
        // cannot overflow int for large logs. With 1800000 lines, r = 0 gives 4499 and r = 399
        // gives 1799999.
        const int end = int((qint64(log.count() - 1) * (r + 1)) / refills);
        timer.restart();
        chart.plotWindow(end);
        refillTimes.push_back(timer.nsecsElapsed());
    }
    const Figures refill = summarise(refillTimes);
    std::printf("plotWindow refill, 3 x %d points: median %.3f ms, worst %.3f ms (target <= 1 ms)\n",
                graph->pointCount(0), refill.medianMs, refill.worstMs);

    // Every paint round below draws the same window, the one ending at the newest line.
    chart.plotWindow(log.count() - 1);
    QImage image(graph->size(), QImage::Format_ARGB32_Premultiplied);
    auto paintTimes = [&](int rounds) {
        std::vector<qint64> times;
        times.reserve(rounds);
        for (int r = 0; r < rounds; ++r) {
            timer.restart();
            graph->render(&image);
            times.push_back(timer.nsecsElapsed());
        }
        return summarise(times);
    };
    // The paint rounds share the timer and an image the size of the graph.
    paintTimes(5); // warm the glyph cache
    const Figures paint = paintTimes(100);
    std::printf("paint 1280x1024, 3 x 1050 points at 101 %%: median %.3f ms, worst %.3f ms (target <= 8 ms)\n",
                paint.medianMs, paint.worstMs);

    // Point marks are switched off again so the widening case is timed without them.
    graph->setPointMarks(true);
    const Figures marks = paintTimes(100);
    std::printf("paint with point marks: median %.3f ms, worst %.3f ms\n", marks.medianMs, marks.worstMs);
    graph->setPointMarks(false);

    graph->setScale(100); // widens to the points before every paint
    const Figures widened = paintTimes(100);
    std::printf("paint at 100 %% (widening): median %.3f ms, worst %.3f ms\n", widened.medianMs, widened.worstMs);

    // The saved picture is drawn at scale 101, like the main paint timing.
    if (!savePath.isEmpty()) {
        graph->setScale(101);
        graph->render(&image);
        image.save(savePath);
        std::printf("saved %s\n", qPrintable(savePath));
    }
    return 0;
}
