// What the program's desktop shell costs while it runs for weeks: the look
// for a notification area every two seconds, one flash of the taskbar
// entry (every 1400 ms while an alarm stands), and one notice through the
// desktop's notification server (every 700 ms while an alarm stands).
//
// Run it on the desktop to measure (the xcb platform): without a tray host,
// with one, with and without a notification server on the session bus.
// Prints figures; never fails.
//
// The notices are asked for as fast as the loop turns, but the notifier keeps
// only the newest while a call to the server is pending, so most never go out:
// the cost is divided by the calls the server was actually sent, counted on
// the bus by dbus-monitor (package dbus-bin), and taken as this process's CPU
// time (getrusage), the bus thread's share included.

#include "platform/notifier.h"
#include "platform/taskbar_attention.h"
#include "platform/tray_icon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <sys/resource.h>

namespace {
// Mean microseconds of body() over `count` calls.
template <typename Body>
double MeanMicroseconds(int count, Body &&body)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i)
        body();
    return double(clock.nsecsElapsed()) / 1000.0 / count;
}

// This process's time on a processor, all its threads, in microseconds.
double CpuMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// The Notify calls sent on the session bus, as dbus-monitor reports them.
class NotifyCalls
{
public:
    // False when there is no dbus-monitor or it does not come up.
    bool start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-monitor")).isEmpty())
            return false;
        m_monitor.start(QStringLiteral("dbus-monitor"),
                        {QStringLiteral("--session"),
                         QStringLiteral("type='method_call',interface='org.freedesktop.Notifications',member='Notify'")});
        // It reports its own arrival on the bus first: from then on it sees every call.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000 && m_output.isEmpty() && m_monitor.state() != QProcess::NotRunning) {
            m_monitor.waitForReadyRead(100);
            m_output += m_monitor.readAllStandardOutput();
        }
        return !m_output.isEmpty();
    }
    ~NotifyCalls()
    {
        m_monitor.kill();
        m_monitor.waitForFinished(2000);
    }
    int count()
    {
        m_output += m_monitor.readAllStandardOutput();
        return int(m_output.count("member=Notify"));
    }

private:
    QProcess m_monitor;
    QByteArray m_output;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    std::printf("platform %s, notification area %s, notification server %s\n",
                qPrintable(QGuiApplication::platformName()),
                QSystemTrayIcon::isSystemTrayAvailable() ? "present" : "absent",
                QDBusConnection::sessionBus().isConnected() ? "on the session bus (if one runs)" : "no session bus");

    const double probe = MeanMicroseconds(2000, [] { QSystemTrayIcon::isSystemTrayAvailable(); });
    std::printf("look for a notification area: %.1f us (every 2 s: %.4f %% of one core)\n", probe,
                probe / 2e6 * 100);

    QWidget window;
    window.resize(300, 200);
    window.showMinimized();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        app.processEvents();
    TaskbarAttention attention(window);
    const double flash = MeanMicroseconds(2000, [&] { attention.invert(); });
    std::printf("one flash of the taskbar entry: %.1f us (every 1.4 s: %.4f %% of one core)\n", flash,
                flash / 1.4e6 * 100);

    TrayIcon tray(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
    tray.setIconVisible(true);
    Notifier notifier(tray, QDBusConnection::sessionBus(), QStringLiteral("incumon"));
    NotifyCalls calls;
    const bool counting = calls.start();
    constexpr int notices = 200;
    const double cpuFrom = CpuMicroseconds();
    for (int i = 0; i < notices; ++i) {
        notifier.show(QStringLiteral("Температура T1"), QStringLiteral("За пределами допустимых значений!"), 10,
                      Notifier::Urgency::Critical);
        app.processEvents();
    }
    // The last call's answer, and the call of the notice held meanwhile: until
    // the monitor has seen no new call for half a second.
    int sent = counting ? calls.count() : 0;
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 500) {
        QEventLoop wait; // idle while it waits: no time of its own in the figure
        QTimer::singleShot(50, &wait, &QEventLoop::quit);
        wait.exec();
        if (counting && calls.count() != sent) {
            sent = calls.count();
            quiet.restart();
        }
    }
    const double cpu = CpuMicroseconds() - cpuFrom;
    const bool byServer = notifier.lastRoute() == Notifier::Route::DesktopServer;
    const char *route = byServer                                           ? "notification server"
        : notifier.lastRoute() == Notifier::Route::TrayBalloon            ? "tray balloon"
                                                                           : "own notice window";
    // By the tray or the own window every notice asked for is shown.
    const int shown = byServer ? sent : notices;
    if (byServer && !counting) {
        std::printf("one notice by the %s: not measured (no dbus-monitor to count the calls sent)\n", route);
    } else {
        const double perNotice = shown > 0 ? cpu / shown : 0;
        std::printf("one notice by the %s: %.1f us of the program's CPU time (%d of %d asked for were sent; "
                    "every 0.7 s: %.4f %% of one core)\n",
                    route, perNotice, shown, notices, perNotice / 0.7e6 * 100);
    }
    notifier.withdraw();
    return 0;
}
