// Building the seven reports over a large record log, and showing them.
//
//   bench_reports [lines]          (default 1800000 lines, about 62 days at one
//                                   line every 3 s)
//
// The log is made of real record lines whose outputs switch the way an
// incubator's do: the heater every few hundred lines, the humidifier less
// often, the trays turning for a short while every hour, the alarm outputs
// rarely. Prints one figure per line (best of three runs, wall and processor
// time); it never fails.

#include "core/record_line.h"
#include "core/record_log.h"
#include "core/reports.h"
#include "core/telemetry.h"
#include "ui/form_log.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// An output that stays in one state for a random number of lines.
struct Switching
{
    int onMin, onMax, offMin, offMax;
    bool on = false;
    int left = 0;

    bool next(QRandomGenerator &random)
    {
        if (left-- <= 0) {
            on = !on;
            left = on ? random.bounded(onMin, onMax + 1) : random.bounded(offMin, offMax + 1);
        }
        return on;
    }
};

void fillLog(RecordLog &log, int lines)
{
    QRandomGenerator random(20240301);
    Switching alarm{5, 40, 20000, 60000};
    Switching heater{100, 400, 100, 400};
    Switching diff{50, 300, 400, 1500};
    Switching humidifier{200, 800, 300, 900};
    Switching trays{30, 40, 1160, 1170}; // about two minutes every hour
    Switching cooling{20, 200, 30000, 90000};
    Switching relay{10, 60, 50000, 120000};
    bool reverse = false; // the trays turn back and forth on alternate runs
    bool traysWereOn = false;

    QDateTime at(QDate(2024, 3, 1), QTime(8, 0, 0));
    const RegionalFormat format = RegionalFormat::russian();
    for (int i = 0; i < lines; ++i) {
        const bool traysOn = trays.next(random);
        if (traysOn && !traysWereOn)
            reverse = !reverse;
        traysWereOn = traysOn;
        std::uint8_t mask = 0;
        mask |= alarm.next(random) ? 0x01 : 0;
        mask |= heater.next(random) ? 0x02 : 0;
        mask |= diff.next(random) ? 0x04 : 0;
        mask |= humidifier.next(random) ? 0x08 : 0;
        mask |= traysOn ? (reverse ? 0x10 : 0x20) : 0;
        mask |= cooling.next(random) ? 0x40 : 0;
        mask |= relay.next(random) ? 0x80 : 0;
        Reading reading;
        reading.t1 = 370 + random.bounded(0, 12);
        reading.t2 = 368 + random.bounded(0, 12);
        reading.t3 = 290 + random.bounded(0, 20);
        reading.hm = 50 + random.bounded(0, 15);
        reading.outputs = OutputsText(mask);
        log.append(BuildRecordLine(reading, at, format));
        at = at.addSecs(3);
    }
}

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Processor time of this process: on a machine shared with other work the wall
// time says more about the neighbours than about the code.
double cpuMs()
{
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

struct Timing
{
    double wall = 1e300;
    double cpu = 1e300;
};

// Best of a few runs of work.
template <typename Work>
Timing best(int runs, Work work)
{
    Timing result;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpuMs();
        work();
        result.cpu = std::min(result.cpu, cpuMs() - cpu0);
        result.wall = std::min(result.wall, ms(timer));
    }
    return result;
}

// Puts a report into a memo as the report window does and lets it lay out and paint.
double showInMemo(QPlainTextEdit &memo, const QStringList &report)
{
    QElapsedTimer timer;
    timer.start();
    memo.setUpdatesEnabled(false);
    memo.setPlainText(ReportText(report));
    memo.setUpdatesEnabled(true);
    memo.repaint();
    QCoreApplication::processEvents();
    return ms(timer);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 1800000;

    RecordLog log;
    QElapsedTimer timer;
    timer.start();
    fillLog(log, lines);
    std::printf("log: %d lines built in %.0f ms, store %.1f MiB\n", log.count(), ms(timer),
                double(log.memoryUsed()) / (1024.0 * 1024.0));

    const QList<QPair<ReportKind, const char *>> kinds{
        {ReportKind::Trays, "L trays"},         {ReportKind::Humidifier, "H humidifier"},
        {ReportKind::DiffT1T2, "D T1-T2"},      {ReportKind::Heater, "N heater"},
        {ReportKind::SoundAlarm, "Z sound"},    {ReportKind::Cooling, "O cooling"},
        {ReportKind::Relay, "A relay"},
    };
    QPlainTextEdit memo;
    memo.setLineWrapMode(QPlainTextEdit::NoWrap);
    memo.resize(543, 400);
    memo.show();
    // What any report pays before its own rule: reading every line, and reading
    // the outputs field of every line.
    const Timing walk = best(3, [&log] {
        QString line;
        qsizetype chars = 0;
        for (int i = 0; i < log.count(); ++i) {
            log.readLine(i, line);
            chars += line.size();
        }
        if (chars == 42)
            std::printf(" ");
    });
    std::printf("walk: read every line        %5.0f ms (cpu %5.0f ms)\n", walk.wall, walk.cpu);
    const Timing outs = best(3, [&log] {
        QString line;
        int on = 0;
        for (int i = 0; i < log.count(); ++i) {
            log.readLine(i, line);
            on += get_outs(line).startsWith(QLatin1Char('1'));
        }
        if (on == 42)
            std::printf(" ");
    });
    std::printf("walk: and get_outs of each   %5.0f ms (cpu %5.0f ms)\n", outs.wall, outs.cpu);

    QStringList largest;
    for (const auto &[kind, name] : kinds) {
        QStringList report;
        const Timing build = best(3, [&] { report = BuildReport(kind, log); });
        const double show = showInMemo(memo, report);
        std::printf("report %-13s build %5.0f ms (cpu %5.0f ms)  %6lld lines  memo %5.0f ms\n", name, build.wall,
                    build.cpu, qlonglong(report.size()), show);
        if (report.size() > largest.size())
            largest = report;
    }

    // The whole window, as the main window opens it: font, build, memo.
    ReportKind kind = ReportKind::Heater;
    timer.restart();
    {
        TFormLog form(log, kind, {}, nullptr);
        form.show();
        QCoreApplication::processEvents();
        std::printf("window TFormLog opened on heater report in %.0f ms\n", ms(timer));
    }

    // The memo's own limit: a report that switches on every record line, as a
    // log pasted together from junk could give.
    for (int reportLines : {100000, 500000, lines}) {
        QStringList report;
        report.reserve(reportLines);
        report << QStringLiteral("- Включение вывода НАГРЕВ (2) -");
        for (int i = 1; i < reportLines; ++i)
            report << largest.at(1 + i % (largest.size() - 1));
        const double show = showInMemo(memo, report);
        timer.restart();
        memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum());
        memo.repaint();
        const double scroll = ms(timer);
        std::printf("memo with %7d report lines: set %6.0f ms, scroll to end %4.0f ms\n", reportLines, show, scroll);
    }
    return 0;
}
