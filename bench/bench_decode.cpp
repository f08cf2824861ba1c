// Throughput of the receive path per frame: gathering 8-byte deliveries into
// FrameBuffer, decoding (checksum, outputs text, scaling, humidity lookup) and
// the panel texts. The line itself brings at most 60 frames a second.

#include "core/frame_assembler.h"
#include "core/regional.h"
#include "core/telemetry.h"

#include <QByteArray>
#include <chrono>
#include <cstdio>
#include <random>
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

} // namespace

int main()
{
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
    return sink == 42 ? 1 : 0;
}
