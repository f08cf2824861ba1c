// Paint time of the record-log view (Memo1 of the main window, 511 x 149 as
// designed) and of the report window's view, for the texts a user may give
// them: the 1.8 million record lines of a 21-day run (shown at their end), a
// loaded file holding one 10 MB line, and a file of 1,000 lines of 10 KB.
//
//   bench_long_lines [lines]     (offscreen unless QT_QPA_PLATFORM says otherwise)
//
// Run it on an X server (QT_QPA_PLATFORM=xcb) to measure as a user sees it:
// there a repaint includes handing the picture to the X server. Each figure is
// wall-clock time of a synchronous repaint of the view's viewport: the first
// one after the text was set, the median of 20 more, one scrolled to the
// middle of the widest line, and one with the caret at the end of the last
// line (which scrolls there first).

#include "bench_support.h"
#include "core/record_log.h"
#include "core/reports.h"
#include "ui/log_view.h"
#include "ui/report_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDefaultLines = 1'814'400; // 21 days, one line a second
constexpr int kRepaints = 20;

double msOf(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double repaintMs(LogView &view)
{
    QElapsedTimer timer;
    timer.start();
    view.viewport()->repaint();
    return msOf(timer);
}

// A record line whose heater output (2) changes on every line, so that the
// heater report is as long as the log.
QString recordLine(int i)
{
    const int s = i % 86400;
    return QStringLiteral("T1=37,%1  T2=37,%2  T3=29,1  HM=60  OUT=1%3_4____  %4.12.24 %5:%6:%7")
        .arg(i % 10)
        .arg((i / 7) % 10)
        .arg(i % 2 ? QLatin1Char('2') : QLatin1Char('_'))
        .arg(1 + (i / 86400) % 28, 2, 10, QLatin1Char('0'))
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Text of `count` lines of `length` characters each, like junk loaded from a file.
QString longLines(int count, int length)
{
    const QString unit = QStringLiteral("T1=37,5  T2=37,4  x0123456789abcdefghijklmnopqrstuvwxyz  ");
    QString line;
    line.reserve(length);
    while (line.size() < length)
        line += unit;
    line.truncate(length);
    QString text;
    text.reserve(qsizetype(count) * (length + 2));
    for (int i = 0; i < count; ++i) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

void measure(const char *view, const char *content, LogView &target, bool atEnd)
{
    QApplication::processEvents();
    if (atEnd)
        target.scrollToEnd();
    const double first = repaintMs(target);
    std::vector<double> again;
    for (int i = 0; i < kRepaints; ++i)
        again.push_back(repaintMs(target));

    QScrollBar *horizontal = target.horizontalScrollBar();
    horizontal->setValue(horizontal->maximum() / 2);
    QApplication::processEvents();
    const double middle = repaintMs(target);
    horizontal->setValue(0);

    target.setFocus();
    QElapsedTimer timer;
    timer.start();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&target, &end);
    target.viewport()->repaint();
    const double caretAtEnd = msOf(timer);
    target.setCaret(0, 0);

    std::printf("  %-12s %-26s first %8.2f ms   repaint %8.2f ms   mid-line %8.2f ms   caret at end %8.2f ms\n",
                view, content, first, bench::Median(again), middle, caretAtEnd);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultLines;
    std::printf("platform %s; %d record lines, one line of 10 MB, 1,000 lines of 10 KB\n",
                qPrintable(QApplication::platformName()), lines);

    struct Content
    {
        const char *name;
        QString text;
        bool atEnd;
    };
    QString normal;
    {
        RecordLog built;
        for (int i = 0; i < lines; ++i)
            built.append(recordLine(i));
        normal = QString::fromUtf8(built.toUtf8Text());
    }
    const Content contents[] = {
        {"record lines, at the end", normal, true},
        {"one line of 10 MB", longLines(1, 10 * 1024 * 1024), false},
        {"1,000 lines of 10 KB", longLines(1000, 10 * 1024), false},
    };

    // The record-log view of the main window.
    {
        QWidget window;
        auto *view = new LogView(&window);
        view->setGeometry(8, 8, 511, 149);
        window.resize(527, 165);
        window.show();
        RecordLog log;
        view->setLog(&log);
        for (const Content &content : contents) {
            log.replaceAll(content.text);
            measure("record log", content.name, *view, content.atEnd);
        }
    }

    // The report window's view: a heater report as long as the log, and the
    // long lines as the user may paste them into it.
    {
        QTemporaryDir dir;
        RecordLog log;
        log.replaceAll(normal);
        QElapsedTimer opening;
        opening.start();
        ReportWindow window(log, ReportKind::Heater, dir.filePath(QStringLiteral("incumon.ini")), nullptr);
        window.show();
        std::printf("  report window with %d lines opened in %.0f ms\n",
                    window.findChild<LogView *>()->log()->count(), msOf(opening));
        auto *view = window.findChild<LogView *>();
        for (const Content &content : contents) {
            if (content.atEnd)
                measure("report", "heater report, at the end", *view, true);
            else {
                view->log()->replaceAll(content.text);
                measure("report", content.name, *view, false);
            }
        }
    }
    return 0;
}
