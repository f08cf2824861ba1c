#pragma once

// What the benchmarks that watch a running program read about it from /proc.

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ctime>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench {

// A whole-number option of a benchmark's command line, or its default; a bad
// value ends the benchmark with status 2.
inline int NumberOption(const QCommandLineParser &parser, const QString &option, int fallback, int least,
                        int most = 86400)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const int value = QLocale::c().toInt(parser.value(option), &ok);
    if (!ok || value < least || value > most) {
        std::fprintf(stderr, "bad --%s (%d to %d)\n", qPrintable(option), least, most);
        std::exit(2);
    }
    return value;
}

// The program a benchmark runs: --program (default incumon) in --bin-dir
// (default the benchmark's own folder); ends the benchmark with status 2 when
// it is not there.
inline QString ProgramOption(const QCommandLineParser &parser, const QString &defaultName = QStringLiteral("incumon"))
{
    const QDir binDir(parser.isSet(QStringLiteral("bin-dir")) ? parser.value(QStringLiteral("bin-dir"))
                                                             : QCoreApplication::applicationDirPath());
    const QString binary = binDir.absoluteFilePath(
        parser.isSet(QStringLiteral("program")) ? parser.value(QStringLiteral("program")) : defaultName);
    if (!QFileInfo(binary).isExecutable()) {
        std::fprintf(stderr, "no program %s (build it, or give --bin-dir)\n", qPrintable(binary));
        std::exit(2);
    }
    return binary;
}

// An output that stays in one state for a random number of lines, as the
// controller's outputs do over a realistic log.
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

// The median: the middle value, or the mean of the two middle ones of an even
// count; 0 when there is none.
template <typename T>
double Median(std::vector<T> values)
{
    if (values.empty())
        return 0;
    const auto half = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), half, values.end());
    const double upper = double(*half);
    if (values.size() % 2 != 0)
        return upper;
    return (double(*std::max_element(values.begin(), half)) + upper) / 2;
}

using Clock = std::chrono::steady_clock;

inline double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

struct ProcessSample
{
    double userSeconds = 0;   // utime of /proc/<pid>/stat
    double systemSeconds = 0; // stime
    qint64 runNanos = 0;      // time on a processor of the whole process (RunNanos)
    long rssKiB = 0;          // VmRSS

    double cpuSeconds() const { return userSeconds + systemSeconds; }
};

inline std::optional<QByteArray> ReadProcFile(const QString &path)
{
    // /proc files report a size of 0, so read until the end rather than by size.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// utime + stime of /proc/<pid>/stat in nanoseconds (clock ticks, 10 ms).
inline qint64 StatCpuNanos(qint64 pid)
{
    const auto stat = ReadProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name in parentheses may hold blanks; the fields after it
    // start with the state (field 3), so utime (14) and stime (15) are the
    // 12th and 13th words after the closing parenthesis.
    const int close = stat ? int(stat->lastIndexOf(')')) : -1;
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat->mid(close + 2).simplified().split(' ');
    if (fields.size() < 13)
        return 0;
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    return qint64((fields[11].toDouble() + fields[12].toDouble()) / ticks * 1e9);
}

// Nanoseconds the process pid has spent on a processor, the threads that
// have ended included (a file dialog's helper thread takes its time with it
// when it goes): the process's own CPU-time clock, which counts what utime +
// stime of /proc/<pid>/stat count, to the nanosecond instead of the clock
// tick. 0 when the process is gone.
inline qint64 RunNanos(qint64 pid)
{
    clockid_t clock{};
    timespec spent{};
    if (::clock_getcpuclockid(pid_t(pid), &clock) == 0 && ::clock_gettime(clock, &spent) == 0)
        return qint64(spent.tv_sec) * 1000000000 + spent.tv_nsec;
    return StatCpuNanos(pid);
}

// utime and stime of /proc/<pid>/stat, the threads' schedstat and VmRSS of
// /proc/<pid>/status.
inline std::optional<ProcessSample> SampleProcess(qint64 pid)
{
    const auto stat = ReadProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const auto status = ReadProcFile(QStringLiteral("/proc/%1/status").arg(pid));
    if (!stat || !status)
        return std::nullopt;
    // The command name in parentheses may hold blanks; the fields after it
    // start with the state (field 3), so utime (14) and stime (15) are the
    // 12th and 13th words after the closing parenthesis.
    const int close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat->mid(close + 2).simplified().split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    ProcessSample sample;
    sample.userSeconds = fields[11].toDouble() / ticks;
    sample.systemSeconds = fields[12].toDouble() / ticks;
    sample.runNanos = RunNanos(pid);
    for (const QByteArray &line : status->split('\n')) {
        if (line.startsWith("VmRSS:")) {
            sample.rssKiB = line.mid(6).simplified().split(' ').value(0).toLong();
            break;
        }
    }
    return sample;
}

inline QString LoadAverage()
{
    const auto text = ReadProcFile(QStringLiteral("/proc/loadavg"));
    if (!text)
        return QStringLiteral("?");
    const QList<QByteArray> words = text->simplified().split(' ');
    return QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(words.value(0)), QString::fromLatin1(words.value(1)),
                                          QString::fromLatin1(words.value(2)));
}

// A piece of work of a watched program: from a moment until it was idle again.
struct Work
{
    bool done = false;
    double wallSeconds = 0; // from the moment to the end of the work
    double cpuSeconds = 0;  // its threads' time on a processor meanwhile
};

// Waits until the program has been idle for 300 ms: no 5 ms sample in which it
// ran more than half the time (a blinking caret or a timer's tick is far below
// that). The work ended with the last busy sample.
inline Work WaitUntilIdle(qint64 pid, Clock::time_point from, qint64 runFrom, int timeoutMs = 300000)
{
    using namespace std::chrono_literals;
    constexpr auto quiet = 300ms;
    Clock::time_point lastBusy = from;
    qint64 lastRun = runFrom;
    qint64 runAtLastBusy = runFrom;
    const Clock::time_point deadline = from + std::chrono::milliseconds(timeoutMs);
    Clock::time_point previous = Clock::now();
    for (;;) {
        std::this_thread::sleep_for(5ms);
        const Clock::time_point now = Clock::now();
        const qint64 run = RunNanos(pid);
        if (run == 0)
            return {};
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - previous).count();
        if (run - lastRun > elapsed / 2) {
            lastBusy = now;
            runAtLastBusy = run;
        }
        lastRun = run;
        previous = now;
        if (now - lastBusy >= quiet)
            return {true, SecondsBetween(from, lastBusy), double(runAtLastBusy - runFrom) / 1e9};
        if (now > deadline)
            return {};
    }
}

// The reception moment of one record line from its date and time fields (the
// time separator is the regional one, so any non-digit is taken).
inline std::optional<QDateTime> LineStamp(const QString &line)
{
    static const QRegularExpression stamp(
        QStringLiteral(R"((\d\d)\.(\d\d)\.(\d\d) (\d{1,2})\D(\d\d)\D(\d\d)\s*$)"));
    const QRegularExpressionMatch m = stamp.match(line);
    if (!line.startsWith(QLatin1String("T1=")) || !m.hasMatch())
        return std::nullopt;
    const QDate date(2000 + m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

struct FiledLines
{
    long total = 0;    // record lines in the daily files of the run
    long inWindow = 0; // of them, stamped within [from, to)
};

// Reads every daily file in logDir (a run across midnight has two).
inline FiledLines CountFiledLines(const QString &logDir, const QDateTime &from, const QDateTime &to)
{
    FiledLines counted;
    const QDir dir(logDir);
    // Only the daily files: the recovery file an ending by signal leaves
    // beside them holds the same lines again.
    static const QRegularExpression dailyName(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}\\.txt$"));
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        if (!dailyName.match(name).hasMatch())
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &raw : lines) {
            const auto stamp = LineStamp(QString::fromLatin1(raw).trimmed());
            if (!stamp)
                continue;
            ++counted.total;
            if (*stamp >= from && *stamp < to)
                ++counted.inWindow;
        }
    }
    return counted;
}

// The whole seconds of a window, as the stamps of the record lines count them.
inline QDateTime WholeSecondAtOrAfter(const QDateTime &t)
{
    const QDateTime floor = QDateTime::fromSecsSinceEpoch(t.toSecsSinceEpoch());
    return floor < t ? floor.addSecs(1) : floor;
}

} // namespace bench
