// incubator-sim: stands in for the incubator controller on a serial line.
//
// It sends the controller's 8-byte telemetry frame again and again, paced the
// way the bytes would leave a real line at the chosen rate, with values that
// drift the way an incubator's do: the heater (output 2) and the humidifier
// (output 4) switch with hysteresis around 37.5 degrees and 50 to 60 percent,
// the tray turns (output 5 or 6 for about ten seconds) every few minutes and
// the emergency outputs 1, 7 and 8 come on rarely. Faults can be injected
// (bad checksums, junk bytes before, inside, after or between frames or in
// place of the checksum, silence, frames back to back) and the bytes can reach
// the reader in the packets of a USB-serial adapter, to exercise the monitor on
// the lines it meets. With --drift the temperatures wander over the range an
// incubator's take in a day (35 to 39 degrees dry, 28 to 31 wet) within
// minutes; with --unpaced the line's time is only counted, not waited for, so
// that hours of a line go to a file in seconds.
//
// Without --device it creates a pseudo-terminal pair and prints the path of
// its slave end, which the monitor opens as its port.

#include "core/app_error.h"
#include "core/humidity.h"
#include "core/ini_file.h"
#include "core/telemetry.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;
// --unpaced: the line's time, moved on by the waits instead of waited for.
bool g_unpaced = false;
long long g_lineTime = 0;

void RequestStop(int)
{
    g_stop = 1;
}

enum class NoisePlace { Before, Inside, After, Pause, Random, Checksum };

struct Options
{
    QString link;
    QString device;
    int baud = 4800;
    int periodMs = 1000;
    int trayEveryS = 180;
    int badChecksumEvery = 0;
    int noiseEvery = 0;
    double noiseChance = 0;
    double noiseEveryMinS = 0; // junk every so many seconds, drawn between these
    double noiseEveryMaxS = 0;
    NoisePlace noiseAt = NoisePlace::Before;
    int noiseRunMin = 1;
    int noiseRunMax = 1;
    bool noiseCaught = false;
    int adapterLatencyMs = 0;
    int adapterPacket = 62;
    bool startOnOpen = false;
    double silenceAfterS = -1;
    double silenceForS = -1; // negative: silent for good
    bool burst = false;
    bool drift = false;
    bool unpaced = false;
    long long count = 0;
    unsigned long long seed = 0;
    bool framesHex = false;
};

// ---------------------------------------------------------------- time

using Nanos = long long;

Nanos Now()
{
    if (g_unpaced)
        return g_lineTime;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Nanos>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Sleeps until the monotonic time `when`; returns early when asked to stop.
void SleepUntil(Nanos when)
{
    if (g_unpaced) {
        g_lineTime = std::max(g_lineTime, when);
        return;
    }
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(when / 1000000000LL);
    ts.tv_nsec = static_cast<long>(when % 1000000000LL);
    while (!g_stop) {
        const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        if (rc == 0)
            return;
        if (rc != EINTR)
            return;
    }
}

// ---------------------------------------------------------------- controller

// The incubator as its controller sees it. Temperatures in degrees Celsius.
class Incubator
{
public:
    explicit Incubator(std::mt19937_64 &random, int trayEveryS, bool drift)
        : m_random(random), m_trayEveryS(trayEveryS), m_drift(drift)
    {
        m_t1 = 37.35 + uniform(0.0, 0.3);
        m_t2 = m_t1 + uniform(-0.2, 0.2);
        m_t3 = 29.4 + uniform(0.0, 0.6);
        m_nextTray = m_trayEveryS;
    }

    // Advances by dt seconds and returns the frame the controller sends now.
    TelemetryFrame step(double dt)
    {
        m_time += dt;
        stepClimate(dt);
        stepTray();
        stepEmergency(dt);

        std::uint8_t outputs = 0;
        if (m_emergencyUntil > m_time)
            outputs |= 0x01; // sound alarm
        if (m_heater)
            outputs |= 0x02;
        if (std::fabs(m_t1 - m_t2) >= 0.5)
            outputs |= 0x04; // T1-T2 difference
        if (m_humidifier)
            outputs |= 0x08;
        if (m_trayUntil > m_time)
            outputs |= m_trayReverse ? 0x20 : 0x10;
        if (m_emergencyUntil > m_time)
            outputs |= 0x40; // emergency cooling
        if (m_emergencyUntil > m_time && m_emergencyRelay)
            outputs |= 0x80;

        TelemetryFrame frame{};
        frame[0] = outputs;
        putRaw(frame, 1, m_t1);
        putRaw(frame, 3, m_t2);
        putRaw(frame, 5, m_t3);
        frame[7] = FrameChecksum(frame);
        return frame;
    }

private:
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }
    double noise(double sigma) { return std::normal_distribution<double>(0.0, sigma)(m_random); }

    static int toRaw(double degrees) { return std::clamp(static_cast<int>(std::lround(degrees * 16.0)), 0, 65535); }

    static void putRaw(TelemetryFrame &frame, int offset, double degrees)
    {
        const int raw = toRaw(degrees);
        frame[offset] = static_cast<std::uint8_t>(raw & 0xFF);
        frame[offset + 1] = static_cast<std::uint8_t>(raw >> 8);
    }

    void stepClimate(double dt)
    {
        // Heater: on below 37.3, off above 37.7; the air warms faster than it
        // cools. Drifting, the set point wanders from 35.3 to 38.7 and back
        // in eight minutes.
        constexpr double pi = 3.14159265358979;
        const double setPoint = m_drift ? 37.0 + 1.7 * std::sin(2 * pi * m_time / 480.0) : 37.5;
        if (m_t1 < setPoint - 0.2)
            m_heater = true;
        else if (m_t1 > setPoint + 0.2)
            m_heater = false;
        const double cooling = m_emergencyUntil > m_time ? 0.08 : 0.0;
        m_t1 += ((m_heater ? 0.035 : m_drift ? -0.03 : -0.02) - cooling) * dt + noise(0.008);

        // T2 follows T1 with a lag and a slowly wandering offset.
        m_offset = std::clamp(m_offset + noise(0.01), -0.35, 0.35);
        m_t2 += (m_t1 + m_offset - m_t2) * std::min(1.0, dt / 30.0) + noise(0.006);

        // Humidifier: on at 52 percent and below, off from 57 on; the wet bulb
        // follows. The table's half-degree steps keep it within 50 to 60.
        // Drifting, the wet bulb is held near a target that wanders from 28.2
        // to 30.8 degrees in five and a half minutes instead.
        const int hm = LookupHumidity(toRaw(m_t1), toRaw(m_t3));
        const double wetTarget = 29.5 + 1.3 * std::sin(2 * pi * m_time / 330.0 + 1.0);
        if (m_drift ? m_t3 < wetTarget - 0.15 : hm < 53)
            m_humidifier = true;
        else if (m_drift ? m_t3 > wetTarget + 0.15 : hm > 56)
            m_humidifier = false;
        m_t3 += (m_humidifier ? (m_drift ? 0.035 : 0.02) : (m_drift ? -0.03 : -0.012)) * dt + noise(0.006);
        m_t3 = std::clamp(m_t3, 27.0, 32.0);
    }

    void stepTray()
    {
        if (m_trayEveryS <= 0 || m_time < m_nextTray)
            return;
        m_trayUntil = m_time + 10.0;
        m_trayReverse = !m_trayReverse;
        m_nextTray += m_trayEveryS;
    }

    void stepEmergency(double dt)
    {
        if (m_emergencyUntil > m_time)
            return;
        // About once in fifteen minutes.
        if (uniform(0.0, 1.0) < dt / 900.0) {
            m_emergencyUntil = m_time + uniform(4.0, 12.0);
            m_emergencyRelay = uniform(0.0, 1.0) < 0.35;
        }
    }

    std::mt19937_64 &m_random;
    int m_trayEveryS = 180;
    bool m_drift = false;
    double m_time = 0;
    double m_t1 = 37.5;
    double m_t2 = 37.5;
    double m_t3 = 29.5;
    double m_offset = 0;
    bool m_heater = false;
    bool m_humidifier = false;
    double m_nextTray = 0;
    double m_trayUntil = -1;
    bool m_trayReverse = true;
    double m_emergencyUntil = -1;
    bool m_emergencyRelay = false;
};

// ---------------------------------------------------------------- line

speed_t SpeedFor(int baud)
{
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

bool MakeRaw(int fd, int baud, bool warn)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    const speed_t speed = SpeedFor(baud);
    if (speed != B0) {
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
    } else if (warn) {
        std::fprintf(stderr, "incubator-sim: %d bit/s has no termios constant; the line keeps its rate\n", baud);
    }
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// The master end reports a hang-up while no one has the slave end open; what
// would be written then would greet the next reader as stale data.
bool ReaderPresent(int masterFd)
{
    pollfd p{masterFd, POLLOUT, 0};
    if (::poll(&p, 1, 0) < 0)
        return true;
    return (p.revents & POLLHUP) == 0;
}

// Puts bytes on the line at its pace, one character time each, and hands them
// to the reading end as the hardware would: directly as they come off the line
// (a built-in UART), or in packets like a USB-serial adapter, which sends what
// it holds when its latency timer runs out (the timer restarts with every
// packet, data or not) or at once when its buffer is full.
//
// Bytes that nobody takes (no reader on the pseudo-terminal, a full queue, a
// device that went away) are lost, as they would be on a real line; the sender
// carries on.
class LineWriter
{
public:
    struct Adapter
    {
        int latencyMs = 0; // 0: no adapter
        int packetBytes = 62;
    };

    explicit LineWriter(int fd, bool pseudoTerminal, int baud, Adapter adapter, bool reportLate)
        : m_fd(fd), m_pseudoTerminal(pseudoTerminal), m_adapter(adapter), m_reportLate(reportLate)
    {
        m_bytePeriod = 10LL * 1000000000LL / std::max(baud, 1); // start, eight data and stop bits
        // Without an adapter, small timed chunks where single bytes would come
        // faster than the scheduler can sensibly sleep.
        m_chunk = static_cast<int>(std::max<Nanos>(1, 2000000LL / m_bytePeriod));
        m_latency = static_cast<Nanos>(adapter.latencyMs) * 1000000LL;
        m_lineFreeAt = Now();
        m_lastPacket = m_lineFreeAt;
    }

    Nanos lineFreeAt() const { return m_lineFreeAt; }
    Nanos bytePeriod() const { return m_bytePeriod; }

    // Sends bytes back to back, the first starting no earlier than `earliest`.
    void send(const std::vector<std::uint8_t> &bytes, Nanos earliest)
    {
        Nanos at = std::max(earliest, m_lineFreeAt);
        // A sender that fell behind (the machine was busy) does not try to
        // catch up with a burst.
        at = std::max(at, Now() - m_bytePeriod);
        if (m_latency > 0) {
            for (const std::uint8_t byte : bytes) {
                if (g_stop)
                    break;
                at += m_bytePeriod; // the byte is off the line and in the adapter
                runAdapterTimer(at);
                m_held.push_back(byte);
                if (static_cast<int>(m_held.size()) >= m_adapter.packetBytes) {
                    handOver(m_held.data(), m_held.size(), at);
                    m_held.clear();
                    m_lastPacket = at;
                }
            }
        } else {
            std::size_t done = 0;
            while (done < bytes.size() && !g_stop) {
                const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(m_chunk), bytes.size() - done);
                at += static_cast<Nanos>(n) * m_bytePeriod;
                handOver(bytes.data() + done, n, at);
                done += n;
            }
        }
        m_lineFreeAt = at;
    }

    // Lets the line rest until `until`; an adapter still hands over what it holds.
    void idleUntil(Nanos until)
    {
        runAdapterTimer(until);
        SleepUntil(until);
    }

    // Until the adapter holds nothing more.
    void drain()
    {
        if (!m_held.empty())
            idleUntil(m_lastPacket + m_latency);
        flush();
    }

    void flush()
    {
        std::size_t done = 0;
        while (done < m_unwritten.size()) {
            const ssize_t n = ::write(m_fd, m_unwritten.data() + done, m_unwritten.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        m_unwritten.clear();
    }

private:
    void runAdapterTimer(Nanos until)
    {
        if (m_latency <= 0)
            return;
        if (m_held.empty()) {
            if (until >= m_lastPacket + m_latency)
                m_lastPacket += (until - m_lastPacket) / m_latency * m_latency;
            return;
        }
        while (!g_stop && m_lastPacket + m_latency <= until) {
            m_lastPacket += m_latency;
            if (!m_held.empty()) {
                handOver(m_held.data(), m_held.size(), m_lastPacket);
                m_held.clear();
            }
        }
    }

    // Hands bytes to the reader at `due`, telling when the machine made it late.
    void handOver(const std::uint8_t *data, std::size_t n, Nanos due)
    {
        SleepUntil(due);
        const Nanos late = Now() - due;
        put(data, n);
        if (m_reportLate && late >= 5000000LL) {
            std::fprintf(stderr, "# late %lld ms\n", late / 1000000LL);
            std::fflush(stderr);
        }
    }

    void put(const std::uint8_t *data, std::size_t n)
    {
        if (g_unpaced) {
            // Hours of a line in seconds: written in large blocks.
            m_unwritten.insert(m_unwritten.end(), data, data + n);
            if (m_unwritten.size() >= 65536)
                flush();
            return;
        }
        if (m_pseudoTerminal && !ReaderPresent(m_fd))
            return;
        const ssize_t written = ::write(m_fd, data, n);
        if (written >= 0 || errno == EAGAIN || errno == EINTR || errno == EIO)
            return;
        if (!m_warned) {
            std::fprintf(stderr, "incubator-sim: write failed: %s (carrying on)\n", std::strerror(errno));
            m_warned = true;
        }
    }

    int m_fd = -1;
    bool m_pseudoTerminal = false;
    Adapter m_adapter;
    bool m_reportLate = false;
    Nanos m_bytePeriod = 0;
    int m_chunk = 1;
    Nanos m_latency = 0;
    Nanos m_lineFreeAt = 0;
    Nanos m_lastPacket = 0;
    std::vector<std::uint8_t> m_held; // in the adapter, not yet handed over
    std::vector<std::uint8_t> m_unwritten; // --unpaced: not yet written
    bool m_warned = false;
};

// ---------------------------------------------------------------- link

// A symbolic link to the slave end, re-pointed atomically when it exists
// (a previous simulator that was killed), and removed again at exit if it
// still points to this simulator's terminal.
class SlaveLink
{
public:
    SlaveLink(std::string linkPath, std::string target)
        : m_path(std::move(linkPath)), m_target(std::move(target)) {}

    bool create()
    {
        struct stat st{};
        if (::lstat(m_path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "incubator-sim: %s exists and is not a symbolic link\n", m_path.c_str());
            return false;
        }
        const std::string temporary = m_path + ".sim-" + std::to_string(::getpid());
        ::unlink(temporary.c_str());
        if (::symlink(m_target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), m_path.c_str()) != 0) {
            std::fprintf(stderr, "incubator-sim: cannot create link %s: %s\n", m_path.c_str(), std::strerror(errno));
            ::unlink(temporary.c_str());
            return false;
        }
        m_created = true;
        return true;
    }

    ~SlaveLink()
    {
        if (!m_created)
            return;
        char buffer[4096];
        const ssize_t n = ::readlink(m_path.c_str(), buffer, sizeof buffer - 1);
        if (n > 0 && std::string(buffer, static_cast<std::size_t>(n)) == m_target)
            ::unlink(m_path.c_str());
    }

    SlaveLink(const SlaveLink &) = delete;
    SlaveLink &operator=(const SlaveLink &) = delete;

private:
    std::string m_path;
    std::string m_target;
    bool m_created = false;
};

// ---------------------------------------------------------------- main loop

std::string Hex(const std::vector<std::uint8_t> &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

// ---------------------------------------------------------------- noise

// What goes on the line for one frame: junk alone in the pause before it, then
// the frame with the junk that touches it, and which byte is which: 'p' junk in
// the pause, 'n' junk next to or inside the frame, 'F' a byte of the frame.
struct LineUnit
{
    std::vector<std::uint8_t> pause;
    std::vector<std::uint8_t> bytes;
    std::string mask;
};

class NoiseMaker
{
public:
    struct Plan
    {
        bool due = false;
        NoisePlace place = NoisePlace::Before;
        int run = 0;
    };

    // Its own random numbers, so that the same seed gives the same frames with
    // and without noise.
    explicit NoiseMaker(const Options &options, unsigned long long seed)
        : m_options(options), m_random(seed ^ 0x6E6F697365ULL) {}

    // Whether and where frame `number` gets junk; a pause exists only between
    // frames that are not sent back to back.
    Plan plan(long long number, bool pauseExists, double elapsedS)
    {
        Plan plan;
        plan.due = (m_options.noiseEvery > 0 && number % m_options.noiseEvery == 0)
            || (m_options.noiseChance > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < m_options.noiseChance);
        if (m_options.noiseEveryMaxS > 0) {
            if (m_nextNoiseS < 0)
                m_nextNoiseS = drawSeconds();
            if (elapsedS >= m_nextNoiseS) {
                plan.due = true;
                m_nextNoiseS = elapsedS + drawSeconds();
            }
        }
        if (!plan.due)
            return plan;
        plan.place = m_options.noiseAt;
        if (plan.place == NoisePlace::Random)
            plan.place = static_cast<NoisePlace>(draw(0, pauseExists ? 3 : 2));
        if (plan.place == NoisePlace::Pause && !pauseExists)
            plan.place = NoisePlace::Before;
        plan.run = draw(m_options.noiseRunMin, m_options.noiseRunMax);
        return plan;
    }

    LineUnit apply(const Plan &plan, const std::vector<std::uint8_t> &frame)
    {
        LineUnit unit;
        unit.bytes = frame;
        unit.mask.assign(frame.size(), 'F');
        if (!plan.due)
            return unit;
        std::vector<std::uint8_t> junk(static_cast<std::size_t>(plan.run));
        for (std::uint8_t &b : junk)
            b = static_cast<std::uint8_t>(draw(0, 255));
        const std::string junkMask(junk.size(), 'n');
        switch (plan.place) {
        case NoisePlace::Pause:
            unit.pause = junk;
            unit.mask.insert(0, std::string(junk.size(), 'p'));
            break;
        case NoisePlace::Inside: {
            const int at = draw(1, static_cast<int>(frame.size()) - 1);
            unit.bytes.insert(unit.bytes.begin() + at, junk.begin(), junk.end());
            unit.mask.insert(static_cast<std::size_t>(at), junkMask);
            break;
        }
        case NoisePlace::After:
            unit.bytes.insert(unit.bytes.end(), junk.begin(), junk.end());
            unit.mask += junkMask;
            break;
        case NoisePlace::Checksum:
            // A hit on the line that changes the checksum byte and nothing else.
            unit.bytes[7] = static_cast<std::uint8_t>(unit.bytes[7] ^ draw(1, 255));
            unit.mask[7] = 'c';
            break;
        case NoisePlace::Before:
        case NoisePlace::Random:
            unit.bytes.insert(unit.bytes.begin(), junk.begin(), junk.end());
            unit.mask.insert(0, junkMask);
            break;
        }
        if (m_options.noiseCaught)
            keepCaught(unit, frame);
        return unit;
    }

private:
    int draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    double drawSeconds()
    {
        return std::uniform_real_distribution<double>(m_options.noiseEveryMinS, m_options.noiseEveryMaxS)(m_random);
    }

    // A monitor takes the first 8 bytes of a burst as the frame. Junk changes
    // those 8 bytes either in the frame's own burst or, alone in the pause, in
    // its own burst followed by the frame's; one window in 256 of them would
    // pass the checksum by chance. Junk that would is drawn again.
    void keepCaught(LineUnit &unit, const std::vector<std::uint8_t> &frame)
    {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            std::vector<std::uint8_t> all = unit.pause;
            all.insert(all.end(), unit.bytes.begin(), unit.bytes.end());
            const std::size_t pauseSize = unit.pause.size();
            // Offsets of the two windows in `all`.
            std::vector<std::size_t> windows{pauseSize};
            if (pauseSize > 0)
                windows.push_back(0);
            bool redrawn = false;
            for (const std::size_t from : windows) {
                if (all.size() < from + 8)
                    continue;
                const std::vector<std::uint8_t> window(all.begin() + static_cast<std::ptrdiff_t>(from),
                                                       all.begin() + static_cast<std::ptrdiff_t>(from + 8));
                std::uint8_t x = 0;
                for (const std::uint8_t b : window)
                    x ^= b;
                if (x != 0 || window == frame)
                    continue;
                for (std::size_t i = from + 8; i-- > from;) {
                    if (unit.mask[i] == 'F')
                        continue;
                    std::uint8_t &b = i < pauseSize ? unit.pause[i] : unit.bytes[i - pauseSize];
                    b = static_cast<std::uint8_t>(b ^ draw(1, 255));
                    redrawn = true;
                    break;
                }
                break;
            }
            if (!redrawn)
                return;
        }
    }

    const Options &m_options;
    std::mt19937_64 m_random;
    double m_nextNoiseS = -1;
};

// ---------------------------------------------------------------- main loop

int Run(int fd, bool pseudoTerminal, const Options &options)
{
    std::mt19937_64 random(options.seed);
    Incubator incubator(random, options.trayEveryS, options.drift);
    NoiseMaker noise(options, options.seed);
    LineWriter writer(fd, pseudoTerminal, options.baud, {options.adapterLatencyMs, options.adapterPacket},
                      options.framesHex);

    const Nanos start = Now();
    const Nanos period = static_cast<Nanos>(std::max(options.periodMs, 1)) * 1000000LL;
    Nanos nextFrame = start;
    Nanos lastStep = start;
    long long sent = 0;

    while (!g_stop && (options.count <= 0 || sent < options.count)) {
        const NoiseMaker::Plan plan =
            noise.plan(sent + 1, !options.burst && sent > 0, static_cast<double>(Now() - start) / 1e9);
        const Nanos frameAt = options.burst ? writer.lineFreeAt() : nextFrame;
        if (!options.burst) {
            Nanos wakeAt = frameAt;
            if (plan.due && plan.place == NoisePlace::Pause) {
                // Junk in the middle of the pause, as far from either frame as it gets.
                const Nanos quietFrom = writer.lineFreeAt();
                wakeAt = std::max(quietFrom, (quietFrom + frameAt) / 2 - plan.run * writer.bytePeriod() / 2);
            }
            writer.idleUntil(wakeAt);
        }
        if (g_stop)
            break;
        const Nanos now = Now();
        const TelemetryFrame frame = incubator.step(static_cast<double>(now - lastStep) / 1e9);
        lastStep = now;
        nextFrame += period;
        if (nextFrame < now - period) // came back from a long stall: no catching up
            nextFrame = now;

        const double elapsed = static_cast<double>(now - start) / 1e9;
        const bool silent = options.silenceAfterS >= 0 && elapsed >= options.silenceAfterS
            && (options.silenceForS < 0 || elapsed < options.silenceAfterS + options.silenceForS);
        if (silent) {
            if (options.burst) // nothing paces the loop while silent
                SleepUntil(now + 10000000LL);
            continue;
        }

        ++sent;
        std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
        if (options.badChecksumEvery > 0 && sent % options.badChecksumEvery == 0)
            bytes[7] ^= 0x5A;
        const LineUnit unit = noise.apply(plan, bytes);
        if (options.framesHex) {
            std::vector<std::uint8_t> all = unit.pause;
            all.insert(all.end(), unit.bytes.begin(), unit.bytes.end());
            if (plan.due)
                std::fprintf(stderr, "%lld %s %s\n", sent, Hex(all).c_str(), unit.mask.c_str());
            else
                std::fprintf(stderr, "%lld %s\n", sent, Hex(all).c_str());
            std::fflush(stderr);
        }
        if (!unit.pause.empty()) {
            writer.send(unit.pause, now);
            writer.idleUntil(frameAt);
        }
        writer.send(unit.bytes, options.burst ? writer.lineFreeAt() : frameAt);
    }

    // Let the last frame be read before the line goes away.
    writer.drain();
    if (!g_stop && options.count > 0)
        SleepUntil(std::max(writer.lineFreeAt(), Now()) + std::min<Nanos>(period, 500000000LL));
    return 0;
}

int RunPseudoTerminal(const Options &options)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "incubator-sim: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    MakeRaw(slave, options.baud, false);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The slave end is the monitor's; holding it here would let frames pile up
    // for whoever opens it next.
    ::close(slave);

    std::unique_ptr<SlaveLink> link;
    if (!options.link.isEmpty()) {
        link = std::make_unique<SlaveLink>(QFile::encodeName(options.link).toStdString(), name);
        if (!link->create())
            return 1;
    }
    std::printf("%s\n", name);
    std::fflush(stdout);

    if (options.startOnOpen) {
        while (!g_stop && !ReaderPresent(master))
            SleepUntil(Now() + 10000000LL);
        // The monitor sets the port up right after opening it.
        SleepUntil(Now() + 100000000LL);
    }

    const int rc = Run(master, true, options);
    link.reset();
    ::close(master);
    return rc;
}

int RunDevice(const Options &options)
{
    const QByteArray path = QFile::encodeName(options.device);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | (options.unpaced ? O_CREAT | O_TRUNC : O_NONBLOCK), 0644);
    if (fd < 0) {
        std::fprintf(stderr, "incubator-sim: cannot open %s: %s\n", path.constData(), std::strerror(errno));
        return 1;
    }
    if (!options.unpaced && !MakeRaw(fd, options.baud, true))
        std::fprintf(stderr, "incubator-sim: %s is no terminal; writing without line settings\n", path.constData());
    const int rc = Run(fd, false, options);
    ::close(fd);
    return rc;
}

int Configure(const QString &iniPath, const QString &port)
{
    try {
        IniFile ini(iniPath);
        ini.writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), port);
        ini.writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), true);
    } catch (const AppError &error) {
        std::fprintf(stderr, "incubator-sim: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}

bool ReadInt(QCommandLineParser &parser, const QString &name, long long low, long long &value)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const long long v = parser.value(name).toLongLong(&ok);
    if (!ok || v < low) {
        std::fprintf(stderr, "incubator-sim: --%s needs a whole number of at least %lld\n", qPrintable(name), low);
        return false;
    }
    value = v;
    return true;
}

bool ReadSeconds(QCommandLineParser &parser, const QString &name, double &value)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const double v = QLocale::c().toDouble(parser.value(name), &ok);
    if (!ok || v < 0) {
        std::fprintf(stderr, "incubator-sim: --%s needs a number of seconds, 0 or more\n", qPrintable(name));
        return false;
    }
    value = v;
    return true;
}

bool ReadNoise(QCommandLineParser &parser, Options &options)
{
    if (parser.isSet(QStringLiteral("noise-chance"))) {
        bool ok = false;
        options.noiseChance = QLocale::c().toDouble(parser.value(QStringLiteral("noise-chance")), &ok);
        if (!ok || !(options.noiseChance >= 0 && options.noiseChance <= 1)) {
            std::fprintf(stderr, "incubator-sim: --noise-chance needs a number from 0 to 1\n");
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("noise-at"))) {
        const QString where = parser.value(QStringLiteral("noise-at"));
        const QStringList places{QStringLiteral("before"), QStringLiteral("inside"), QStringLiteral("after"),
                                 QStringLiteral("pause"), QStringLiteral("random"), QStringLiteral("checksum")};
        const int index = static_cast<int>(places.indexOf(where));
        if (index < 0) {
            std::fprintf(stderr, "incubator-sim: --noise-at is one of before, inside, after, pause, random, checksum\n");
            return false;
        }
        options.noiseAt = static_cast<NoisePlace>(index);
    }
    if (parser.isSet(QStringLiteral("noise-run"))) {
        const QStringList parts = parser.value(QStringLiteral("noise-run")).split(QLatin1Char('-'));
        bool okLow = false;
        bool okHigh = false;
        const int low = parts.value(0).toInt(&okLow);
        const int high = parts.size() == 2 ? parts.value(1).toInt(&okHigh) : low;
        okHigh = parts.size() == 1 || okHigh;
        if (parts.size() > 2 || !okLow || !okHigh || low < 1 || high < low || high > 1000) {
            std::fprintf(stderr, "incubator-sim: --noise-run needs N or N-M, 1 <= N <= M <= 1000\n");
            return false;
        }
        options.noiseRunMin = low;
        options.noiseRunMax = high;
    }
    if (parser.isSet(QStringLiteral("noise-every-s"))) {
        const QStringList parts = parser.value(QStringLiteral("noise-every-s")).split(QLatin1Char('-'));
        bool okLow = false;
        bool okHigh = false;
        const double low = QLocale::c().toDouble(parts.value(0), &okLow);
        const double high = parts.size() == 2 ? QLocale::c().toDouble(parts.value(1), &okHigh) : low;
        okHigh = parts.size() == 1 || okHigh;
        if (parts.size() > 2 || !okLow || !okHigh || !(low > 0) || high < low || high > 86400) {
            std::fprintf(stderr, "incubator-sim: --noise-every-s needs S or S-T seconds, 0 < S <= T\n");
            return false;
        }
        options.noiseEveryMinS = low;
        options.noiseEveryMaxS = high;
    }
    options.noiseCaught = parser.isSet(QStringLiteral("noise-caught"));
    const bool shaped = parser.isSet(QStringLiteral("noise-at")) || parser.isSet(QStringLiteral("noise-run"))
        || options.noiseCaught;
    if (shaped && options.noiseEvery <= 0 && options.noiseChance <= 0 && options.noiseEveryMaxS <= 0) {
        std::fprintf(stderr, "incubator-sim: --noise-at, --noise-run and --noise-caught need --noise-every, "
                             "--noise-every-s or --noise-chance\n");
        return false;
    }
    return true;
}

bool ReadAdapter(QCommandLineParser &parser, Options &options)
{
    long long latency = 0;
    long long packet = options.adapterPacket;
    if (!ReadInt(parser, QStringLiteral("adapter-latency-ms"), 1, latency)
        || !ReadInt(parser, QStringLiteral("adapter-packet"), 1, packet))
        return false;
    if (latency > 255 || packet > 4096) {
        std::fprintf(stderr, "incubator-sim: an adapter has a latency of 1 to 255 ms and packets of 1 to 4096 bytes\n");
        return false;
    }
    if (parser.isSet(QStringLiteral("adapter-packet")) && latency == 0) {
        std::fprintf(stderr, "incubator-sim: --adapter-packet needs --adapter-latency-ms\n");
        return false;
    }
    options.adapterLatencyMs = static_cast<int>(latency);
    options.adapterPacket = static_cast<int>(packet);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("incubator-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulates the incubator controller: sends its 8-byte telemetry frames on a serial line.\n"
        "Without --device it creates a pseudo-terminal and prints the path of its slave end\n"
        "(the port to open in the monitor) on standard output. SIGINT/SIGTERM end it cleanly."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("link"), QStringLiteral("Also create a symbolic link PATH to the pseudo-terminal "
                                                "(re-pointed if it exists; removed at exit)."), QStringLiteral("PATH")},
        {QStringLiteral("device"), QStringLiteral("Write to this serial device instead of a pseudo-terminal "
                                                  "(set raw at --baud)."), QStringLiteral("PATH")},
        {QStringLiteral("baud"), QStringLiteral("Line rate in bit/s for pacing and line settings (default 4800; "
                                                "10 bits per byte)."), QStringLiteral("N")},
        {QStringLiteral("period-ms"), QStringLiteral("Time between frame starts (default 1000)."), QStringLiteral("MS")},
        {QStringLiteral("burst"), QStringLiteral("Send frames back to back at the line's full rate, no pause.")},
        {QStringLiteral("drift"), QStringLiteral("Let the temperatures wander as over a day, within minutes: 35 to 39 "
                                                 "degrees dry, 28 to 31 wet.")},
        {QStringLiteral("unpaced"), QStringLiteral("Count the line's time instead of waiting for it: the frames of "
                                                   "hours go out in seconds, as they would have on the line. Needs "
                                                   "--device (a file is made when missing).")},
        {QStringLiteral("adapter-latency-ms"), QStringLiteral("Hand the bytes over in packets as a USB-serial adapter "
                                                              "does: what it holds when its latency timer of MS ms runs "
                                                              "out (1 to 255; 16 is FTDI's default), a full packet at "
                                                              "once. Frames then arrive split across packets."),
         QStringLiteral("MS")},
        {QStringLiteral("adapter-packet"), QStringLiteral("Bytes in a full adapter packet (default 62, an FTDI's "
                                                          "payload); needs --adapter-latency-ms."), QStringLiteral("N")},
        {QStringLiteral("start-on-open"), QStringLiteral("Start sending once the port has been opened, as a controller "
                                                         "switched on after the monitor: the first frame begins the "
                                                         "line. Pseudo-terminal only.")},
        {QStringLiteral("tray-every-s"), QStringLiteral("Turn the tray (output 5 or 6, alternately, ~10 s) "
                                                        "every S seconds; 0 never (default 180)."), QStringLiteral("S")},
        {QStringLiteral("bad-checksum-every"), QStringLiteral("Corrupt the checksum of every Nth frame."), QStringLiteral("N")},
        {QStringLiteral("noise-every"), QStringLiteral("Send junk with every Nth frame: one random byte right before "
                                                       "it, unless --noise-at or --noise-run say otherwise."),
         QStringLiteral("N")},
        {QStringLiteral("noise-chance"), QStringLiteral("Send junk with each frame with probability P (0 to 1)."),
         QStringLiteral("P")},
        {QStringLiteral("noise-every-s"), QStringLiteral("Send junk every S seconds, or every S to T seconds drawn "
                                                         "anew each time (S-T)."), QStringLiteral("S[-T]")},
        {QStringLiteral("noise-at"), QStringLiteral("Where the junk goes: before (right before the frame), inside "
                                                    "(between two of its bytes), after (right after it), pause (alone "
                                                    "in the middle of the pause before it; before when there is no "
                                                    "pause), random (one of these, drawn for each frame), checksum "
                                                    "(in place of the frame's checksum byte, which it changes; "
                                                    "the frame keeps its length). Default before."),
         QStringLiteral("WHERE")},
        {QStringLiteral("noise-run"), QStringLiteral("Junk bytes each time: N, or N-M for a number drawn from N to M "
                                                     "(default 1)."), QStringLiteral("N[-M]")},
        {QStringLiteral("noise-caught"), QStringLiteral("Redraw junk that would complete a right checksum in the 8 "
                                                        "bytes a monitor takes from the start of the frame's burst "
                                                        "(one junk byte in 256 would), so that a test sees frame "
                                                        "boundaries only. Meant for frames with pauses.")},
        {QStringLiteral("silence-after-s"), QStringLiteral("Fall silent after S seconds ..."), QStringLiteral("S")},
        {QStringLiteral("silence-for-s"), QStringLiteral("... for D seconds, then carry on (default: for good)."), QStringLiteral("D")},
        {QStringLiteral("count"), QStringLiteral("Stop after N frames (default: never)."), QStringLiteral("N")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the random values (default: from the clock)."), QStringLiteral("N")},
        {QStringLiteral("frames-hex"), QStringLiteral("Print every frame sent on standard error: its number (from 1), "
                                                      "its bytes in hex with the junk sent with it in place and, when "
                                                      "there is junk, one letter per byte: F a frame byte, n junk next "
                                                      "to or inside the frame, p junk alone in the pause before it. "
                                                      "A line \"# late N ms\" tells that the machine held the sender "
                                                      "up: the line paused where it should not have.")},
        {QStringLiteral("configure"), QStringLiteral("Write ComPort1/Port=<--port> and ComPort1/OpenStart=1 into "
                                                     "this INI file, then exit."), QStringLiteral("INI")},
        {QStringLiteral("port"), QStringLiteral("The port path for --configure."), QStringLiteral("PATH")},
    });
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "incubator-sim: unexpected argument %s (see --help)\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }

    if (parser.isSet(QStringLiteral("configure"))) {
        if (!parser.isSet(QStringLiteral("port"))) {
            std::fprintf(stderr, "incubator-sim: --configure needs --port\n");
            return 2;
        }
        return Configure(parser.value(QStringLiteral("configure")), parser.value(QStringLiteral("port")));
    }

    Options options;
    long long baud = options.baud, period = options.periodMs, tray = options.trayEveryS;
    long long bad = 0, noise = 0, count = 0;
    long long seed = static_cast<long long>(std::random_device{}() ^ static_cast<unsigned>(std::time(nullptr)));
    const bool ok = ReadInt(parser, QStringLiteral("baud"), 50, baud)
        && ReadInt(parser, QStringLiteral("period-ms"), 1, period)
        && ReadInt(parser, QStringLiteral("tray-every-s"), 0, tray)
        && ReadInt(parser, QStringLiteral("bad-checksum-every"), 1, bad)
        && ReadInt(parser, QStringLiteral("noise-every"), 1, noise)
        && ReadInt(parser, QStringLiteral("count"), 1, count)
        && ReadInt(parser, QStringLiteral("seed"), 0, seed)
        && ReadSeconds(parser, QStringLiteral("silence-after-s"), options.silenceAfterS)
        && ReadSeconds(parser, QStringLiteral("silence-for-s"), options.silenceForS);
    if (!ok)
        return 2;
    if (baud > 4000000 || period > 86400000 || tray > 86400 * 30) {
        std::fprintf(stderr, "incubator-sim: a value is out of range (see --help)\n");
        return 2;
    }
    options.baud = static_cast<int>(baud);
    options.periodMs = static_cast<int>(period);
    options.trayEveryS = static_cast<int>(tray);
    options.badChecksumEvery = static_cast<int>(std::min<long long>(bad, 1 << 30));
    options.noiseEvery = static_cast<int>(std::min<long long>(noise, 1 << 30));
    options.count = count;
    options.seed = static_cast<unsigned long long>(seed);
    options.burst = parser.isSet(QStringLiteral("burst"));
    options.drift = parser.isSet(QStringLiteral("drift"));
    options.unpaced = parser.isSet(QStringLiteral("unpaced"));
    if (options.unpaced && parser.value(QStringLiteral("device")).isEmpty()) {
        std::fprintf(stderr, "incubator-sim: --unpaced needs --device\n");
        return 2;
    }
    g_unpaced = options.unpaced;
    options.framesHex = parser.isSet(QStringLiteral("frames-hex"));
    options.link = parser.value(QStringLiteral("link"));
    options.device = parser.value(QStringLiteral("device"));
    if (!options.device.isEmpty() && !options.link.isEmpty()) {
        std::fprintf(stderr, "incubator-sim: --link makes sense only with a pseudo-terminal, not with --device\n");
        return 2;
    }
    if (options.silenceForS >= 0 && options.silenceAfterS < 0) {
        std::fprintf(stderr, "incubator-sim: --silence-for-s needs --silence-after-s\n");
        return 2;
    }
    if (!ReadNoise(parser, options) || !ReadAdapter(parser, options))
        return 2;
    options.startOnOpen = parser.isSet(QStringLiteral("start-on-open"));
    if (options.startOnOpen && !options.device.isEmpty()) {
        std::fprintf(stderr, "incubator-sim: --start-on-open needs a pseudo-terminal, not --device\n");
        return 2;
    }

    struct sigaction action{};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a sleep must end at once
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    return options.device.isEmpty() ? RunPseudoTerminal(options) : RunDevice(options);
}
