// How the data path keeps the frame boundary on a line that never rests: the
// simulated controller streams realistic frames back to back (temperatures
// drifting 35-39 degrees dry and 28-31 wet, outputs switching) with junk on the
// line, and every line the data path files is compared with the frames sent.
//
//   bench_frame_sync [--seeds N] [--minutes M] [--real-minutes M] [--bin-dir DIR]
//
// The unpaced cases have the simulator write the line's bytes to a file as fast
// as it can (with --unpaced its clock runs with the line, not with the wall),
// and hand them to the data path in the pieces the serial link cuts a line
// that never rests into: many hours of line in a minute, for the rare cases.
// The "identical frames" cases are made here: a stream in which every frame is
// the same (nothing but a change of the frame tells a rotation from the true
// boundary) with junk at random places, the worst case for the evidence.
// --real-minutes also runs the simulator on a pseudo-terminal at 4800 bit/s
// for that long, through the real serial link (0 skips it).
//
// For each case: junk events, lines filed, lines that match no frame sent
// (must be 0), lines filed while the boundary was being found (must be 0), the
// frames dropped for lack of a boundary after a junk event (worst and mean),
// and the share of the pieces after the first line that filed one.

#include "../tests/stream_check.h"
#include "bench_support.h"
#include "core/acquisition.h"
#include "core/edition.h"
#include "core/program_paths.h"
#include "platform/serial_link.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <random>

namespace {

using linesupport::CheckStream;
using linesupport::SentFrame;
using linesupport::StreamVerdict;
using linesupport::TakenDelivery;

using Recorder = linesupport::DataPathRecorder;

struct Totals
{
    qint64 junk = 0;
    qint64 lines = 0;
    qint64 wrong = 0;
    qint64 whileFinding = 0;
    int worstDropped = 0;
    double droppedSum = 0;
    int worstToLine = 0;
    qint64 deliveries = 0;
    qint64 deliveriesFiled = 0;
    qint64 worstAtStart = 0;
    double frames = 0;

    void add(const StreamVerdict &v, double framesSent)
    {
        junk += v.junkEvents;
        lines += v.linesFiled;
        wrong += v.wrongLines;
        whileFinding += v.filedWhileFinding;
        worstDropped = std::max(worstDropped, v.worstDroppedAfterJunk);
        droppedSum += v.meanDroppedAfterJunk * v.junkEvents;
        worstToLine = std::max(worstToLine, v.worstFramesToLineAfterJunk);
        deliveries += v.deliveries;
        deliveriesFiled += v.deliveriesFiled;
        worstAtStart = std::max(worstAtStart, v.droppedAtStart);
        frames += framesSent;
    }

    void print(const char *title) const
    {
        std::printf("  %s\n", title);
        std::printf("    frames sent %.0f (%.1f hours of line), junk events %lld\n", frames, frames / 60.0 / 3600.0,
                    static_cast<long long>(junk));
        std::printf("    lines filed %lld; matching no frame sent: %lld; filed while the boundary was being found: %lld\n",
                    static_cast<long long>(lines), static_cast<long long>(wrong),
                    static_cast<long long>(whileFinding));
        std::printf("    frames dropped after a junk event: worst %d, mean %.2f; frames from the first intact one "
                    "after the junk to the next filed: worst %d\n",
                    worstDropped, junk > 0 ? droppedSum / double(junk) : 0.0, worstToLine);
        std::printf("    pieces after the first line that filed one: %.2f %% of %lld; dropped before the first line: "
                    "worst %lld frames\n",
                    deliveries > 0 ? 100.0 * double(deliveriesFiled) / double(deliveries) : 0.0,
                    static_cast<long long>(deliveries), static_cast<long long>(worstAtStart));
        std::fflush(stdout);
    }
};

// One unpaced run of the simulator into a file; false when it failed.
bool RunUnpaced(const QString &simulator, const QTemporaryDir &dir, QStringList arguments, QByteArray *stream,
                QList<SentFrame> *sent)
{
    const QString line = dir.filePath(QStringLiteral("line.bin"));
    const QString report = dir.filePath(QStringLiteral("frames.txt"));
    QProcess sim;
    sim.setStandardErrorFile(report);
    arguments << QStringLiteral("--unpaced") << QStringLiteral("--device") << line << QStringLiteral("--frames-hex");
    sim.start(simulator, arguments);
    if (!sim.waitForFinished(-1) || sim.exitCode() != 0)
        return false;
    QFile lineFile(line);
    QFile reportFile(report);
    if (!lineFile.open(QIODevice::ReadOnly) || !reportFile.open(QIODevice::ReadOnly))
        return false;
    *stream = lineFile.readAll();
    *sent = linesupport::ParseFramesHex(reportFile.readAll());
    return true;
}

void RunUnpacedCase(const char *title, const QString &simulator, const QStringList &arguments, int seeds, int minutes)
{
    Totals totals;
    std::printf("\n%s, %d seeds of %d minutes:", title, seeds, minutes);
    for (int seed = 1; seed <= seeds; ++seed) {
        QTemporaryDir dir;
        QByteArray stream;
        QList<SentFrame> sent;
        QStringList args = arguments;
        args << QStringLiteral("--burst") << QStringLiteral("--drift") << QStringLiteral("--seed")
             << QString::number(seed) << QStringLiteral("--count") << QString::number(minutes * 60 * 60);
        if (!RunUnpaced(simulator, dir, args, &stream, &sent)) {
            std::printf(" simulator failed at seed %d\n", seed);
            return;
        }
        Recorder recorder(dir.path());
        recorder.deliverStream(stream, SerialLink::burstLimitFor(SerialParams()));
        const StreamVerdict verdict = CheckStream(sent, recorder.taken(), RegionalFormat::russian());
        if (!verdict.firstProblem.isEmpty())
            std::printf("\n    seed %d: %s", seed, qPrintable(verdict.firstProblem));
        totals.add(verdict, sent.size());
    }
    std::printf("\n  simulator %s\n", qPrintable(arguments.join(QLatin1Char(' '))));
    totals.print(title);
}

// A stream of one frame sent again and again, junk of 1 to maxRun bytes at a
// random place every 60 to 300 frames. Returns the lines filed that are not
// the frame, and the frames dropped.
void RunIdenticalCase(const char *title, const TelemetryFrame &frame, int maxRun, long long frames)
{
    QTemporaryDir dir;
    Recorder recorder(dir.path());
    std::mt19937_64 random(7);
    QByteArray stream;
    stream.reserve(qsizetype(frames * 9));
    // The boundary is found first on frames whose T1 changes by a sixteenth
    // now and then; from then on every frame is the same.
    for (int i = 0; i < 120; ++i) {
        TelemetryFrame varied = frame;
        varied[1] = std::uint8_t(varied[1] + (i / 7) % 2);
        varied[7] = FrameChecksum(varied);
        stream += QByteArray(reinterpret_cast<const char *>(varied.data()), 8);
    }
    long long junk = 0;
    long long nextJunk = 60 + static_cast<long long>(random() % 241);
    for (long long i = 0; i < frames; ++i) {
        QByteArray bytes(reinterpret_cast<const char *>(frame.data()), 8);
        if (i == nextJunk) {
            const int run = 1 + int(random() % unsigned(maxRun));
            QByteArray extra;
            for (int k = 0; k < run; ++k)
                extra += char(random() & 0xFF);
            bytes.insert(qsizetype(random() % 9), extra);
            ++junk;
            nextJunk = i + 60 + static_cast<long long>(random() % 241);
        }
        stream += bytes;
    }
    recorder.deliverStream(stream, SerialLink::burstLimitFor(SerialParams()));
    const Reading reading = *DecodeFrame(frame);
    const QString values = linesupport::ValuesOf(
        BuildRecordLine(reading, QDateTime(QDate(2024, 12, 14), QTime(9, 5, 7)), RegionalFormat::russian()));
    const QString varied = linesupport::ValuesOf(BuildRecordLine(
        *DecodeFrame([&] {
            TelemetryFrame other = frame;
            other[1] = std::uint8_t(other[1] + 1);
            other[7] = FrameChecksum(other);
            return other;
        }()),
        QDateTime(QDate(2024, 12, 14), QTime(9, 5, 7)), RegionalFormat::russian()));
    long long lines = 0;
    long long wrong = 0;
    for (const TakenDelivery &delivery : recorder.taken()) {
        if (delivery.filed.isEmpty() || delivery.end <= 120 * 8)
            continue;
        ++lines;
        if (linesupport::ValuesOf(delivery.filed) != values && linesupport::ValuesOf(delivery.filed) != varied)
            ++wrong;
    }
    const qint64 dropped = recorder.taken().isEmpty() ? 0 : recorder.taken().constLast().droppedSoFar;
    std::printf("\n%s: %lld frames, junk events %lld (1 to %d bytes)\n", title, frames, junk, maxRun);
    std::printf("    lines filed %lld, not the frame sent: %lld; frames dropped for lack of a boundary: %lld "
                "(%.1f per junk event)\n",
                lines, wrong, static_cast<long long>(dropped), junk > 0 ? double(dropped) / double(junk) : 0.0);
    std::fflush(stdout);
}

TelemetryFrame FrameOf(std::uint8_t outputs, int t1, int t2, int t3)
{
    TelemetryFrame frame{outputs,
                         std::uint8_t(t1 & 0xFF),
                         std::uint8_t(t1 >> 8),
                         std::uint8_t(t2 & 0xFF),
                         std::uint8_t(t2 >> 8),
                         std::uint8_t(t3 & 0xFF),
                         std::uint8_t(t3 >> 8),
                         0};
    frame[7] = FrameChecksum(frame);
    return frame;
}

// The simulator on a pseudo-terminal at the line's own pace, the real serial
// link and the data path, for `minutes`.
void RunReal(const QString &simulator, int minutes, int seed)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("incubator"));
    const QString report = dir.filePath(QStringLiteral("frames.txt"));
    QProcess sim;
    sim.setStandardErrorFile(report);
    sim.start(simulator, {QStringLiteral("--burst"), QStringLiteral("--drift"), QStringLiteral("--noise-every-s"),
                          QStringLiteral("1-5"), QStringLiteral("--noise-run"), QStringLiteral("1-3"),
                          QStringLiteral("--noise-at"), QStringLiteral("random"), QStringLiteral("--seed"),
                          QString::number(seed), QStringLiteral("--count"), QString::number(minutes * 3600),
                          QStringLiteral("--frames-hex"), QStringLiteral("--start-on-open"), QStringLiteral("--link"),
                          link});
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(link) && waited.elapsed() < 10000)
        QThread::msleep(20);
    Recorder recorder(dir.path());
    SerialLink serial;
    SerialParams params;
    params.port = link;
    serial.applyParams(params);
    QObject::connect(&serial, &SerialLink::bytesArrived, &serial,
                     [&](const QByteArray &bytes, DeliveryEnd end) { recorder.deliver(bytes, end); });
    serial.open();
    const QString loadBefore = bench::LoadAverage();
    QEventLoop loop;
    QObject::connect(&sim, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (serial.isConnected()) {
        QEventLoop lost;
        QObject::connect(&serial, &SerialLink::connectionLost, &lost, &QEventLoop::quit);
        QTimer::singleShot(10000, &lost, &QEventLoop::quit);
        lost.exec();
    }
    QFile reportFile(report);
    reportFile.open(QIODevice::ReadOnly);
    const QByteArray text = reportFile.readAll();
    const QList<SentFrame> sent = linesupport::ParseFramesHex(text);
    const StreamVerdict verdict = CheckStream(sent, recorder.taken(), RegionalFormat::russian());
    std::printf("\nreal line: the simulator on a pseudo-terminal at 4800 bit/s, %d minutes, seed %d, junk of 1-3 bytes "
                "at random places every 1-5 s\n",
                minutes, seed);
    if (!verdict.firstProblem.isEmpty())
        std::printf("    %s\n", qPrintable(verdict.firstProblem));
    std::printf("    the machine held the sender up %d ms at worst; load average %s at start, %s at end\n",
                linesupport::LongestLateness(text), qPrintable(loadBefore), qPrintable(bench::LoadAverage()));
    Totals totals;
    totals.add(verdict, sent.size());
    totals.print("through the serial link");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lines filed from a line that never rests, with junk, compared with the frames sent."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("seeds"), QStringLiteral("Seeds of each unpaced case (default 30)."), QStringLiteral("N")},
        {QStringLiteral("minutes"), QStringLiteral("Minutes of line of each seed (default 10)."), QStringLiteral("M")},
        {QStringLiteral("real-minutes"), QStringLiteral("Minutes through the real link on a pseudo-terminal "
                                                        "(default 0: skipped)."),
         QStringLiteral("M")},
        {QStringLiteral("bin-dir"), QStringLiteral("Folder of incubator-sim (default: this program's)."),
         QStringLiteral("DIR")},
        {QStringLiteral("program"), QStringLiteral("The simulator's name in that folder (default incubator-sim)."),
         QStringLiteral("NAME")},
    });
    parser.process(app);
    const int seeds = bench::NumberOption(parser, QStringLiteral("seeds"), 30, 1);
    const int minutes = bench::NumberOption(parser, QStringLiteral("minutes"), 10, 1);
    const int realMinutes = bench::NumberOption(parser, QStringLiteral("real-minutes"), 0, 0);
    const QString simulator = bench::ProgramOption(parser, QStringLiteral("incubator-sim"));

    std::printf("line that never rests, 4800 bit/s (60 frames a second), one frame taken per piece of %d bytes\n",
                SerialLink::burstLimitFor(SerialParams()));
    RunUnpacedCase("junk of 1-3 bytes at random places every 1-5 s", simulator,
                   {QStringLiteral("--noise-every-s"), QStringLiteral("1-5"), QStringLiteral("--noise-run"),
                    QStringLiteral("1-3"), QStringLiteral("--noise-at"), QStringLiteral("random")},
                   seeds, minutes);
    RunUnpacedCase("junk in place of the checksum byte every 1-5 s", simulator,
                   {QStringLiteral("--noise-every-s"), QStringLiteral("1-5"), QStringLiteral("--noise-at"),
                    QStringLiteral("checksum")},
                   seeds, minutes);
    RunUnpacedCase("junk of 1-8 bytes at random places every 0.2-1 s", simulator,
                   {QStringLiteral("--noise-every-s"), QStringLiteral("0.2-1"), QStringLiteral("--noise-run"),
                    QStringLiteral("1-8"), QStringLiteral("--noise-at"), QStringLiteral("random")},
                   seeds, minutes);
    const long long identical = 60LL * 60 * minutes * seeds;
    RunIdenticalCase("identical frames, heater on (outputs 0x02), 37.5/37.4/29.5 degrees", FrameOf(0x02, 600, 598, 472),
                     3, identical);
    RunIdenticalCase("identical frames, room temperature everywhere (22.0 degrees), alarm output only (0x01)",
                     FrameOf(0x01, 352, 352, 352), 3, identical);
    RunIdenticalCase("identical frames, 0x01 and 22.0 degrees, junk of 1-8 bytes", FrameOf(0x01, 352, 352, 352), 8,
                     identical);
    if (realMinutes > 0)
        RunReal(simulator, realMinutes, 1);
    return 0;
}
