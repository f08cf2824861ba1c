#pragma once

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

class NotificationsProxy;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// The desktop's notification server (org.freedesktop.Notifications on the
// session bus), as the program's notices use it: one notice on screen at a
// time, each sent with the id of the one before as the id to replace, so a
// notice repeated every tick stays one notice; a click on it (the "default"
// action) is reported by clicked().
//
// Calls never wait: a notice asked for while the server still answers the one
// before is held, and only the newest held one goes out next. A notice the
// server refuses or does not answer in time is handed back by failed(), and
// the server counts as absent until it registers on the bus again.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    struct Notice
    {
        QString title;
        QString text;     // lines broken by LF
        int timeoutMs = 0;
        bool critical = false;
    };

    // desktopEntry: the name of the program's desktop entry, for the server's
    // grouping and icon.
    DesktopNotifications(const QDBusConnection &bus, QString desktopEntry, QObject *parent = nullptr);
    ~DesktopNotifications() override;

    // A server runs on the bus or the bus can start one.
    bool isAvailable() const;
    // Sends the notice in place of the last one.
    void show(const Notice &notice);
    // Takes the notice off the screen; waits at most a moment for the server,
    // so that it can be called on the way out.
    void withdraw();

signals:
    void clicked();
    void failed(const DesktopNotifications::Notice &notice);

private:
    void sendNext();
    void onCapabilities(QDBusPendingCallWatcher *call);
    void onNotified(QDBusPendingCallWatcher *call, const Notice &notice);
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

    QDBusConnection m_bus;
    const QString m_desktopEntry;
    NotificationsProxy *m_proxy = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_registered = false;
    bool m_activatable = false;
    bool m_refused = false;    // since the last registration
    bool m_capabilitiesKnown = false;
    bool m_bodyMarkup = false; // the server reads tags in the text
    bool m_callPending = false;
    std::optional<Notice> m_held;
    uint m_shownId = 0;        // the notice on screen, 0 for none
};
