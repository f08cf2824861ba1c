/*
 * Routes each notice to the first available way: the desktop notification server, then the tray
 * balloon, then the program's own notice window. It cuts the title and text first and records the
 * last notice, a count and the route taken. show() prefers the server, and showByTrayOrWindow()
 * covers the other two ways; it also receives notices the server reports as failed. Before the
 * route changes, takeRoute() withdraws whatever the previous route showed.
 */
#include "notifier.h"

#include "platform/notice_window.h"
#include "platform/tray_icon.h"

namespace {
// These limits of the tray balloon's contract are applied in show() before any route is chosen.
constexpr int TitleLength = 63;
constexpr int TextLength = 255;

// The program's texts break lines with a lone CR; desktops with LF.
QString withLineFeeds(QString text)
{
    // Each CR becomes an LF, so a CR LF pair turns into two LFs.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

Notifier::Notifier(TrayIcon &tray, const QDBusConnection &bus, const QString &desktopEntry, QObject *parent)
    : QObject(parent), m_tray(tray), m_server(bus, desktopEntry)
{
    connect(&m_server, &DesktopNotifications::clicked, this, &Notifier::clicked);
    connect(&m_tray, &TrayIcon::balloonClicked, this, &Notifier::clicked);
    // A refused notice goes straight to the tray or the window. It is not counted again and does
    // not change m_last.
    connect(&m_server, &DesktopNotifications::failed, this, [this](const DesktopNotifications::Notice &refused) {
        Notice notice;
        notice.title = refused.title;
        notice.text = refused.text;
        notice.timeoutMs = refused.timeoutMs;
        notice.urgency = refused.critical ? Urgency::Critical : Urgency::Normal;
        showByTrayOrWindow(notice);
    });
}

Notifier::~Notifier() = default;

void Notifier::show(const QString &title, const QString &text, int timeoutSeconds, Urgency urgency)
{
    // Seconds become milliseconds here, e.g. 5 gives 5000.
    m_last = {title.left(TitleLength), text.left(TextLength), timeoutSeconds * 1000, urgency};
    ++m_count;
    // The server's availability is asked for each notice, so a server that appears or vanishes is
    // followed.
    if (m_server.isAvailable()) {
        takeRoute(Route::DesktopServer);
        m_server.show({m_last.title, withLineFeeds(m_last.text), m_last.timeoutMs, urgency == Urgency::Critical});
        return;
    }
    showByTrayOrWindow(m_last);
}

void Notifier::showByTrayOrWindow(const Notice &notice)
{
    if (m_tray.showsBalloons()) {
        takeRoute(Route::TrayBalloon);
        // The balloon gets the cut text without line-feed conversion, and its timeout in whole
        // seconds, e.g. 2500 ms gives 2.
        m_tray.ShowTrayBalloon(notice.title, notice.text, TrayIcon::BalloonIcon::Warning, notice.timeoutMs / 1000);
        return;
    }
    takeRoute(Route::NoticeWindow);
    // The window is created on first need, and its clicked() is connected only that once.
    if (!m_window) {
        m_window = std::make_unique<NoticeWindow>();
        connect(m_window.get(), &NoticeWindow::clicked, this, &Notifier::clicked);
    }
    m_window->showNotice(notice.title, withLineFeeds(notice.text), notice.timeoutMs);
}

void Notifier::takeRoute(Route route)
{
    // Taking the same route again withdraws nothing; the new notice replaces the old one in place.
    if (route == m_route)
        return;
    // The notice of the way before would otherwise stay beside the new one.
    if (m_route == Route::DesktopServer)
        m_server.withdraw();
    else if (m_route == Route::TrayBalloon)
        m_tray.hideBalloon();
    else if (m_route == Route::NoticeWindow && m_window)
        m_window->hide();
    m_route = route;
}

void Notifier::withdraw()
{
    // Clears every way, whatever m_route says; m_route itself is left as it was.
    m_server.withdraw();
    m_tray.hideBalloon();
    if (m_window)
        m_window->hide();
}
