#pragma once

// A desktop of its own for the benchmarks that run the real program as a user
// does: an X server (Xvfb, on a display number it picks itself), a window
// manager (openbox), a notification area (trayer), a session bus and a sound
// server (PulseAudio), with the program on the xcb platform. Also the controller's line on a pseudo-terminal
// and the program's copy in a folder of its own.
//
// Tools: Xvfb (xvfb), openbox, trayer, dbus-daemon (dbus), pulseaudio, xdotool; "bash
// scripts/deps.sh bench" installs them. Every process is started here and ended
// here by its own handle; nothing else on the machine is touched.

#include "bench_support.h"
#include "core/ini_file.h"
#include "core/telemetry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <random>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace bench {

inline bool HaveTool(const char *name)
{
    return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty();
}

// ---------------------------------------------------------------- X

// A connection of our own to the X server, to see what the window manager and
// the program do there.
class XWatch
{
public:
    struct Mapped
    {
        xcb_window_t frame = 0;  // the window at the top level (the manager's frame)
        xcb_window_t client = 0; // the program's own window inside it
        Clock::time_point at;
    };

    explicit XWatch(const QString &display)
    {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Every window mapped at the top level is reported from now on.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~XWatch() { xcb_disconnect(m_connection); }
    XWatch(const XWatch &) = delete;
    XWatch &operator=(const XWatch &) = delete;

    bool ok() const { return xcb_connection_has_error(m_connection) == 0; }

    bool hasWindowManager() { return cardinal(m_root, atom("_NET_SUPPORTING_WM_CHECK")).has_value(); }

    bool hasTray()
    {
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        xcb_get_selection_owner_reply_t *reply =
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr);
        const bool owned = reply && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

    // Forgets the windows mapped so far.
    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    // The next window of pid mapped at the top level by the window manager
    // (menus and tooltips bypass it, a tray icon is mapped inside the
    // notification area: neither counts).
    std::optional<Mapped> waitForWindowOf(qint64 pid, int timeoutMs) { return waitForMapOf(pid, false, timeoutMs); }
    // The next menu (or tooltip) of pid that opens: a window that bypasses
    // the window manager.
    bool waitForPopupOf(qint64 pid, int timeoutMs) { return waitForMapOf(pid, true, timeoutMs).has_value(); }

private:
    std::optional<Mapped> waitForMapOf(qint64 pid, bool popup, int timeoutMs)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
            if (!event) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0 || !ok())
                    return std::nullopt;
                pollfd p{xcb_get_file_descriptor(m_connection), POLLIN, 0};
                ::poll(&p, 1, int(left.count()));
                continue;
            }
            const Clock::time_point at = Clock::now();
            std::optional<Mapped> found;
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
                if (bool(map->override_redirect) == popup && map->event == m_root) {
                    if (const xcb_window_t client = windowOfPid(map->window, pid, 3))
                        found = Mapped{map->window, client, at};
                }
            }
            std::free(event);
            if (found)
                return found;
        }
    }

public:
    // Where a window is on the screen.
    QRect geometryOf(xcb_window_t window)
    {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        xcb_translate_coordinates_reply_t *place = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        QRect rect;
        if (geometry && place)
            rect = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(place);
        return rect;
    }

    bool isViewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    // A viewable managed window of pid anywhere on the screen, 0 when none.
    xcb_window_t viewableWindowOf(qint64 pid)
    {
        for (const xcb_window_t top : children(m_root)) {
            if (!isViewable(top))
                continue;
            if (const xcb_window_t client = windowOfPid(top, pid, 3, true); client && isViewable(client))
                return client;
        }
        return 0;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }

    std::optional<uint32_t> cardinal(xcb_window_t window, xcb_atom_t property)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
            nullptr);
        std::optional<uint32_t> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }

    bool hasProperty(xcb_window_t window, xcb_atom_t property)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr);
        const bool has = reply && reply->type != XCB_NONE;
        std::free(reply);
        return has;
    }

    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        std::vector<xcb_window_t> result;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (tree) {
            const xcb_window_t *kids = xcb_query_tree_children(tree);
            result.assign(kids, kids + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
        return result;
    }

    // A window of pid in the tree under window. With managed, only one that
    // the window manager has taken on (it has WM_STATE, which the manager sets
    // just after mapping it): not a tray icon embedded in the notification area.
    xcb_window_t windowOfPid(xcb_window_t window, qint64 pid, int depth, bool managed = false)
    {
        if (const auto owner = cardinal(window, atom("_NET_WM_PID"));
            owner && qint64(*owner) == pid && (!managed || hasProperty(window, atom("WM_STATE"))))
            return window;
        if (depth == 0)
            return 0;
        for (const xcb_window_t child : children(window)) {
            if (const xcb_window_t found = windowOfPid(child, pid, depth - 1, managed))
                return found;
        }
        return 0;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
};

// ---------------------------------------------------------------- desktop

class Desktop
{
public:
    Desktop() = default;
    ~Desktop() { stop(); }
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // Starts the X server, the session bus, the window manager and the
    // notification area, each ready before the next starts.
    bool start(QString *why)
    {
        for (const char *tool : {"Xvfb", "dbus-daemon", "pulseaudio", "openbox", "trayer", "xdotool"}) {
            if (!HaveTool(tool)) {
                *why = QStringLiteral("%1 is missing (bash scripts/deps.sh bench installs it)").arg(QLatin1String(tool));
                return false;
            }
        }
        if (!m_runtime.isValid()) {
            *why = QStringLiteral("cannot create a temporary folder");
            return false;
        }
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The server picks a free display and tells its number: other people's
        // servers on this machine keep theirs.
        QProcess &server = launch(QStringLiteral("Xvfb"),
                                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                   QStringLiteral("tcp")},
                                  QProcessEnvironment::systemEnvironment());
        const QByteArray number = firstLine(server, 10000);
        if (number.isEmpty()) {
            *why = QStringLiteral("Xvfb did not start");
            return false;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
        m_serverPid = server.processId();

        QProcess &bus = launch(QStringLiteral("dbus-daemon"),
                               {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")},
                               baseEnvironment());
        m_busAddress = QString::fromLocal8Bit(firstLine(bus, 10000));
        if (m_busAddress.isEmpty()) {
            *why = QStringLiteral("dbus-daemon did not start");
            return false;
        }

        if (!startSoundServer(why))
            return false;

        m_x = std::make_unique<XWatch>(m_display);
        if (!m_x->ok()) {
            *why = QStringLiteral("cannot connect to %1").arg(m_display);
            return false;
        }
        launch(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, environment());
        if (!waitFor([this] { return m_x->hasWindowManager(); }, 10000)) {
            *why = QStringLiteral("openbox did not start");
            return false;
        }
        launch(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                QStringLiteral("--SetDockType"), QStringLiteral("true")},
               environment());
        if (!waitFor([this] { return m_x->hasTray(); }, 10000)) {
            *why = QStringLiteral("trayer did not start");
            return false;
        }
        return true;
    }

    // Newest first, each by its own handle.
    void stop()
    {
        m_x.reset();
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            QProcess &p = **it;
            if (p.state() == QProcess::NotRunning)
                continue;
            p.terminate();
            if (!p.waitForFinished(5000)) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
        m_processes.clear();
    }

    QString display() const { return m_display; }
    qint64 serverPid() const { return m_serverPid; }
    XWatch &x() { return *m_x; }

    // For a program on this desktop: its display, bus and runtime folder, the
    // xcb platform, no desktop's own theme (Qt's own dialogs, XEmbed tray).
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = baseEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + m_soundSocket);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    // Runs xdotool on this desktop; false when it fails.
    bool xdotool(const QStringList &arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

private:
    QProcessEnvironment baseEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        for (const char *name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME",
                                 "QT_STYLE_OVERRIDE", "WAYLAND_DISPLAY", "SESSION_MANAGER"})
            env.remove(QLatin1String(name));
        return env;
    }

    // A sound server of its own, as every desktop has, with a sink that
    // plays into nothing.
    bool startSoundServer(QString *why)
    {
        const QString home = m_runtime.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        m_soundSocket = m_runtime.filePath(QStringLiteral("pulse.sock"));
        QProcessEnvironment env = baseEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.remove(QStringLiteral("PULSE_SERVER"));
        launch(QStringLiteral("pulseaudio"),
               {QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"), QStringLiteral("--exit-idle-time=-1"),
                QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"),
                QStringLiteral("--high-priority=no"), QStringLiteral("-n"),
                QStringLiteral("--load=module-null-sink sink_name=bench"),
                QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_soundSocket},
               env);
        if (!waitFor([this] { return QFileInfo::exists(m_soundSocket); }, 20000)) {
            *why = QStringLiteral("pulseaudio did not start");
            return false;
        }
        return true;
    }

    QProcess &launch(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess &p = *m_processes.back();
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, arguments);
        p.waitForStarted(10000);
        return p;
    }

    static QByteArray firstLine(QProcess &p, int timeoutMs)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!p.canReadLine() && Clock::now() < deadline && p.state() == QProcess::Running)
            p.waitForReadyRead(100);
        return p.canReadLine() ? p.readLine().trimmed() : QByteArray();
    }

    template <typename Ready>
    static bool waitFor(Ready ready, int timeoutMs)
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            if (ready())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    QTemporaryDir m_runtime;
    QString m_display;
    qint64 m_serverPid = 0;
    QString m_busAddress;
    QString m_soundSocket;
    std::unique_ptr<XWatch> m_x;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// ---------------------------------------------------------------- the controller's line

// A pseudo-terminal whose far end the program opens as its port; a thread
// writes one whole 8-byte frame per write, paced by the monotonic clock, the
// way a controller that sends every period does (the frame's own bytes come
// at once, so at 60 frames a second the line pauses a little between frames).
// Values drift the way an incubator's do; frames nobody reads are not written.
class FrameFeeder
{
public:
    FrameFeeder()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
            return;
        termios tio{};
        if (tcgetattr(slave, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(slave, TCSANOW, &tio);
        }
        // Held here, the slave end would let frames pile up for whoever opens it.
        ::close(slave);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_slavePath = QString::fromLocal8Bit(name);
    }
    ~FrameFeeder()
    {
        stop();
        if (m_master >= 0)
            ::close(m_master);
    }
    FrameFeeder(const FrameFeeder &) = delete;
    FrameFeeder &operator=(const FrameFeeder &) = delete;

    bool ok() const { return m_master >= 0; }
    QString port() const { return m_slavePath; }
    long long framesWritten() const { return m_written.load(); }

    void start(std::chrono::nanoseconds period)
    {
        stop();
        m_stop = false;
        m_thread = std::thread([this, period] { run(period); });
    }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    bool readerPresent() const
    {
        pollfd p{m_master, POLLOUT, 0};
        return ::poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0;
    }

    static void putRaw(TelemetryFrame &frame, int offset, double degrees)
    {
        const int raw = std::clamp(int(std::lround(degrees * 16.0)), 0, 65535);
        frame[offset] = std::uint8_t(raw & 0xFF);
        frame[offset + 1] = std::uint8_t(raw >> 8);
    }

    void run(std::chrono::nanoseconds period)
    {
        std::mt19937 random(1403);
        std::normal_distribution<double> sensor(0.0, 0.02);
        const double step = std::chrono::duration<double>(period).count();
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (long long i = 0; !m_stop; ++i) {
            const double t = double(i) * step;
            constexpr double pi = 3.14159265358979;
            const double swing = std::sin(2 * pi * t / 120.0);
            TelemetryFrame frame{};
            frame[0] = std::uint8_t((swing < 0 ? 0x02 : 0) | (std::fmod(t, 90.0) < 40.0 ? 0x08 : 0)
                                    | (std::fmod(t, 180.0) < 10.0 ? (std::fmod(t, 360.0) < 180.0 ? 0x10 : 0x20) : 0));
            putRaw(frame, 1, 37.5 + 0.25 * swing + sensor(random));
            putRaw(frame, 3, 37.4 + 0.2 * std::sin(2 * pi * (t - 20.0) / 120.0) + sensor(random));
            putRaw(frame, 5, 29.5 + 0.3 * std::sin(2 * pi * t / 300.0) + sensor(random));
            frame[7] = FrameChecksum(frame);

            const long long ns = next.tv_nsec + period.count();
            next.tv_sec += time_t(ns / 1000000000LL);
            next.tv_nsec = long(ns % 1000000000LL);
            while (!m_stop && clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
            }
            if (m_stop)
                break;
            if (readerPresent() && ::write(m_master, frame.data(), frame.size()) == ssize_t(frame.size()))
                ++m_written;
        }
    }

    int m_master = -1;
    QString m_slavePath;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_written{0};
};

// The least any program that reads the line must spend: a process of its own
// that opens the pseudo-terminal, waits in poll() and reads whatever came,
// nothing else. Measured like the program, it shows what the machine itself
// charges for waking once per frame (a virtual machine may charge a lot).
class BareReader
{
public:
    explicit BareReader(const QString &port)
    {
        const QByteArray path = port.toLocal8Bit();
        // Forked before any work is handed to it; the child only makes system
        // calls, as it must in a copy of a process with threads.
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
        if (fd < 0)
            ::_exit(1);
        char bytes[1024];
        pollfd wait{fd, POLLIN, 0};
        for (;;) {
            if (::poll(&wait, 1, -1) < 0 && errno != EINTR)
                ::_exit(1);
            if ((wait.revents & POLLIN) != 0 && ::read(fd, bytes, sizeof bytes) < 0 && errno != EAGAIN)
                ::_exit(1);
        }
    }
    ~BareReader()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    BareReader(const BareReader &) = delete;
    BareReader &operator=(const BareReader &) = delete;

    qint64 pid() const { return m_pid; }
    bool running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_pid = -1;
};

// ---------------------------------------------------------------- the program

// A copy of the program in a temporary folder of its own, so that its INI file
// and daily statistics are the benchmark's alone.
class ProgramCopy
{
public:
    explicit ProgramCopy(const QString &binary)
    {
        if (!m_dir.isValid())
            return;
        m_path = m_dir.filePath(QFileInfo(binary).fileName());
        if (!QFile::copy(binary, m_path)) {
            m_path.clear();
            return;
        }
        QFile::setPermissions(m_path, QFile::permissions(m_path) | QFileDevice::ExeOwner);
    }
    ~ProgramCopy() { end(); }
    ProgramCopy(const ProgramCopy &) = delete;
    ProgramCopy &operator=(const ProgramCopy &) = delete;

    bool ok() const { return !m_path.isEmpty(); }
    QString folder() const { return m_dir.path(); }
    void keepFolder() { m_dir.setAutoRemove(false); }
    IniFile ini() const { return IniFile(m_path + QStringLiteral(".ini")); }

    // Starts it and returns the moment just before; nothing when it would not start.
    std::optional<Clock::time_point> start(const QProcessEnvironment &env)
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(env);
        m_process->setWorkingDirectory(m_dir.path());
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setStandardOutputFile(m_dir.filePath(QStringLiteral("program-output.txt")), QIODevice::Append);
        const Clock::time_point at = Clock::now();
        m_process->start(m_path, {});
        if (!m_process->waitForStarted(10000))
            return std::nullopt;
        return at;
    }

    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    bool running() const { return m_process && m_process->state() == QProcess::Running; }
    // Sleeps, but returns false at once when the program ends meanwhile.
    bool stillRunningAfter(int ms) { return running() && !m_process->waitForFinished(ms); }

    // SIGTERM: the session ends, the pending statistics are written. False
    // when it had to be killed.
    bool end()
    {
        if (!running())
            return true;
        ::kill(pid_t(m_process->processId()), SIGTERM);
        if (m_process->waitForFinished(60000))
            return m_process->exitStatus() == QProcess::NormalExit;
        m_process->kill();
        m_process->waitForFinished(10000);
        return false;
    }

    QString outputTail() const
    {
        QFile file(m_dir.filePath(QStringLiteral("program-output.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(2000)) : QString();
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<QProcess> m_process;
};

} // namespace bench
