// What the program's desktop shell costs while it runs for weeks: the look
// for a notification area every two seconds, one flash of the taskbar
// entry (every 1400 ms while an alarm stands), and one notice through the
// desktop's notification server (every 700 ms while an alarm stands).
//
// Run it on the desktop to measure (the xcb platform): without a tray host,
// with one, with and without a notification server on the session bus.
// Prints figures; never fails.

#include "platform/notifier.h"
#include "platform/taskbar_attention.h"
#include "platform/tray_icon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstdio>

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
    constexpr int notices = 200;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < notices; ++i) {
        notifier.show(QStringLiteral("Температура T1"), QStringLiteral("За пределами допустимых значений!"), 10,
                      Notifier::Urgency::Critical);
        app.processEvents();
    }
    const double perNotice = double(clock.nsecsElapsed()) / 1000.0 / notices;
    const char *route = notifier.lastRoute() == Notifier::Route::DesktopServer ? "notification server"
        : notifier.lastRoute() == Notifier::Route::TrayBalloon                 ? "tray balloon"
                                                                               : "own notice window";
    std::printf("one notice by the %s: %.1f us in the program (every 0.7 s: %.4f %% of one core)\n", route,
                perNotice, perNotice / 0.7e6 * 100);
    notifier.withdraw();
    return 0;
}
