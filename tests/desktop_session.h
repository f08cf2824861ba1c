#pragma once

// A private desktop for the tests that need a real one: an X server of its own
// on a free display, a window manager, and on request a tray host, a session
// bus of its own and a notification server on it. Every process is started
// here, owned by the session and ended by its own process id when the session
// goes; nothing here touches the desktop the tests run on.

#include "core/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

namespace testsupport {

class DesktopSession
{
public:
    enum Part {
        WindowManager = 1,
        Tray = 2,
        SessionBus = 4,
        NotificationServer = 8 | SessionBus,
    };

    explicit DesktopSession(int parts = WindowManager) : m_parts(parts | WindowManager) {}
    ~DesktopSession() { stop(); }
    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    // The first tool this session needs that is not installed; empty when
    // all are there. A test skips with it (CI installs them all).
    QString missingTool() const
    {
        QStringList tools{"Xvfb", "openbox", "xprop", "xwininfo", "xdotool"};
        if (m_parts & Tray)
            tools << "trayer";
        if (m_parts & SessionBus)
            tools << "dbus-daemon" << "dbus-send";
        if ((m_parts & NotificationServer) == NotificationServer)
            tools << "dunst" << "dunstctl";
        for (const QString &tool : std::as_const(tools)) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                return tool;
        }
        return QString();
    }

    // Starts every part and waits until each is ready; false with problem()
    // set when one is not.
    bool start()
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess *x = launch(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                      QStringLiteral("-screen"), QStringLiteral("0"),
                                                      QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                      // no reset when the last client goes: one
                                                      // connecting just then would fail to start
                                                      QStringLiteral("tcp"), QStringLiteral("-noreset")},
                             QProcess::SeparateChannels);
        // Xvfb writes the number of the free display it took, then serves.
        if (!waitFor([x] { return x->canReadLine() || x->state() != QProcess::Running; }))
            return fail(QStringLiteral("Xvfb gave no display number"));
        const QByteArray number = x->readLine().trimmed();
        if (number.isEmpty())
            return fail(QStringLiteral("Xvfb did not start (see %1/Xvfb.log)").arg(m_dir.path()));
        m_display = QStringLiteral(":") + QString::fromLatin1(number);

        if (m_parts & SessionBus) {
            // A bus that starts no service by itself: a notification server
            // runs only when the test starts one.
            const QString config = writeFile(
                QStringLiteral("bus.conf"),
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(m_dir.path())
                    + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                      "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                      "<allow own=\"*\"/></policy></busconfig>\n");
            if (config.isEmpty())
                return false;
            QProcess *bus = launch(QStringLiteral("dbus-daemon"),
                                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                    QStringLiteral("--print-address=1")},
                                   QProcess::SeparateChannels);
            if (!waitFor([bus] { return bus->canReadLine() || bus->state() != QProcess::Running; }))
                return fail(QStringLiteral("dbus-daemon gave no address"));
            m_busAddress = QString::fromLatin1(bus->readLine().trimmed());
            if (m_busAddress.isEmpty())
                return fail(QStringLiteral("dbus-daemon did not start"));
        }

        launch(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!waitFor([this] { return tool(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                                                    QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                                         .contains("window id"); }))
            return fail(QStringLiteral("openbox did not start"));

        if ((m_parts & Tray) && !startTray())
            return false;

        if ((m_parts & NotificationServer) == NotificationServer) {
            // Every notice kept apart, none held back: what piles up, shows.
            // Markup read in texts, as dunst's stock configuration has it.
            // Its history lists no urgency; a critical notice is marked by
            // its category instead.
            const QString rc = writeFile(
                QStringLiteral("dunstrc"),
                "[global]\n    notification_limit = 0\n    stack_duplicates = false\n    markup = full\n"
                "    idle_threshold = 0\n    history_length = 100\n"
                "[mark_critical]\n    msg_urgency = critical\n    set_category = \"critical\"\n");
            if (rc.isEmpty())
                return false;
            m_notificationServer = launch(QStringLiteral("dunst"), {QStringLiteral("-config"), rc});
            if (!waitFor([this] { return notificationServerRuns(); }))
                return fail(QStringLiteral("dunst did not take org.freedesktop.Notifications"));
        }
        return true;
    }

    // A tray host (trayer) at the bottom right; true once it shows its panel.
    bool startTray()
    {
        m_trayHost = launch(QStringLiteral("trayer"),
                            {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                             QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                             QStringLiteral("--height"), QStringLiteral("24")});
        if (!waitFor([this] { return !trayPanel().isEmpty(); }))
            return fail(QStringLiteral("trayer did not start"));
        return true;
    }

    QString problem() const { return m_problem; }
    QString display() const { return m_display; }
    QString busAddress() const { return m_busAddress; }
    QString folder() const { return m_dir.path(); }

    // The environment of a program on this desktop: the xcb platform on this
    // display, this session's bus (or none), folders of the session's own.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   m_busAddress.isEmpty() ? QStringLiteral("disabled:") : m_busAddress);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("SESSION_MANAGER"));
        return env;
    }

    // Runs a tool on this desktop and gives its standard output.
    QByteArray tool(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
            return QByteArray();
        }
        return process.readAllStandardOutput();
    }

    struct Window
    {
        QString id; // as xwininfo prints it: 0x...
        QString title;
        QString className;
        QRect geometry;
    };

    // Top-level windows (children of the root window) as the window tree
    // lists them; unmapped ones are listed too.
    QList<Window> topLevelWindows() const
    {
        QList<Window> windows;
        static const QRegularExpression line(QStringLiteral(
            "^\\s+(0x[0-9a-f]+) (?:\"(.*)\"|\\(has no name\\)): \\((?:\"[^\"]*\" \"([^\"]*)\")?\\)\\s+"
            "(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
        const QByteArray tree = tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        for (const QByteArray &raw : tree.split('\n')) {
            const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
            if (m.hasMatch())
                windows.append({m.captured(1), m.captured(2), m.captured(3),
                                QRect(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(4).toInt(),
                                      m.captured(5).toInt())});
        }
        return windows;
    }

    // Whether the window bypasses the window manager (a tooltip, a balloon).
    bool overrideRedirect(const QString &window) const
    {
        return tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).contains("Override Redirect State: yes");
    }

    // The windows whose title is exactly `title`, only the mapped ones when
    // `viewable`.
    QStringList windowsTitled(const QString &title, bool viewable = true) const
    {
        QStringList arguments{QStringLiteral("search")};
        if (viewable)
            arguments << QStringLiteral("--onlyvisible");
        arguments << QStringLiteral("--name") << QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
        const QString found = QString::fromLatin1(tool(QStringLiteral("xdotool"), arguments)).trimmed();
        return found.isEmpty() ? QStringList() : found.split(QLatin1Char('\n'));
    }

    // The window's map state as xwininfo names it (IsViewable, IsUnMapped, ...).
    QString mapState(const QString &window) const
    {
        static const QRegularExpression state(QStringLiteral("Map State: (\\w+)"));
        return state.match(QString::fromLatin1(tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})))
            .captured(1);
    }

    // A window property as xprop prints it.
    QString property(const QString &window, const QString &name) const
    {
        return QString::fromUtf8(tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name})).trimmed();
    }

    // Whether the window manager manages the window (listed in _NET_CLIENT_LIST);
    // `window` as xdotool gives it, in decimal.
    bool managed(const QString &window) const
    {
        const QString list = QString::fromLatin1(
            tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")}));
        const QString id = QStringLiteral("0x%1").arg(window.toULongLong(), 0, 16);
        return list.contains(QRegularExpression(QRegularExpression::escape(id) + QStringLiteral("\\b")));
    }

    // The subtree of the tray host's panel, where docked icons live; empty
    // while there is no tray host.
    QString trayPanel() const
    {
        const QString tree = QString::fromUtf8(
            tool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}));
        const int at = tree.indexOf(QStringLiteral("(\"panel\" \"trayer\")"));
        return at < 0 ? QString() : tree.mid(at);
    }

    // Whether an icon of the programs sits in the tray host's panel.
    bool iconInTray() const { return trayPanel().contains(QStringLiteral("(\"incumon\" \"incumon\")")); }

    bool notificationServerRuns() const
    {
        return tool(QStringLiteral("dbus-send"),
                    {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                     QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                     QStringLiteral("string:org.freedesktop.Notifications")})
            .contains("boolean true");
    }

    // dunstctl's answer, trimmed.
    QString dunst(const QStringList &arguments) const
    {
        return QString::fromUtf8(tool(QStringLiteral("dunstctl"), arguments)).trimmed();
    }

    // Ends one process started here (by its id) and waits for it.
    static void end(QProcess *process)
    {
        if (!process || process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    void stopTray()
    {
        end(m_trayHost);
        m_trayHost = nullptr;
    }

    void stopNotificationServer()
    {
        end(m_notificationServer);
        m_notificationServer = nullptr;
    }

    // Waits up to timeoutMs, turning the event loop, until done() holds.
    template <typename Condition>
    static bool waitFor(Condition done, int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

private:
    QProcess *launch(const QString &program, const QStringList &arguments,
                     QProcess::ProcessChannelMode channels = QProcess::MergedChannels)
    {
        auto process = std::make_unique<QProcess>();
        if (!m_display.isEmpty())
            process->setProcessEnvironment(environment());
        process->setProcessChannelMode(channels);
        // What a helper says goes to a file in the session's folder, never
        // into a pipe nobody reads.
        if (channels == QProcess::MergedChannels)
            process->setStandardOutputFile(m_dir.filePath(program + QStringLiteral(".log")));
        else
            process->setStandardErrorFile(m_dir.filePath(program + QStringLiteral(".log")));
        process->start(program, arguments);
        process->waitForStarted(10000);
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    // A file of the session's own; its path, or empty with problem() set.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            fail(QStringLiteral("cannot write ") + path);
            return QString();
        }
        return path;
    }

    bool fail(const QString &problem)
    {
        m_problem = problem;
        return false;
    }

    void stop()
    {
        // The last started first: the clients before their display.
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
            end(it->get());
        m_processes.clear();
    }

    int m_parts;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcess *m_trayHost = nullptr;
    QProcess *m_notificationServer = nullptr;
    QString m_display;
    QString m_busAddress;
    QString m_problem;
};

// A copy of one of the programs running on a desktop session from a folder of
// its own (so its INI and "log" sit beside it), against the simulated
// controller on a pseudo-terminal. Ended with SIGTERM when it goes.
class ProgramOnDesktop
{
public:
    ProgramOnDesktop(const DesktopSession &desktop, const QString &binary)
        : m_desktop(desktop), m_copy(m_dir.filePath(QFileInfo(binary).fileName()))
    {
        QFile::copy(binary, m_copy);
        QFile::setPermissions(m_copy, QFile::permissions(m_copy) | QFileDevice::ExeOwner);
    }
    ~ProgramOnDesktop()
    {
        stop();
        DesktopSession::end(&m_simulator);
    }

    // The configuration file the program reads at start.
    IniFile ini() const { return IniFile(m_copy + QStringLiteral(".ini")); }
    QString folder() const { return m_dir.path(); }

    // The simulator with a link to its terminal in the program's folder, the
    // port set to open at start; extra arguments go to the simulator. With
    // "--frames-hex" among them, framesSent() counts what it reports;
    // otherwise what it says goes to the test's standard error.
    bool connectController(const QStringList &extra = {})
    {
        const QString link = m_dir.filePath(QStringLiteral("controller"));
        m_simulator.setProgram(QStringLiteral(INCUBATOR_SIM_BIN));
        m_simulator.setArguments(QStringList{QStringLiteral("--link"), link, QStringLiteral("--period-ms"),
                                             QStringLiteral("200")}
                                 + extra);
        m_simulator.setProcessChannelMode(extra.contains(QStringLiteral("--frames-hex"))
                                              ? QProcess::SeparateChannels
                                              : QProcess::ForwardedErrorChannel);
        m_simulator.start();
        if (!m_simulator.waitForStarted(10000) || !DesktopSession::waitFor([&link] { return QFile::exists(link); }))
            return false;
        IniFile file = ini();
        file.writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), link);
        file.writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), true);
        return true;
    }
    void disconnectController() { DesktopSession::end(&m_simulator); }

    // Frames the simulator has sent so far (it was given "--frames-hex"):
    // every line of its report that starts with a frame's number.
    int framesSent()
    {
        m_simulatorReport += m_simulator.readAllStandardError();
        int frames = 0;
        for (const QByteArray &line : m_simulatorReport.split('\n')) {
            bool number = false;
            line.split(' ').constFirst().toLongLong(&number);
            frames += number ? 1 : 0;
        }
        return frames;
    }

    bool start()
    {
        m_program.setProcessEnvironment(m_desktop.environment());
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.setWorkingDirectory(m_dir.path());
        m_program.start(m_copy, {});
        return m_program.waitForStarted(10000);
    }

    bool running() const { return m_program.state() == QProcess::Running; }

    // The main window's id ("Монитор инкубатора"), only when mapped if `viewable`.
    QString mainWindow(bool viewable = false) const
    {
        const QStringList found = m_desktop.windowsTitled(QStringLiteral("Монитор инкубатора"), viewable);
        return found.isEmpty() ? QString() : found.constFirst();
    }

    // Ends the program as the session would (SIGTERM); true when it ended in order.
    bool stop()
    {
        if (m_program.state() == QProcess::NotRunning)
            return true;
        ::kill(static_cast<pid_t>(m_program.processId()), SIGTERM);
        if (!m_program.waitForFinished(20000)) {
            m_program.kill();
            m_program.waitForFinished(5000);
            return false;
        }
        return m_program.exitStatus() == QProcess::NormalExit && m_program.exitCode() == 0;
    }

private:
    const DesktopSession &m_desktop;
    QTemporaryDir m_dir;
    QString m_copy;
    QProcess m_simulator;
    QByteArray m_simulatorReport;
    QProcess m_program;
};

// Skips the test when a tool of the session is missing, fails it when the
// session does not come up.
#define START_DESKTOP(desktop)                                                                                         \
    do {                                                                                                               \
        if (const QString missing = (desktop).missingTool(); !missing.isEmpty())                                      \
            QSKIP(qPrintable(QStringLiteral("needs %1 (scripts/deps.sh installs it)").arg(missing)));                  \
        QVERIFY2((desktop).start(), qPrintable((desktop).problem()));                                                  \
    } while (false)

} // namespace testsupport
