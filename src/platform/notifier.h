#pragma once

#include "platform/desktop_notifications.h"

#include <QObject>
#include <QString>

#include <memory>

class NoticeWindow;
class TrayIcon;

// The one way out for every notice of the program (the alarms, the watchdog,
// a bad checksum, a port that cannot be opened), with the tray balloon's
// contract: the title is cut to 63 characters and the text to 255, the
// warning icon is shown for the timeout, each notice replaces the one before,
// and a click on it is reported by clicked().
//
// A notice takes the first way this desktop offers, asked afresh each time:
// 1. the desktop's notification server on the session bus;
// 2. the tray icon's balloon, where the notification area draws balloons;
// 3. the program's own notice window in the corner of the screen.
// A notice the server refuses goes the next way at once. The way a notice
// took is withdrawn when the next one goes another way.
class Notifier : public QObject
{
    Q_OBJECT
public:
    enum class Urgency { Normal, Critical };
    enum class Route { None, DesktopServer, TrayBalloon, NoticeWindow };
    struct Notice
    {
        QString title;
        QString text;
        int timeoutMs = 0;
        Urgency urgency = Urgency::Normal;
    };

    // The tray icon must outlive the notifier. bus: the session bus the
    // server is looked for on; desktopEntry: the program's desktop entry.
    Notifier(TrayIcon &tray, const QDBusConnection &bus, const QString &desktopEntry, QObject *parent = nullptr);
    ~Notifier() override;

    void show(const QString &title, const QString &text, int timeoutSeconds, Urgency urgency);
    // Takes the notice off the screen (the program ends).
    void withdraw();

    // The last notice asked for (already cut), how many were asked for, and
    // the way the last one took.
    Notice lastNotice() const { return m_last; }
    int noticeCount() const { return m_count; }
    Route lastRoute() const { return m_route; }
    // The own notice window, once one was needed.
    const NoticeWindow *noticeWindow() const { return m_window.get(); }

signals:
    void clicked();

private:
    void showByTrayOrWindow(const Notice &notice);
    void takeRoute(Route route);

    TrayIcon &m_tray;
    DesktopNotifications m_server;
    std::unique_ptr<NoticeWindow> m_window;
    Notice m_last;
    int m_count = 0;
    Route m_route = Route::None;
};
