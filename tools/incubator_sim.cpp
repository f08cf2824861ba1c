// incubator-sim: stands in for the incubator controller on a serial line.
//
// It sends the controller's 8-byte telemetry frame again and again, paced the
// way the bytes would leave a real line at the chosen rate, with values that
// drift the way an incubator's do: the heater (output 2) and the humidifier
// (output 4) switch with hysteresis around 37.5 degrees and 50 to 60 percent,
// the tray turns (output 5 or 6 for about ten seconds) every few minutes and
// the emergency outputs 1, 7 and 8 come on rarely. Faults can be injected
// (bad checksums, junk bytes, silence, bursts) to exercise the monitor.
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

void RequestStop(int)
{
    g_stop = 1;
}

struct Options
{
    QString link;
    QString device;
    int baud = 4800;
    int periodMs = 1000;
    int trayEveryS = 180;
    int badChecksumEvery = 0;
    int noiseEvery = 0;
    double silenceAfterS = -1;
    double silenceForS = -1; // negative: silent for good
    bool burst = false;
    long long count = 0;
    unsigned long long seed = 0;
    bool framesHex = false;
};

// ---------------------------------------------------------------- time

using Nanos = long long;

Nanos Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<Nanos>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Sleeps until the monotonic time `when`; returns early when asked to stop.
void SleepUntil(Nanos when)
{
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
    explicit Incubator(std::mt19937_64 &random, int trayEveryS)
        : m_random(random), m_trayEveryS(trayEveryS)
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
        // Heater: on below 37.3, off above 37.7; the air warms faster than it cools.
        if (m_t1 < 37.3)
            m_heater = true;
        else if (m_t1 > 37.7)
            m_heater = false;
        const double cooling = m_emergencyUntil > m_time ? 0.08 : 0.0;
        m_t1 += ((m_heater ? 0.035 : -0.02) - cooling) * dt + noise(0.008);

        // T2 follows T1 with a lag and a slowly wandering offset.
        m_offset = std::clamp(m_offset + noise(0.01), -0.35, 0.35);
        m_t2 += (m_t1 + m_offset - m_t2) * std::min(1.0, dt / 30.0) + noise(0.006);

        // Humidifier: on at 52 percent and below, off from 57 on; the wet bulb
        // follows. The table's half-degree steps keep it within 50 to 60.
        const int hm = LookupHumidity(toRaw(m_t1), toRaw(m_t3));
        if (hm < 53)
            m_humidifier = true;
        else if (hm > 56)
            m_humidifier = false;
        m_t3 += (m_humidifier ? 0.02 : -0.012) * dt + noise(0.006);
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

// Writes bytes at the pace of the line. Bytes that nobody takes (no reader on
// the pseudo-terminal, a full queue, a device that went away) are lost, as
// they would be on a real line; the sender carries on.
class PacedWriter
{
public:
    PacedWriter(int fd, bool pseudoTerminal, int baud)
        : m_fd(fd), m_pseudoTerminal(pseudoTerminal)
    {
        // One start bit, eight data bits, one stop bit.
        m_bytePeriod = 10LL * 1000000000LL / std::max(baud, 1);
        // Small timed chunks where single bytes would come faster than the
        // scheduler can sensibly sleep.
        m_chunk = static_cast<int>(std::max<Nanos>(1, 2000000LL / m_bytePeriod));
        m_lineFreeAt = Now();
    }

    Nanos lineFreeAt() const { return m_lineFreeAt; }

    // Sends bytes starting no earlier than `earliest`.
    void send(const std::vector<std::uint8_t> &bytes, Nanos earliest)
    {
        Nanos at = std::max(earliest, m_lineFreeAt);
        // A sender that fell behind (the machine was busy) does not try to
        // catch up with a burst.
        at = std::max(at, Now() - m_bytePeriod);
        std::size_t done = 0;
        while (done < bytes.size() && !g_stop) {
            SleepUntil(at);
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(m_chunk), bytes.size() - done);
            put(bytes.data() + done, n);
            done += n;
            at += static_cast<Nanos>(n) * m_bytePeriod;
        }
        m_lineFreeAt = at;
    }

private:
    void put(const std::uint8_t *data, std::size_t n)
    {
        if (m_pseudoTerminal && !readerPresent())
            return;
        const ssize_t written = ::write(m_fd, data, n);
        if (written >= 0 || errno == EAGAIN || errno == EINTR || errno == EIO)
            return;
        if (!m_warned) {
            std::fprintf(stderr, "incubator-sim: write failed: %s (carrying on)\n", std::strerror(errno));
            m_warned = true;
        }
    }

    // The master end reports a hang-up while no one has the slave end open;
    // what would be written then would greet the next reader as stale data.
    bool readerPresent() const
    {
        pollfd p{m_fd, POLLOUT, 0};
        if (::poll(&p, 1, 0) < 0)
            return true;
        return (p.revents & POLLHUP) == 0;
    }

    int m_fd = -1;
    bool m_pseudoTerminal = false;
    Nanos m_bytePeriod = 0;
    int m_chunk = 1;
    Nanos m_lineFreeAt = 0;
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

int Run(int fd, bool pseudoTerminal, const Options &options)
{
    std::mt19937_64 random(options.seed);
    Incubator incubator(random, options.trayEveryS);
    PacedWriter writer(fd, pseudoTerminal, options.baud);

    const Nanos start = Now();
    const Nanos period = static_cast<Nanos>(std::max(options.periodMs, 1)) * 1000000LL;
    Nanos nextFrame = start;
    Nanos lastStep = start;
    long long sent = 0;

    while (!g_stop && (options.count <= 0 || sent < options.count)) {
        if (!options.burst)
            SleepUntil(nextFrame);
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
        if (options.noiseEvery > 0 && sent % options.noiseEvery == 0)
            bytes.insert(bytes.begin(), static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(random)));
        if (options.framesHex) {
            std::fprintf(stderr, "%lld %s\n", sent, Hex(bytes).c_str());
            std::fflush(stderr);
        }
        writer.send(bytes, options.burst ? writer.lineFreeAt() : now);
    }

    // Let the last frame be read before the line goes away.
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

    const int rc = Run(master, true, options);
    link.reset();
    ::close(master);
    return rc;
}

int RunDevice(const Options &options)
{
    const QByteArray path = QFile::encodeName(options.device);
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "incubator-sim: cannot open %s: %s\n", path.constData(), std::strerror(errno));
        return 1;
    }
    if (!MakeRaw(fd, options.baud, true))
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
        {QStringLiteral("tray-every-s"), QStringLiteral("Turn the tray (output 5 or 6, alternately, ~10 s) "
                                                        "every S seconds; 0 never (default 180)."), QStringLiteral("S")},
        {QStringLiteral("bad-checksum-every"), QStringLiteral("Corrupt the checksum of every Nth frame."), QStringLiteral("N")},
        {QStringLiteral("noise-every"), QStringLiteral("Send one random junk byte before every Nth frame."), QStringLiteral("N")},
        {QStringLiteral("silence-after-s"), QStringLiteral("Fall silent after S seconds ..."), QStringLiteral("S")},
        {QStringLiteral("silence-for-s"), QStringLiteral("... for D seconds, then carry on (default: for good)."), QStringLiteral("D")},
        {QStringLiteral("count"), QStringLiteral("Stop after N frames (default: never)."), QStringLiteral("N")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the random values (default: from the clock)."), QStringLiteral("N")},
        {QStringLiteral("frames-hex"), QStringLiteral("Print every frame sent on standard error: its number "
                                                      "(from 1) and its bytes in hex, junk byte included.")},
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
