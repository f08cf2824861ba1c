// Building the seven reports over a large record log, and showing them in the
// report window.
//
//   bench_reports [lines] [--vzeroupper]
//                                  (default 1800000 lines, about 62 days at one
//                                   line every 3 s; for the option see startStep)
//
// Two logs. The realistic one is made of real record lines whose outputs switch
// the way an incubator's do: the heater every few hundred lines, the humidifier
// less often, the trays turning for a short while every hour, the alarm outputs
// rarely. The pulsing one has every output switch on every line (a heater that
// pulses with each frame), so each report is as long as the log. Prints one
// figure per line (builds: best of three runs, wall and processor time; window
// openings: one run, with the resident memory after it and at its peak); it
// never fails.

#include "bench_support.h"
#include "core/record_line.h"
#include "core/record_log.h"
#include "core/reports.h"
#include "core/telemetry.h"
#include "ui/report_window.h"
#include "ui/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <ctime>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using bench::Switching;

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

// Resident memory of this process in MiB, now and at its peak (Linux; -1 elsewhere).
double statusMiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}
double rssMiB() { return statusMiB("VmRSS"); }
double peakMiB() { return statusMiB("VmHWM"); }

// Starts a new peak from the present resident size, so each opening has its own.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Lets the window lay out and paint what it shows.
void settle(QWidget &widget)
{
    QCoreApplication::processEvents();
    widget.repaint();
    QCoreApplication::processEvents();
}

// With --vzeroupper every timed step starts with the upper halves of the AVX
// registers cleared, as the report window does before it builds. Qt's raster
// painting leaves them in use, and until something clears them every SSE
// instruction of the string code pays a transition penalty (on an AVX-512
// processor, about two and a half times the time of a report build). The
// option shows how much of a core figure is that penalty.
bool clearUpperHalves = false;

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
__attribute__((target("avx"), noinline)) void zeroUpperHalves()
{
    _mm256_zeroupper();
}
#endif

void startStep()
{
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (clearUpperHalves && avx)
        zeroUpperHalves();
#endif
}

// Opens the report window as the main window does (font, build, view), shows
// it and lets it paint; then rebuilds every report as the window's own menu
// does, copies all and scrolls to the end.
void windowFigures(const char *name, const RecordLog &log, const QList<QPair<ReportKind, const char *>> &kinds)
{
    resetPeak();
    const double rssBefore = rssMiB();
    startStep();
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = cpuMs();
    ReportWindow form(log, ReportKind::Heater, QString(), nullptr);
    LogView *view = form.findChild<LogView *>();
    const double built = ms(timer);
    form.show();
    settle(form);
    const double shown = ms(timer);
    const double cpu = cpuMs() - cpu0;
    const RecordLog &report = *view->log();
    std::printf("%s: window opened on heater report (%d lines) in %.0f ms (cpu %.0f ms): build and fill %.0f ms, "
                "show %.0f ms; report store %.0f MiB, RSS %.0f -> %.0f MiB, peak %.0f MiB\n",
                name, report.count(), shown, cpu, built, shown - built,
                double(report.memoryUsed()) / (1024.0 * 1024.0), rssBefore, rssMiB(), peakMiB());

    for (const auto &entry : kinds) {
        const ReportKind reportKind = entry.first;
        const Timing core = best(2, [&] {
            startStep();
            const QStringList lines = BuildReport(reportKind, log);
        });
        const Timing window = best(2, [&] {
            startStep();
            form.showReport(reportKind);
            settle(form);
        });
        std::printf("%s: rebuild %-13s %8d lines  window %5.0f ms (cpu %5.0f ms) = core build %5.0f ms (cpu %5.0f ms) "
                    "+ fill and show\n",
                    name, entry.second, report.count(), window.wall, window.cpu, core.wall, core.cpu);
    }
    const Timing copy = best(1, [&] { form.copyAll(); });
    const Timing scroll = best(1, [&] {
        view->scrollToEnd();
        settle(form);
    });
    std::printf("%s: \"Копировать все\" %.0f ms (%lld characters), scroll to end %.0f ms, peak %.0f MiB\n", name,
                copy.wall, qlonglong(QApplication::clipboard()->text().size()), scroll.wall, peakMiB());
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int lines = 1800000;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--vzeroupper")
            clearUpperHalves = true;
        else
            lines = QByteArray(argv[i]).toInt();
    }

    const QList<QPair<ReportKind, const char *>> kinds{
        {ReportKind::Trays, "L trays"},         {ReportKind::Humidifier, "H humidifier"},
        {ReportKind::DiffT1T2, "D T1-T2"},      {ReportKind::Heater, "N heater"},
        {ReportKind::SoundAlarm, "Z sound"},    {ReportKind::Cooling, "O cooling"},
        {ReportKind::Relay, "A relay"},
    };
    QElapsedTimer timer;
    {
        RecordLog log;
        timer.start();
        fillLog(log, lines);
        std::printf("log: %d lines built in %.0f ms, store %.1f MiB, RSS %.0f MiB\n", log.count(), ms(timer),
                    double(log.memoryUsed()) / (1024.0 * 1024.0), rssMiB());

        // What any report pays before its own rule: reading every line, and reading
        // the outputs field of every line.
        const Timing walk = best(3, [&log] {
            startStep();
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
            startStep();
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

        windowFigures("realistic", log, kinds);
    }

    // Every output switching on every record line: each report holds a line for
    // every record line. Grown in steps, so the smaller sizes come first.
    RecordLog pulsing;
    QDateTime at(QDate(2024, 3, 1), QTime(8, 0, 0));
    const RegionalFormat format = RegionalFormat::russian();
    for (int size : {100000, 500000, lines}) {
        if (size > lines || size <= pulsing.count())
            continue;
        timer.restart();
        while (pulsing.count() < size) {
            Reading reading;
            reading.t1 = 370 + pulsing.count() % 12;
            reading.t2 = 368 + pulsing.count() % 11;
            reading.t3 = 295;
            reading.hm = 55;
            reading.outputs = OutputsText(pulsing.count() % 2 ? 0x00 : 0xFF);
            pulsing.append(BuildRecordLine(reading, at, format));
            at = at.addSecs(3);
        }
        std::printf("pulsing log: %d lines built in %.0f ms, RSS %.0f MiB\n", pulsing.count(), ms(timer), rssMiB());
        const QByteArray name = "pulsing " + QByteArray::number(size);
        windowFigures(name.constData(), pulsing, kinds);
    }
    return 0;
}
