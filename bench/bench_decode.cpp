// Throughput of the receive path per frame: gathering 8-byte deliveries into
// FrameBuffer, decoding (checksum, outputs text, scaling, humidity lookup) and
// the panel texts; on a line that never rests, finding and keeping the frame
// boundary in 24-byte pieces instead (StreamFramer, every byte looked at, one
// frame taken per piece). The line itself brings at most 60 frames a second.
//
// Then the serial link on a pseudo-terminal: bytes per second through the
// link's gathering, the assembly and the decoding when the line never pauses,
// and the time from a frame's last byte reaching the terminal to its delivery.

#include "core/frame_assembler.h"
#include "core/regional.h"
#include "core/stream_framer.h"
#include "core/telemetry.h"
#include "platform/serial_link.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs body(i) over and over for about a second; returns calls per second.
template <typename Body>
double Rate(Body &&body)
{
    long long calls = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    do {
        for (int i = 0; i < 4096; ++i)
            body(calls + i);
        calls += 4096;
        elapsed = Clock::now() - start;
    } while (elapsed < std::chrono::seconds(1));
    return calls / std::chrono::duration<double>(elapsed).count();
}

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

// A pseudo-terminal: the bench writes the master end, the link opens the slave.
struct Terminal
{
    int master = -1;
    QString slave;

    Terminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return;
        slave = QString::fromLocal8Bit(::ptsname(master));
        const int fd = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd, TCSANOW, &tio);
        ::close(fd);
    }
    ~Terminal()
    {
        if (master >= 0)
            ::close(master);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;
};

SerialParams ParamsAt(const QString &port, const QString &baudRate)
{
    SerialParams params;
    params.port = port;
    params.baudRate = baudRate;
    return params;
}

struct Throughput
{
    double bytesPerSecond = 0;
    double deliveriesPerSecond = 0;
    double framesPerSecond = 0;
    double cpuShare = 0; // CPU seconds of the whole process per second
};

// The line never pauses and is as fast as the terminal goes: a writer thread
// keeps the master end full while the link, the assembly and the decoding take
// the bytes off the slave end.
Throughput LineThroughput(const std::vector<QByteArray> &deliveries, const QString &baudRate)
{
    Terminal terminal;
    SerialLink link;
    link.applyParams(ParamsAt(terminal.slave, baudRate));
    StreamFramer framer;
    long long bytes = 0;
    long long delivered = 0;
    long long frames = 0;
    QObject::connect(&link, &SerialLink::bytesArrived, &link, [&](const QByteArray &b, DeliveryEnd end) {
        bytes += b.size();
        ++delivered;
        const StreamFramer::Piece piece =
            framer.deliver(reinterpret_cast<const std::uint8_t *>(b.constData()), std::size_t(b.size()));
        if (piece.frame && DecodeFrame(*piece.frame))
            ++frames;
        if (end == DeliveryEnd::LinePaused)
            framer.endBurst();
    });
    link.open();

    QByteArray block;
    for (int i = 0; i < 512; ++i)
        block += deliveries[std::size_t(i) % deliveries.size()];
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) {
            qsizetype done = 0;
            while (done < block.size() && !stop) {
                const ssize_t n = ::write(terminal.master, block.constData() + done, std::size_t(block.size() - done));
                if (n > 0)
                    done += n;
                else if (n < 0 && errno != EINTR && errno != EAGAIN)
                    return;
            }
        }
    });

    QTimer::singleShot(std::chrono::milliseconds(300), [&] { bytes = delivered = frames = 0; }); // warm up
    QElapsedTimer clock;
    double cpuBefore = 0;
    QTimer::singleShot(std::chrono::milliseconds(300), [&] {
        clock.start();
        cpuBefore = CpuSeconds();
    });
    QTimer::singleShot(std::chrono::milliseconds(2300), [&] { QCoreApplication::exit(); });
    QCoreApplication::exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double cpu = CpuSeconds() - cpuBefore;
    const Throughput result{bytes / seconds, delivered / seconds, frames / seconds, cpu / seconds};
    stop = true;
    link.close();
    ::close(terminal.master); // the writer's blocked write ends with an error
    terminal.master = -1;
    writer.join();
    return result;
}

// From the moment a frame's 8 bytes are in the terminal to its delivery: the
// link waits for the quiet gap, the rest is this thread waking up.
std::vector<double> DeliveryLatencies(const QByteArray &frame, int samples)
{
    Terminal terminal;
    SerialLink link;
    link.applyParams(ParamsAt(terminal.slave, QStringLiteral("4800")));
    QElapsedTimer sinceWrite;
    std::vector<double> latencies;
    QObject::connect(&link, &SerialLink::bytesArrived, &link,
                     [&](const QByteArray &) { latencies.push_back(sinceWrite.nsecsElapsed() / 1e6); });
    link.open();
    QTimer pacer;
    pacer.setInterval(std::chrono::milliseconds(120)); // a controller sending every 120 ms
    QObject::connect(&pacer, &QTimer::timeout, [&] {
        if (int(latencies.size()) >= samples) {
            QCoreApplication::exit();
            return;
        }
        sinceWrite.start();
        if (::write(terminal.master, frame.constData(), std::size_t(frame.size())) != frame.size())
            QCoreApplication::exit();
    });
    pacer.start();
    QCoreApplication::exec();
    link.close();
    return latencies;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Frames like the controller's: near 37.5 degrees, humidity inside the table.
    std::mt19937 random(1);
    constexpr int Distinct = 1024;
    std::vector<TelemetryFrame> frames(Distinct);
    std::vector<QByteArray> deliveries(Distinct);
    for (int i = 0; i < Distinct; ++i) {
        TelemetryFrame &f = frames[i];
        const int t1 = 590 + int(random() % 20), t2 = 590 + int(random() % 20), t3 = 464 + int(random() % 24);
        f = {std::uint8_t(random() & 0xFF), std::uint8_t(t1 & 0xFF), std::uint8_t(t1 >> 8), std::uint8_t(t2 & 0xFF),
             std::uint8_t(t2 >> 8), std::uint8_t(t3 & 0xFF), std::uint8_t(t3 >> 8), 0};
        f[7] = FrameChecksum(f);
        deliveries[i] = QByteArray(reinterpret_cast<const char *>(f.data()), 8);
    }
    const RegionalFormat format = RegionalFormat::russian();
    volatile long long sink = 0;

    FrameAssembler assembler;
    const double assembly = Rate([&](long long i) { sink = sink + assembler.deliver(deliveries[i % Distinct]); });

    const double decode = Rate([&](long long i) {
        const auto reading = DecodeFrame(frames[i % Distinct]);
        sink = sink + reading->t1 + reading->hm;
    });

    const double both = Rate([&](long long i) {
        if (assembler.deliver(deliveries[i % Distinct])) {
            const auto reading = DecodeFrame(assembler.buffer());
            sink = sink + reading->t1 + reading->hm;
        }
    });

    // Including the copy that reading the port into a fresh array costs.
    const double withCopy = Rate([&](long long i) {
        const TelemetryFrame &f = frames[i % Distinct];
        const QByteArray bytes(reinterpret_cast<const char *>(f.data()), 8);
        if (assembler.deliver(bytes)) {
            const auto reading = DecodeFrame(assembler.buffer());
            sink = sink + reading->t1 + reading->hm;
        }
    });

    // A line that never rests, in the link's pieces of 24 bytes (3 frames):
    // frames per second through the boundary search and keeping, and with
    // the one frame a piece decoded.
    // Its frames change as an incubator's do, a sixteenth at a time.
    QByteArray line;
    for (int i = 0; i < Distinct * 3; ++i) {
        const int t1 = 590 + std::abs((i / 9) % 40 - 20), t2 = 592 + (i / 13) % 3, t3 = 470 + (i / 11) % 4;
        TelemetryFrame f = {std::uint8_t(i / 200 % 2 ? 0x0A : 0x02), std::uint8_t(t1 & 0xFF), std::uint8_t(t1 >> 8),
                            std::uint8_t(t2 & 0xFF), std::uint8_t(t2 >> 8), std::uint8_t(t3 & 0xFF),
                            std::uint8_t(t3 >> 8), 0};
        f[7] = FrameChecksum(f);
        line += QByteArray(reinterpret_cast<const char *>(f.data()), 8);
    }
    std::vector<QByteArray> pieces;
    for (int at = 0; at + 24 <= line.size(); at += 24)
        pieces.push_back(line.mid(at, 24));
    StreamFramer framer;
    const double streamPieces = Rate([&](long long i) {
        const QByteArray &piece = pieces[std::size_t(i) % pieces.size()];
        sink = sink + framer.deliver(reinterpret_cast<const std::uint8_t *>(piece.constData()), 24).frame.has_value();
    });
    const double streamDecoded = Rate([&](long long i) {
        const QByteArray &piece = pieces[std::size_t(i) % pieces.size()];
        const StreamFramer::Piece taken = framer.deliver(reinterpret_cast<const std::uint8_t *>(piece.constData()), 24);
        if (taken.frame) {
            const auto reading = DecodeFrame(*taken.frame);
            sink = sink + reading->t1 + reading->hm;
        }
    });
    const bool kept = framer.boundaryKept();

    std::vector<Reading> readings;
    for (const TelemetryFrame &f : frames)
        readings.push_back(*DecodeFrame(f));
    const double panels = Rate([&](long long i) {
        const PanelTexts texts = MakePanelTexts(readings[i % Distinct], format);
        sink = sink + texts.panel3.size();
    });

    const double all = Rate([&](long long i) {
        if (assembler.deliver(deliveries[i % Distinct])) {
            const auto reading = DecodeFrame(assembler.buffer());
            const PanelTexts texts = MakePanelTexts(*reading, format);
            sink = sink + texts.panel1.size();
        }
    });

    std::printf("receive path, frames per second on one core (8-byte deliveries)\n");
    std::printf("  FrameAssembler::deliver                 %14.0f\n", assembly);
    std::printf("  DecodeFrame                             %14.0f\n", decode);
    std::printf("  deliver + DecodeFrame                   %14.0f\n", both);
    std::printf("  new QByteArray + deliver + DecodeFrame  %14.0f\n", withCopy);
    std::printf("  MakePanelTexts                          %14.0f\n", panels);
    std::printf("  deliver + DecodeFrame + MakePanelTexts  %14.0f\n", all);
    std::printf("\nline that never rests, 24-byte pieces, frames per second on one core (boundary %s)\n",
                kept ? "kept" : "NOT kept");
    std::printf("  StreamFramer::deliver                   %14.0f\n", streamPieces * 3);
    std::printf("  StreamFramer::deliver + DecodeFrame     %14.0f  (one frame of three decoded)\n", streamDecoded * 3);

    std::printf("\nserial link on a pseudo-terminal, line that never pauses, as fast as it goes (StreamFramer)\n");
    std::printf("  line settings   bytes/s   deliveries/s   frames decoded/s   CPU (share of one core)\n");
    for (const QString &rate : {QStringLiteral("4800"), QStringLiteral("115200")}) {
        const Throughput t = LineThroughput(deliveries, rate);
        std::printf("  %6s 8N1  %10.0f  %13.0f  %17.0f  %8.2f\n", qPrintable(rate), t.bytesPerSecond,
                    t.deliveriesPerSecond, t.framesPerSecond, t.cpuShare);
    }

    const std::vector<double> latencies = DeliveryLatencies(deliveries[0], 50);
    SerialParams defaults;
    std::printf("\nfrom a frame's last byte in the terminal to its delivery, 4800 8N1 (quiet gap %.1f ms), "
                "%zu frames\n",
                double(SerialLink::quietGapFor(defaults).count()) / 1000.0, latencies.size());
    std::printf("  median %.1f ms, 90th percentile %.1f ms, largest %.1f ms\n", Percentile(latencies, 0.5),
                Percentile(latencies, 0.9), Percentile(latencies, 1.0));
    return sink == 42 ? 1 : 0;
}
