// Costs of the record-log view at the size a 21-day incubation reaches (one line
// a second), against a QPlainTextEdit holding the same text.
//
//   bench_log_view [lines]        (runs offscreen unless QT_QPA_PLATFORM says otherwise)
//
// Each figure gives wall-clock and process CPU time; on a busy machine the CPU
// time is the steadier one. "paint" is the time spent inside the widget's own
// paintEvent; the rest of a total is Qt's event loop, the scroll bars and the
// platform's flush of the window (the offscreen platform copies the whole
// window on every flush).

#include "core/record_log.h"
#include "ui/log_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kDefaultLines = 1'814'400; // 21 days × 86400 s
// Repetition counts for each measured action: page scrolls, typed keys and appends are reported as
// totals over their run, while paints are divided by kPaints to give a mean per repaint.
constexpr int kPageScrolls = 1000;
constexpr int kTyped = 100;
constexpr int kAppends = 1000;
constexpr int kPaints = 50;

// Reads the VmRSS line of /proc/self/status, e.g. "VmRSS:    123456 kB": mid(6) and trimmed give
// "123456 kB", and the first space-separated field is returned in KiB. Returns -1 when the file
// cannot be opened or holds no such line.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Treats i as seconds since the start. For i = 90061: s = 3661, so the time is 1:01:01 (hour
// unpadded) and the day is 1 + 1 = 02. The decimal digits of T1, T2 and T3 change with i, so
// neighbouring lines differ.
QString recordLine(int i)
{
    const int s = i % 86400;
    return QStringLiteral("T1=37,%1  T2=37,%2  T3=29,%3  HM=60  OUT=12_4____  %4.12.24 %5:%6:%7")
        .arg(i % 10)
        .arg((i / 7) % 10)
        .arg((i / 13) % 10)
        .arg(1 + (i / 86400) % 28, 2, 10, QLatin1Char('0'))
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// CPU time of the whole process, all threads together, in nanoseconds, so work done on other
// threads counts too.
qint64 cpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Cost
{
    double wallMs = 0;
    double cpuMs = 0;
};

// start() records both clocks. cost() does not reset them, so it can be read more than once after
// one start(), and it divides both elapsed times by `times`.
class Stopwatch
{
public:
    void start()
    {
        m_wall.start();
        m_cpu = cpuNs();
    }
    Cost cost(int times = 1) const
    {
        return Cost{m_wall.nsecsElapsed() / 1e6 / times, (cpuNs() - m_cpu) / 1e6 / times};
    }

private:
    QElapsedTimer m_wall;
    qint64 m_cpu = 0;
};

// Time and count of the widget's own paintEvent calls.
struct PaintMeter
{
    int paints = 0;
    Cost cost;
    // Assigning a fresh meter zeroes the paint count and both accumulated times.
    void reset() { *this = PaintMeter{}; }
};

// Wraps any widget class so that only the time spent inside its own paintEvent is added to meter;
// everything around the paint stays outside that figure.
template <typename Widget>
class Metered : public Widget
{
public:
    PaintMeter meter;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        Stopwatch watch;
        watch.start();
        Widget::paintEvent(event);
        const Cost c = watch.cost();
        ++meter.paints;
        meter.cost.wallMs += c.wallMs;
        meter.cost.cpuMs += c.cpuMs;
    }
};

// Both totals and the paint CPU time are divided by `per`; the paint count is printed unscaled.
void report(const char *what, Cost total, const PaintMeter *meter = nullptr, int per = 1)
{
    std::printf("  %-50s %9.3f ms wall %9.3f ms cpu", what, total.wallMs / per, total.cpuMs / per);
    if (meter)
        std::printf("  | %5d paints, paint %8.3f ms cpu", meter->paints, meter->cost.cpuMs / per);
    std::printf("\n");
    std::fflush(stdout);
}

// repaint() paints at once rather than queueing an update, so each of the kPaints turns runs
// paintEvent without the event loop, and the figures are means.
template <typename Area>
void timePaints(const char *what, Metered<Area> &area)
{
    area.meter.reset();
    Stopwatch watch;
    watch.start();
    for (int i = 0; i < kPaints; ++i)
        area.viewport()->repaint();
    report(what, watch.cost(), &area.meter, kPaints);
}

template <typename Area>
void timePageScrolls(const char *what, Metered<Area> &area)
{
    QScrollBar *bar = area.verticalScrollBar();
    area.meter.reset();
    Stopwatch watch;
    watch.start();
    // processEvents after each page step lets the queued update be painted inside the timed loop,
    // so the paint meter counts it.
    for (int i = 0; i < kPageScrolls; ++i) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QApplication::processEvents();
    }
    report(what, watch.cost(), &area.meter);
}

template <typename Area>
void timeTyping(const char *what, Metered<Area> &area)
{
    area.meter.reset();
    Stopwatch watch;
    watch.start();
    // Press and release are sent straight to the widget. Turning the event loop then lets the
    // repaint caused by the inserted character fall inside the timing.
    for (int i = 0; i < kTyped; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&area, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&area, &release);
        QApplication::processEvents();
    }
    report(what, watch.cost(), &area.meter);
}

} // namespace

int main(int argc, char *argv[])
{
    // Offscreen is chosen only when the variable is unset or empty, so a caller can still ask for
    // a real platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric argument gives 0, which is raised to 1 line.
    const int lines = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultLines;
    std::printf("record log of %d lines, view 800x400\n", lines);

    Stopwatch watch;
    const qint64 rssStart = residentKiB();

    // ---- the compact store and the view ----
    RecordLog log;
    watch.start();
    for (int i = 0; i < lines; ++i)
        log.append(recordLine(i));
    report("RecordLog: append all lines (no view)", watch.cost());
    const qint64 rssAfterLog = residentKiB();
    std::printf("  RecordLog: %.1f store bytes per line; RSS %lld KiB at start, %lld KiB after filling\n",
                double(log.memoryUsed()) / lines, rssStart, rssAfterLog);
    // Captured before any of the later appends, so it holds exactly `lines` lines. It is reused
    // for replaceAll and for the QPlainTextEdit, so both widgets load the same text.
    const QString text = QString::fromUtf8(log.toUtf8Text());

    {
        Metered<LogView> view;
        view.resize(800, 400);
        view.show();
        QApplication::processEvents();

        watch.start();
        view.setLog(&log);
        report("LogView: setLog (scans line lengths)", watch.cost());

        view.meter.reset();
        watch.start();
        view.scrollToEnd();
        QApplication::processEvents();
        report("LogView: scroll to end + first paint", watch.cost(), &view.meter);
        timePaints("LogView: repaint at the end (mean of 50)", view);
        timePageScrolls("LogView: 1000 page-up scrolls", view);

        view.setFocus();
        // Puts the caret in the middle line at column 30, the same spot the QPlainTextEdit cursor
        // is given further down, so the typing figures compare like with like.
        view.setCaret(lines / 2, 30);
        QApplication::processEvents();
        timeTyping("LogView: type 100 chars mid-log", view);

        view.scrollToEnd();
        QApplication::processEvents();
        view.meter.reset();
        watch.start();
        for (int i = 0; i < kAppends; ++i) {
            log.append(recordLine(lines + i));
            QApplication::processEvents(); // one frame arrives per loop turn
        }
        report("LogView: 1000 appends following the end", watch.cost(), &view.meter);

        // Moving the scroll bar far from the end means the next appends arrive while the end is
        // out of sight.
        view.verticalScrollBar()->setValue(1000);
        QApplication::processEvents();
        view.meter.reset();
        watch.start();
        for (int i = 0; i < kAppends; ++i) {
            log.append(recordLine(lines + kAppends + i));
            QApplication::processEvents();
        }
        report("LogView: 1000 appends while scrolled up", watch.cost(), &view.meter);

        // Without the event loop: what the view's signal handler adds to an append.
        watch.start();
        // No processEvents here, so no painting is included: only the append and whatever runs
        // synchronously from it.
        for (int i = 0; i < kAppends; ++i)
            log.append(recordLine(lines + 2 * kAppends + i));
        const Cost withView = watch.cost();
        // With the view detached, the second loop is the baseline. The reported difference is the
        // handler's share and can come out negative when the machine is noisy.
        view.setLog(nullptr);
        watch.start();
        for (int i = 0; i < kAppends; ++i)
            log.append(recordLine(lines + 3 * kAppends + i));
        const Cost withoutView = watch.cost();
        // Reattached so that replaceAll below also drives the view.
        view.setLog(&log);
        report("LogView: handler share of 1000 appends",
               Cost{withView.wallMs - withoutView.wallMs, withView.cpuMs - withoutView.cpuMs});

        watch.start();
        // Replaces the log with the saved text, which lacks the lines appended since it was
        // captured.
        log.replaceAll(text);
        QApplication::processEvents();
        report("RecordLog+LogView: replaceAll (load) of the text", watch.cost());
    }

    // ---- the same text in a QPlainTextEdit ----
    {
        Metered<QPlainTextEdit> edit;
        edit.resize(800, 400);
        edit.show();
        QApplication::processEvents();
        // Taken after the widget is shown, so the growth reflects the document text rather than
        // the widget itself. B/line is the growth in KiB × 1024 divided by the line count.
        const qint64 rssBefore = residentKiB();
        watch.start();
        edit.setPlainText(text);
        report("QPlainTextEdit: setPlainText", watch.cost());
        const qint64 rssAfter = residentKiB();
        std::printf("  QPlainTextEdit: RSS grew %lld KiB (%.0f B/line)\n", rssAfter - rssBefore,
                    (rssAfter - rssBefore) * 1024.0 / lines);

        edit.meter.reset();
        watch.start();
        edit.moveCursor(QTextCursor::End);
        QApplication::processEvents();
        report("QPlainTextEdit: scroll to end + first paint", watch.cost(), &edit.meter);
        timePaints("QPlainTextEdit: repaint at the end (mean of 50)", edit);
        timePageScrolls("QPlainTextEdit: 1000 page-up scrolls", edit);

        edit.setFocus();
        // Block lines/2 moved 30 characters right matches the LogView caret placed by
        // setCaret(lines / 2, 30).
        QTextCursor cursor(edit.document()->findBlockByNumber(lines / 2));
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 30);
        edit.setTextCursor(cursor);
        QApplication::processEvents();
        timeTyping("QPlainTextEdit: type 100 chars mid-text", edit);

        edit.moveCursor(QTextCursor::End);
        QApplication::processEvents();
        edit.meter.reset();
        watch.start();
        for (int i = 0; i < kAppends; ++i) {
            // Reuses lines from the start of the sequence. Each loop turn runs the event loop
            // once, as in the LogView append case, so both measure the same pattern.
            edit.appendPlainText(recordLine(i));
            QApplication::processEvents();
        }
        report("QPlainTextEdit: 1000 appends at the end", watch.cost(), &edit.meter);
    }
    return 0;
}
