// The CPU the whole incumon program takes as a user runs it: the real program
// on an X server of its own with the xcb platform, a window manager (openbox)
// and a notification area (trayer), fed on a pseudo-terminal one whole frame
// per write, at the line's maximum (60 frames a second) and at one a second,
// with its window visible and hidden (started in the tray). Also how long it
// takes from exec until its window is mapped with the window manager running.
//
//   bench_desktop_cpu [--seconds N] [--slow-seconds N] [--warmup N] [--starts N]
//                     [--rounds N] [--cases LIST] [--bin-dir DIR] [--program NAME]
//
// Tools: Xvfb, openbox, trayer, dbus-daemon, xdotool (bash scripts/deps.sh bench).
//
// At 60 frames a second the frames follow each other with a pause of a few
// milliseconds, shorter than the serial link's quiet gap, so the line never
// rests: the link hands it over in pieces of three frames and one reading in
// three is filed, about 20 lines a second. At one frame a second every frame is
// a burst of its own and is filed.
//
// Each case starts a fresh copy of the program in a folder of its own (its INI
// opens the port at start, files every reading and writes the daily statistics
// every minute). After the warm-up, its user+system time is read from
// /proc/<pid>/stat at the start and the end of the window, as is the X
// server's (which does the drawing the program asks for). The record lines
// stamped within the window are counted in the daily file after the program
// has ended by SIGTERM, which writes the pending ones. The machine may be
// shared: the load average is printed with each case; CPU time of the process
// is what to compare, not wall-clock time.
//
// The "bare reader" cases measure, the same way, a process that does nothing
// but wait for the same frames in poll() and read them: the floor that the
// machine sets for any reader of the line, against which the program's figures
// are to be read. On a virtual machine waking a process can cost far more than
// on real hardware, and vary from run to run; --rounds runs all cases that
// many times, one after the other, and prints the median of each.
//
// The "plain Qt window" case measures, the same way, the least a Qt program
// with a window can do for one reading a second: this benchmark started again
// as a window of the program's size, with a label and a plot the size of the
// program's chart, both redrawn for every frame read: what showing a reading
// a second costs any Qt program on this X server, before any work of its own.
//
// The "plain Qt program" case is the same program with its window made but
// never shown, only reading the frames: what a Qt widget program connected to
// the X server pays to read the line, against which the hidden cases are read.
//
// The "spells" case runs the program started in the tray and the plain Qt
// window side by side on the same display, each fed 60 frames a second on a
// terminal of its own, and samples both every 5 s (their time on a processor,
// from schedstat): the median and the worst 5 s window of each. Spells of
// work at irregular times hide in a long window's average; beside the floor
// measured in the same seconds, a busy machine does not pass for one.

#include "bench_support.h"
#include "desktop_session.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

enum class Subject
{
    Program,
    BareReader,
    PlainWindow,
    PlainHidden,
    ProgramBesidePlain,
};

struct Case
{
    const char *key;
    const char *title;
    std::chrono::nanoseconds period;
    bool hidden;
    int settledLines = 0; // filed in a rush before the warm-up
    Subject subject = Subject::Program;
};

// A fresh program's log grows from nothing, and for its first hour or so the
// thumbs of the log view's and the history's scroll bars shrink with every
// line, which repaints them. The "settled" case files the lines of such an
// hour in a few seconds first (frames written back to back, as fast as the
// pseudo-terminal takes them), then measures as the others: the picture of
// the rest of a three-week run.
const Case Cases[] = {
    {"fast-visible", "60 frames/s, window visible", 16666667ns, false},
    {"fast-hidden", "60 frames/s, window hidden (started in the tray)", 16666667ns, true},
    {"slow-visible", "1 frame/s, window visible", 1s, false},
    {"slow-hidden", "1 frame/s, window hidden (started in the tray)", 1s, true},
    {"slow-visible-settled", "1 frame/s, window visible, after 4000 lines", 1s, false, 4000},
    {"floor-fast", "60 frames/s, bare reader (poll and read only)", 16666667ns, true, 0, Subject::BareReader},
    {"floor-slow", "1 frame/s, bare reader (poll and read only)", 1s, true, 0, Subject::BareReader},
    {"floor-window", "1 frame/s, plain Qt window (a label and a plot, redrawn per frame)", 1s, false, 0,
     Subject::PlainWindow},
    {"floor-qt-fast", "60 frames/s, plain Qt program, window never shown (reads only)", 16666667ns, true, 0,
     Subject::PlainHidden},
    {"spells", "60 frames/s, in the tray, beside the plain Qt window, in 5 s windows", 16666667ns, true, 0,
     Subject::ProgramBesidePlain},
};

constexpr int SpellWindowSeconds = 5;

struct CaseResult
{
    const Case *which = nullptr;
    bool measured = false;
    double programPercent = 0;
    double programUser = 0;
    double programSystem = 0;
    double runPercent = 0; // from schedstat
    double serverPercent = 0;
    double framesPerSecond = 0;
    double linesPerSecond = 0;
    double rssMiB = 0;
    // The spells case: the program's and the plain window's share in each 5 s window.
    std::vector<double> programWindows;
    std::vector<double> floorWindows;
};

void SetUpIni(const bench::ProgramCopy &copy, const QString &port, bool hidden)
{
    IniFile ini = copy.ini();
    ini.writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), port);
    ini.writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), true);
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("SkipData"), 0);
    ini.writeBool(QStringLiteral("Form"), QStringLiteral("StartInTrey"), hidden);
    ini.writeInteger(QStringLiteral("LogFile"), QStringLiteral("Time"), 1);
}

// The process's share of one core between two samples taken `wall` seconds apart.
void TakeCpu(CaseResult &result, const bench::ProcessSample &before, const bench::ProcessSample &after, double wall)
{
    result.programUser = after.userSeconds - before.userSeconds;
    result.programSystem = after.systemSeconds - before.systemSeconds;
    result.programPercent = 100.0 * (result.programUser + result.programSystem) / wall;
    result.runPercent = 100.0 * double(after.runNanos - before.runNanos) / 1e9 / wall;
}

// "median (lowest to highest)", or the one value there is.
QString MedianAndRange(std::vector<double> values, const char *unit = "")
{
    std::sort(values.begin(), values.end());
    if (values.size() == 1)
        return QString::asprintf("%.3f%s", values.front(), unit);
    return QString::asprintf("%.3f%s (%.3f to %.3f)", values[values.size() / 2], unit, values.front(), values.back());
}

// The plain Qt window's picture: a curve of 500 points that moves on with
// every frame read, as a chart of the log does with every line filed.
class PlainPlot : public QWidget
{
public:
    void advance()
    {
        ++m_step;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        QPolygonF curve;
        for (int x = 0; x < 500; ++x)
            curve << QPointF(x, height() / 2.0 + height() / 4.0 * std::sin((x + m_step) / 30.0));
        painter.setPen(Qt::red);
        painter.drawPolyline(curve);
    }

private:
    int m_step = 0;
};

// This benchmark started as the plain Qt window of the floor-window case, or,
// not shown, as the plain Qt program of the floor-qt-fast case.
int RunPlainWindow(int argc, char *argv[], const QByteArray &port, bool shown)
{
    QApplication app(argc, argv);
    const int fd = ::open(port.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return 1;
    QWidget window;
    window.setWindowTitle(QStringLiteral("plain Qt window"));
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel;
    auto *plot = new PlainPlot;
    plot->setFixedSize(522, 414); // the wide window's chart
    layout->addWidget(label);
    layout->addWidget(plot);
    window.resize(890, 446);
    if (shown)
        window.show();
    long long frames = 0;
    QSocketNotifier readable(fd, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        char bytes[1024];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        if (!shown)
            return;
        ++frames;
        label->setText(QString::number(frames));
        plot->advance();
    });
    return app.exec();
}

// A floor: the bare reader, or the plain Qt window, shown or not.
CaseResult RunFloor(const Case &c, bench::Desktop &desktop, int warmup, int seconds)
{
    CaseResult result;
    result.which = &c;
    std::printf("\n%s: warm-up %d s, window %d s\n", c.title, warmup, seconds);
    std::fflush(stdout);
    bench::FrameFeeder feeder;
    if (!feeder.ok()) {
        std::fprintf(stderr, "  cannot make the pseudo-terminal\n");
        return result;
    }
    std::optional<bench::BareReader> reader;
    QProcess window;
    qint64 pid = -1;
    if (c.subject == Subject::BareReader) {
        reader.emplace(feeder.port());
        pid = reader->pid();
    } else {
        desktop.x().drain();
        window.setProcessEnvironment(desktop.environment());
        window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const bool shown = c.subject == Subject::PlainWindow;
        window.start(QCoreApplication::applicationFilePath(),
                     {QLatin1String(shown ? "--plain-window" : "--plain-hidden"), feeder.port()});
        if (!window.waitForStarted(10000) || (shown && !desktop.x().waitForWindowOf(window.processId(), 30000))) {
            std::fprintf(stderr, "  the plain window did not appear\n");
            return result;
        }
        pid = window.processId();
    }
    auto running = [&] { return reader ? reader->running() : !window.waitForFinished(0); };
    feeder.start(c.period);
    std::this_thread::sleep_for(std::chrono::seconds(warmup));
    const auto before = bench::SampleProcess(pid);
    const auto serverBefore = bench::SampleProcess(desktop.serverPid());
    const long long framesBefore = feeder.framesWritten();
    const bench::Clock::time_point from = bench::Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = bench::SampleProcess(pid);
    const auto serverAfter = bench::SampleProcess(desktop.serverPid());
    const long long framesAfter = feeder.framesWritten();
    const double wall = bench::SecondsBetween(from, bench::Clock::now());
    const bool ran = running();
    feeder.stop();
    if (window.state() != QProcess::NotRunning) {
        window.kill();
        window.waitForFinished(10000);
    }
    if (!before || !after || !serverBefore || !serverAfter || !ran) {
        std::fprintf(stderr, "  the floor's process did not run through the window\n");
        return result;
    }
    TakeCpu(result, *before, *after, wall);
    result.serverPercent = 100.0 * (serverAfter->cpuSeconds() - serverBefore->cpuSeconds()) / wall;
    result.framesPerSecond = double(framesAfter - framesBefore) / wall;
    result.measured = framesAfter > framesBefore;
    std::printf("  measured:             %.2f s\n", wall);
    std::printf("  its CPU:              %.3f %% of one core (user %.2f s, system %.2f s; on a processor %.3f %%)\n",
                result.programPercent, result.programUser, result.programSystem, result.runPercent);
    std::printf("  X server CPU:         %.3f %% of one core\n", result.serverPercent);
    std::printf("  frames written:       %.2f a second\n", result.framesPerSecond);
    std::fflush(stdout);
    return result;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Worst(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The program in the tray and the plain Qt window, side by side, sampled
// every 5 s.
CaseResult RunSpells(const Case &c, bench::Desktop &desktop, const QString &binary, int warmup, int seconds)
{
    CaseResult result;
    result.which = &c;
    std::printf("\n%s: warm-up %d s, %d s in windows of %d s\n", c.title, warmup, seconds, SpellWindowSeconds);
    std::fflush(stdout);
    bench::FrameFeeder programLine;
    bench::FrameFeeder plainLine;
    bench::ProgramCopy program(binary);
    if (!programLine.ok() || !plainLine.ok() || !program.ok()) {
        std::fprintf(stderr, "  cannot make the pseudo-terminals or the program's copy\n");
        return result;
    }
    SetUpIni(program, programLine.port(), true);
    programLine.start(c.period);
    plainLine.start(c.period);
    desktop.x().drain();
    if (!program.start(desktop.environment())) {
        std::fprintf(stderr, "  the program did not start\n");
        return result;
    }
    QProcess plain;
    plain.setProcessEnvironment(desktop.environment());
    plain.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    plain.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--plain-window"), plainLine.port()});
    if (!plain.waitForStarted(10000) || !desktop.x().waitForWindowOf(plain.processId(), 30000)) {
        std::fprintf(stderr, "  the plain window did not appear\n");
        return result;
    }
    std::printf("  program pid:          %lld\n  plain window pid:     %lld\n", program.pid(),
                static_cast<long long>(plain.processId()));
    std::fflush(stdout);
    if (!program.stillRunningAfter(warmup * 1000)) {
        std::fprintf(stderr, "  the program ended during the warm-up\n%s\n", qPrintable(program.outputTail()));
        return result;
    }
    const QString loadBefore = bench::LoadAverage();
    qint64 programBefore = bench::RunNanos(program.pid());
    qint64 plainBefore = bench::RunNanos(plain.processId());
    bench::Clock::time_point from = bench::Clock::now();
    std::printf("  %% of a core per window (program / plain window):");
    for (int elapsed = 0; elapsed + SpellWindowSeconds <= seconds; elapsed += SpellWindowSeconds) {
        if (!program.stillRunningAfter(SpellWindowSeconds * 1000)) {
            std::fprintf(stderr, "\n  the program ended during the measurement\n%s\n", qPrintable(program.outputTail()));
            return result;
        }
        const qint64 programNow = bench::RunNanos(program.pid());
        const qint64 plainNow = bench::RunNanos(plain.processId());
        const bench::Clock::time_point now = bench::Clock::now();
        const double wall = bench::SecondsBetween(from, now);
        result.programWindows.push_back(100.0 * double(programNow - programBefore) / 1e9 / wall);
        result.floorWindows.push_back(100.0 * double(plainNow - plainBefore) / 1e9 / wall);
        std::printf(" %.2f/%.2f", result.programWindows.back(), result.floorWindows.back());
        std::fflush(stdout);
        programBefore = programNow;
        plainBefore = plainNow;
        from = now;
    }
    const QString loadAfter = bench::LoadAverage();
    const bool shown = desktop.x().viewableWindowOf(program.pid()) != 0;
    const bool endedInOrder = program.end();
    plain.kill();
    plain.waitForFinished(10000);
    programLine.stop();
    plainLine.stop();
    result.programPercent = Median(result.programWindows);
    result.measured = !result.programWindows.empty() && !shown && endedInOrder;
    std::printf("\n  program:              median %.3f %%, worst 5 s window %.3f %%\n", Median(result.programWindows),
                Worst(result.programWindows));
    std::printf("  plain Qt window:      median %.3f %%, worst 5 s window %.3f %%\n", Median(result.floorWindows),
                Worst(result.floorWindows));
    std::printf("  window:               %s at the end (%s)\n", shown ? "visible" : "not mapped",
                shown ? "NOT as meant" : "as meant");
    std::printf("  load average:         %s at start, %s at end\n", qPrintable(loadBefore), qPrintable(loadAfter));
    std::fflush(stdout);
    return result;
}

CaseResult RunCase(const Case &c, bench::Desktop &desktop, const QString &binary, int warmup, int seconds)
{
    if (c.subject == Subject::ProgramBesidePlain)
        return RunSpells(c, desktop, binary, warmup, seconds);
    if (c.subject != Subject::Program)
        return RunFloor(c, desktop, warmup, seconds);
    CaseResult result;
    result.which = &c;
    std::printf("\n%s: warm-up %d s, window %d s\n", c.title, warmup, seconds);
    std::fflush(stdout);

    bench::FrameFeeder feeder;
    bench::ProgramCopy program(binary);
    if (!feeder.ok() || !program.ok()) {
        std::fprintf(stderr, "  cannot make the pseudo-terminal or the program's copy\n");
        return result;
    }
    SetUpIni(program, feeder.port(), c.hidden);
    feeder.start(c.settledLines > 0 ? std::chrono::nanoseconds(500us) : c.period);
    desktop.x().drain();
    if (!program.start(desktop.environment())) {
        std::fprintf(stderr, "  the program did not start\n");
        return result;
    }
    const qint64 pid = program.pid();
    std::printf("  program pid:          %lld\n", pid);
    std::fflush(stdout);
    if (!c.hidden && !desktop.x().waitForWindowOf(pid, 30000)) {
        std::fprintf(stderr, "  no window appeared\n%s\n", qPrintable(program.outputTail()));
        return result;
    }
    if (c.settledLines > 0) {
        // One frame in three is filed on a line that never rests.
        while (feeder.framesWritten() < 3LL * c.settledLines && program.stillRunningAfter(100)) {
        }
        feeder.start(c.period);
        std::printf("  settled:              %lld frames written back to back first\n", feeder.framesWritten());
    }
    if (!program.stillRunningAfter(warmup * 1000)) {
        std::fprintf(stderr, "  the program ended during the warm-up\n%s\n", qPrintable(program.outputTail()));
        return result;
    }

    const QString loadBefore = bench::LoadAverage();
    const auto before = bench::SampleProcess(pid);
    const auto serverBefore = bench::SampleProcess(desktop.serverPid());
    const long long framesBefore = feeder.framesWritten();
    const QDateTime windowStart = QDateTime::currentDateTime();
    const bench::Clock::time_point from = bench::Clock::now();
    if (!program.stillRunningAfter(seconds * 1000)) {
        std::fprintf(stderr, "  the program ended during the measurement\n%s\n", qPrintable(program.outputTail()));
        return result;
    }
    const auto after = bench::SampleProcess(pid);
    const auto serverAfter = bench::SampleProcess(desktop.serverPid());
    const long long framesAfter = feeder.framesWritten();
    const double wall = bench::SecondsBetween(from, bench::Clock::now());
    const QDateTime windowEnd = QDateTime::currentDateTime();
    const QString loadAfter = bench::LoadAverage();
    const bool windowShown = desktop.x().viewableWindowOf(pid) != 0;
    if (!before || !after || !serverBefore || !serverAfter) {
        std::fprintf(stderr, "  cannot read /proc of the program or the X server\n");
        return result;
    }
    const bool endedInOrder = program.end();
    feeder.stop();

    const QDateTime countFrom = bench::WholeSecondAtOrAfter(windowStart);
    const QDateTime countTo = QDateTime::fromSecsSinceEpoch(windowEnd.toSecsSinceEpoch());
    const long countSeconds = std::max<qint64>(1, countFrom.secsTo(countTo));
    const bench::FiledLines lines =
        bench::CountFiledLines(program.folder() + QStringLiteral("/log"), countFrom, countTo);

    TakeCpu(result, *before, *after, wall);
    result.serverPercent = 100.0 * (serverAfter->cpuSeconds() - serverBefore->cpuSeconds()) / wall;
    result.framesPerSecond = double(framesAfter - framesBefore) / wall;
    result.linesPerSecond = double(lines.inWindow) / double(countSeconds);
    result.rssMiB = after->rssKiB / 1024.0;
    result.measured = lines.inWindow > 0 && windowShown == !c.hidden && endedInOrder;

    std::printf("  measured:             %.2f s\n", wall);
    std::printf("  program CPU:          %.3f %% of one core (user %.2f s, system %.2f s; on a processor %.3f %%)\n",
                result.programPercent, result.programUser, result.programSystem, result.runPercent);
    std::printf("  X server CPU:         %.3f %% of one core\n", result.serverPercent);
    std::printf("  frames written:       %.2f a second\n", result.framesPerSecond);
    std::printf("  lines filed:          %.2f a second (%ld in %ld whole seconds)\n", result.linesPerSecond,
                lines.inWindow, countSeconds);
    std::printf("  resident memory:      %.1f MiB at the end\n", result.rssMiB);
    std::printf("  window:               %s at the end (%s)\n", windowShown ? "visible" : "not mapped",
                windowShown == !c.hidden ? "as meant" : "NOT as meant");
    std::printf("  ended by SIGTERM:     %s\n", endedInOrder ? "in order" : "NO, killed");
    std::printf("  load average:         %s at start, %s at end\n", qPrintable(loadBefore), qPrintable(loadAfter));
    std::fflush(stdout);
    return result;
}

struct StartTimes
{
    std::vector<double> mapped;  // exec -> window mapped
    std::vector<double> settled; // exec -> idle after the window was mapped (drawn)
};

// exec -> the window mapped by the window manager, with the port opening at
// start on a line that sends a frame a second.
StartTimes MeasureStarts(bench::Desktop &desktop, const QString &binary, int starts)
{
    StartTimes times;
    std::printf("\nstart to window visible: %d starts\n", starts);
    bench::FrameFeeder feeder;
    bench::ProgramCopy program(binary);
    if (!feeder.ok() || !program.ok())
        return times;
    SetUpIni(program, feeder.port(), false);
    feeder.start(1s);
    for (int i = 0; i < starts; ++i) {
        desktop.x().drain();
        const auto startedAt = program.start(desktop.environment());
        if (!startedAt)
            break;
        const auto mapped = desktop.x().waitForWindowOf(program.pid(), 30000);
        if (!mapped) {
            std::fprintf(stderr, "  no window appeared\n%s\n", qPrintable(program.outputTail()));
            break;
        }
        const double s = bench::SecondsBetween(*startedAt, mapped->at);
        const bench::Work drawing = bench::WaitUntilIdle(program.pid(), mapped->at, bench::RunNanos(program.pid()));
        const double settled = s + drawing.wallSeconds;
        times.mapped.push_back(s);
        times.settled.push_back(settled);
        const QRect place = desktop.x().geometryOf(mapped->client);
        std::printf("  start %d: mapped after %.3f s (window %dx%d), idle after %.3f s\n", i + 1, s, place.width(),
                    place.height(), settled);
        std::fflush(stdout);
        program.stillRunningAfter(1000);
        program.end();
    }
    feeder.stop();
    return times;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--plain-window") == 0)
        return RunPlainWindow(argc, argv, argv[2], true);
    if (argc == 3 && qstrcmp(argv[1], "--plain-hidden") == 0)
        return RunPlainWindow(argc, argv, argv[2], false);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "CPU share of the real incumon program on an X server with a window manager and a notification area, fed "
        "60 frames and 1 frame a second, window visible and hidden; and the time from exec to its window."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("seconds"), QStringLiteral("Window of the 60 frames/s cases (default 60)."), QStringLiteral("N")},
        {QStringLiteral("slow-seconds"), QStringLiteral("Window of the 1 frame/s cases (default 120)."),
         QStringLiteral("N")},
        {QStringLiteral("warmup"), QStringLiteral("Seconds between start and window (default 10)."), QStringLiteral("N")},
        {QStringLiteral("starts"), QStringLiteral("Starts timed (default 7; 0 skips them)."), QStringLiteral("N")},
        {QStringLiteral("rounds"), QStringLiteral("Times every case is run, in turn (default 1)."), QStringLiteral("N")},
        {QStringLiteral("cases"), QStringLiteral("Comma-separated cases to run: fast-visible, fast-hidden, "
                                                 "slow-visible, slow-hidden, slow-visible-settled, floor-fast, "
                                                 "floor-slow, floor-window, floor-qt-fast, spells (default all)."),
         QStringLiteral("LIST")},
        {QStringLiteral("bin-dir"), QStringLiteral("Folder of incumon (default: this program's)."), QStringLiteral("DIR")},
        {QStringLiteral("program"), QStringLiteral("Program to measure in that folder (default incumon)."),
         QStringLiteral("NAME")},
    });
    parser.process(app);

    const int fastSeconds = bench::NumberOption(parser, QStringLiteral("seconds"), 60, 1);
    const int slowSeconds = bench::NumberOption(parser, QStringLiteral("slow-seconds"), 120, 1);
    const int warmup = bench::NumberOption(parser, QStringLiteral("warmup"), 10, 0);
    const int starts = bench::NumberOption(parser, QStringLiteral("starts"), 7, 0);
    const int rounds = bench::NumberOption(parser, QStringLiteral("rounds"), 1, 1);
    const QStringList wanted = parser.isSet(QStringLiteral("cases"))
        ? parser.value(QStringLiteral("cases")).split(QLatin1Char(','), Qt::SkipEmptyParts)
        : QStringList();
    const QString binary = bench::ProgramOption(parser);

    bench::Desktop desktop;
    QString why;
    if (!desktop.start(&why)) {
        std::fprintf(stderr, "cannot set up the desktop: %s\n", qPrintable(why));
        return 2;
    }
    std::printf("program %s on display %s (Xvfb, openbox, trayer)\n", qPrintable(binary), qPrintable(desktop.display()));
    std::printf("%ld online cores, load average %s\n", sysconf(_SC_NPROCESSORS_ONLN), qPrintable(bench::LoadAverage()));

    std::vector<const Case *> chosen;
    for (const Case &c : Cases) {
        if (wanted.isEmpty() || wanted.contains(QLatin1String(c.key)))
            chosen.push_back(&c);
    }
    std::vector<std::vector<CaseResult>> results(chosen.size());
    for (int round = 1; round <= rounds; ++round) {
        if (rounds > 1)
            std::printf("\n---- round %d of %d\n", round, rounds);
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            const bool fast = chosen[i]->period < 1s;
            results[i].push_back(RunCase(*chosen[i], desktop, binary, warmup, fast ? fastSeconds : slowSeconds));
        }
    }
    const StartTimes startTimes = starts > 0 ? MeasureStarts(desktop, binary, starts) : StartTimes{};

    // Over the measured rounds.
    auto median = [](const std::vector<CaseResult> &runs, double CaseResult::*field) {
        std::vector<double> values;
        for (const CaseResult &r : runs) {
            if (r.measured)
                values.push_back(r.*field);
        }
        return MedianAndRange(std::move(values));
    };
    std::printf("\n| | program CPU, %% of a core%s | X server CPU, %% of a core | lines filed a second |\n",
                rounds > 1 ? ", median of the rounds" : "");
    std::printf("|---|---|---|---|\n");
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        const std::vector<CaseResult> &runs = results[i];
        const bool anyMeasured = std::any_of(runs.begin(), runs.end(), [](const CaseResult &r) { return r.measured; });
        if (!anyMeasured)
            std::printf("| %s | not measured | | |\n", chosen[i]->title);
        else if (chosen[i]->subject == Subject::ProgramBesidePlain) {
            std::vector<double> programMedians, programWorst, plainMedians, plainWorst;
            for (const CaseResult &r : runs) {
                if (!r.measured)
                    continue;
                programMedians.push_back(Median(r.programWindows));
                programWorst.push_back(Worst(r.programWindows));
                plainMedians.push_back(Median(r.floorWindows));
                plainWorst.push_back(Worst(r.floorWindows));
            }
            std::printf("| %s: program, median of 5 s windows | %s | | |\n", chosen[i]->title,
                        qPrintable(MedianAndRange(programMedians)));
            std::printf("| %s: program, worst 5 s window | %s | | |\n", chosen[i]->title,
                        qPrintable(MedianAndRange(programWorst)));
            std::printf("| %s: plain Qt window, median of 5 s windows | %s | | |\n", chosen[i]->title,
                        qPrintable(MedianAndRange(plainMedians)));
            std::printf("| %s: plain Qt window, worst 5 s window | %s | | |\n", chosen[i]->title,
                        qPrintable(MedianAndRange(plainWorst)));
        } else if (chosen[i]->subject == Subject::BareReader)
            std::printf("| %s | %s | | |\n", chosen[i]->title, qPrintable(median(runs, &CaseResult::programPercent)));
        else if (chosen[i]->subject == Subject::PlainWindow || chosen[i]->subject == Subject::PlainHidden)
            std::printf("| %s | %s | %s | |\n", chosen[i]->title, qPrintable(median(runs, &CaseResult::programPercent)),
                        qPrintable(median(runs, &CaseResult::serverPercent)));
        else
            std::printf("| %s | %s | %s | %s |\n", chosen[i]->title,
                        qPrintable(median(runs, &CaseResult::programPercent)),
                        qPrintable(median(runs, &CaseResult::serverPercent)),
                        qPrintable(median(runs, &CaseResult::linesPerSecond)));
    }
    auto printMedian = [](const char *what, const std::vector<double> &values) {
        if (!values.empty())
            std::printf("| %s, median of %zu | %s | | |\n", what, values.size(), qPrintable(MedianAndRange(values, " s")));
    };
    printMedian("start to window visible (exec -> mapped)", startTimes.mapped);
    printMedian("start to window drawn (exec -> idle after mapped)", startTimes.settled);
    const bool allMeasured = std::all_of(results.begin(), results.end(), [](const std::vector<CaseResult> &runs) {
        return std::all_of(runs.begin(), runs.end(), [](const CaseResult &r) { return r.measured; });
    });
    return allMeasured ? 0 : 1;
}
