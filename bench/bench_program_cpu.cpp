// CPU time and memory of the whole incumon program while the simulated
// controller feeds it, measured from outside through /proc.
//
// Two phases, each with a fresh simulator and a fresh copy of the program in a
// temporary folder of its own (so its INI file and daily statistics file are
// ours alone):
//   burst:  frames back to back at the line's full rate (60 frames a second
//           at 4800 bit/s); the line never pauses, so the serial link hands
//           it over in pieces of three frames and the data path files the
//           frame at the head of each piece, about 20 lines a second. The
//           simulator starts once the port is open (--start-on-open), so the
//           pieces begin on frame boundaries: started earlier, the link could
//           begin gathering mid-frame and file rotated frames whose checksum
//           happens to pass;
//   normal: one frame a second, the controller's usual pace, for comparison.
// Offscreen, with no window manager; bench_desktop_cpu measures the program
// as a user runs it, on an X server.
// The daily statistics are switched on (every minute), so their writes are
// part of the cost. After a warm-up the program's user+system CPU time is read
// at the start and the end of the window; then it is asked to end by SIGTERM,
// which writes the pending statistics, and the record lines stamped within the
// window are counted in the daily file to give the rate actually filed.
//
// The programs are looked up beside this benchmark unless --bin-dir names
// their folder. The machine is shared, so the load average is printed too.

#include "bench_support.h"
#include "core/ini_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Sleeps, but returns false at once when the process ends meanwhile.
bool StillRunningAfter(QProcess &process, int ms)
{
    if (process.state() != QProcess::Running)
        return false;
    return !process.waitForFinished(ms);
}

void PrintLogTail(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = file.readAll();
    std::fprintf(stderr, "---- %s (last part)\n%s\n----\n", qPrintable(path), text.right(2000).constData());
}

struct Phase
{
    const char *name;
    QStringList simulatorArguments;
    int seconds;
};

struct Binaries
{
    QString program;
    QString simulator;
};

// Runs one phase and prints its figures; false when it could not be measured.
bool RunPhase(const Phase &phase, const Binaries &bin, int warmupSeconds, bool keep)
{
    std::printf("\nphase %s: incubator-sim %s; warm-up %d s, window %d s\n", phase.name,
                qPrintable(phase.simulatorArguments.join(QLatin1Char(' '))), warmupSeconds, phase.seconds);
    std::fflush(stdout);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return false;
    }
    dir.setAutoRemove(!keep);
    const QString name = QFileInfo(bin.program).fileName();
    const QString copy = dir.filePath(name);
    if (!QFile::copy(bin.program, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(bin.program));
        return false;
    }
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);

    const QString link = dir.filePath(QStringLiteral("ctl"));
    QProcess simulator;
    simulator.setProgram(bin.simulator);
    simulator.setArguments(QStringList{QStringLiteral("--link"), link} + phase.simulatorArguments);
    simulator.setStandardOutputFile(QProcess::nullDevice());
    simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    simulator.start();
    if (!simulator.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(bin.simulator));
        return false;
    }
    for (int i = 0; i < 100 && !QFileInfo::exists(link); ++i)
        simulator.waitForFinished(100);
    if (!QFileInfo::exists(link)) {
        std::fprintf(stderr, "the simulator made no link %s\n", qPrintable(link));
        return false;
    }

    IniFile ini(copy + QStringLiteral(".ini"));
    ini.writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), link);
    ini.writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), true);
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("SkipData"), 0);
    ini.writeInteger(QStringLiteral("LogFile"), QStringLiteral("Time"), 1);

    const QString programLog = dir.filePath(QStringLiteral("program-output.txt"));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.path());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardOutputFile(programLog);
    program.start(copy, {});
    if (!program.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(copy));
        return false;
    }
    const qint64 pid = program.processId();

    auto failed = [&](const char *what) {
        std::fprintf(stderr, "%s\n", what);
        if (program.state() == QProcess::Running) {
            program.kill();
            program.waitForFinished(10000);
        }
        PrintLogTail(programLog);
        simulator.terminate();
        simulator.waitForFinished(10000);
        return false;
    };

    if (!StillRunningAfter(program, warmupSeconds * 1000))
        return failed("the program ended during the warm-up");

    const QString loadBefore = bench::LoadAverage();
    const auto before = bench::SampleProcess(pid);
    const auto simBefore = bench::SampleProcess(simulator.processId());
    const QDateTime windowStart = QDateTime::currentDateTime();
    QElapsedTimer wall;
    wall.start();
    if (!before || !simBefore)
        return failed("cannot read /proc of the program or the simulator");

    if (!StillRunningAfter(program, phase.seconds * 1000))
        return failed("the program ended during the measurement");

    const auto after = bench::SampleProcess(pid);
    const auto simAfter = bench::SampleProcess(simulator.processId());
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    const QDateTime windowEnd = QDateTime::currentDateTime();
    const QString loadAfter = bench::LoadAverage();
    if (!after || !simAfter)
        return failed("cannot read /proc of the program or the simulator at the end");

    // SIGTERM writes the pending statistics and ends the program in order.
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!program.waitForFinished(60000))
        return failed("the program did not end within 60 s of SIGTERM");
    simulator.terminate();
    simulator.waitForFinished(10000);

    const QDateTime countFrom = bench::WholeSecondAtOrAfter(windowStart);
    const QDateTime countTo = QDateTime::fromSecsSinceEpoch(windowEnd.toSecsSinceEpoch());
    const long countSeconds = std::max<qint64>(1, countFrom.secsTo(countTo));
    const bench::FiledLines lines = bench::CountFiledLines(dir.filePath(QStringLiteral("log")), countFrom, countTo);

    const double user = after->userSeconds - before->userSeconds;
    const double system = after->systemSeconds - before->systemSeconds;
    const double cpu = user + system;
    const double simCpu = (simAfter->userSeconds + simAfter->systemSeconds)
        - (simBefore->userSeconds + simBefore->systemSeconds);
    const double percent = 100.0 * cpu / wallSeconds;

    std::printf("  measured:          %.2f s\n", wallSeconds);
    std::printf("  CPU user+system:   %.2f s (user %.2f, system %.2f)\n", cpu, user, system);
    std::printf("  share of one core: %.2f %%\n", percent);
    std::printf("  RSS start / end:   %.1f / %.1f MiB\n", before->rssKiB / 1024.0, after->rssKiB / 1024.0);
    std::printf("  lines filed:       %ld in the window's %ld whole seconds, %.2f lines/s"
                " (%ld in the whole run)\n",
                lines.inWindow, countSeconds, double(lines.inWindow) / countSeconds, lines.total);
    std::printf("  CPU per line filed: %.3f ms (idle work included)\n", lines.inWindow > 0 ? 1000.0 * cpu * countSeconds / wallSeconds
                                                                           / lines.inWindow
                                                                     : 0.0);
    std::printf("  simulator CPU:     %.2f %% of one core\n", 100.0 * simCpu / wallSeconds);
    std::printf("  load average:      %s at start, %s at end\n", qPrintable(loadBefore), qPrintable(loadAfter));
    std::printf("  program exit:      %s, code %d\n",
                program.exitStatus() == QProcess::NormalExit ? "normal" : "crashed", program.exitCode());
    if (keep)
        std::printf("  kept folder:       %s\n", qPrintable(dir.path()));
    std::fflush(stdout);
    if (lines.inWindow == 0)
        PrintLogTail(programLog);
    return lines.inWindow > 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "CPU share and memory of the incumon program fed by incubator-sim, at the line's full rate and at one "
        "frame a second."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("seconds"), QStringLiteral("Window of the full-rate phase (default 60)."), QStringLiteral("N")},
        {QStringLiteral("normal-seconds"), QStringLiteral("Window of the one-frame-a-second phase (default 30; 0 "
                                                          "skips it)."), QStringLiteral("N")},
        {QStringLiteral("warmup"), QStringLiteral("Seconds between start and window (default 5)."), QStringLiteral("N")},
        {QStringLiteral("bin-dir"), QStringLiteral("Folder of incumon and incubator-sim (default: this program's)."),
         QStringLiteral("DIR")},
        {QStringLiteral("program"), QStringLiteral("Program to measure in that folder (default incumon)."),
         QStringLiteral("NAME")},
        {QStringLiteral("keep"), QStringLiteral("Keep each phase's temporary folder and print its path.")},
    });
    parser.process(app);

    const int burstSeconds = bench::NumberOption(parser, QStringLiteral("seconds"), 60, 1);
    const int normalSeconds = bench::NumberOption(parser, QStringLiteral("normal-seconds"), 30, 0);
    const int warmup = bench::NumberOption(parser, QStringLiteral("warmup"), 5, 0);
    const QDir binDir(parser.isSet(QStringLiteral("bin-dir")) ? parser.value(QStringLiteral("bin-dir"))
                                                             : QCoreApplication::applicationDirPath());
    const QString programName = parser.isSet(QStringLiteral("program")) ? parser.value(QStringLiteral("program"))
                                                                       : QStringLiteral("incumon");
    const Binaries bin{binDir.absoluteFilePath(programName), binDir.absoluteFilePath(QStringLiteral("incubator-sim"))};
    for (const QString &path : {bin.program, bin.simulator}) {
        if (!QFileInfo(path).isExecutable()) {
            std::fprintf(stderr, "no program %s (build it, or give --bin-dir)\n", qPrintable(path));
            return 2;
        }
    }

    std::printf("program %s, simulator %s\n", qPrintable(bin.program), qPrintable(bin.simulator));
    std::printf("%ld online cores, clock tick %ld Hz, load average %s\n", sysconf(_SC_NPROCESSORS_ONLN),
                sysconf(_SC_CLK_TCK), qPrintable(bench::LoadAverage()));
    std::printf("aim: at most 5 %% of one core at 60 frames/s, offscreen\n");

    bool ok = RunPhase({"burst", {QStringLiteral("--burst"), QStringLiteral("--start-on-open")}, burstSeconds}, bin, warmup,
                       parser.isSet(QStringLiteral("keep")));
    if (normalSeconds > 0)
        ok = RunPhase({"normal", {QStringLiteral("--period-ms"), QStringLiteral("1000")}, normalSeconds}, bin, warmup,
                      parser.isSet(QStringLiteral("keep")))
            && ok;
    return ok ? 0 : 1;
}
