#include "tray_icon.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>

#include <chrono>

namespace {
// How soon a notification area that appears or goes away is noticed. One look
// costs a query of the X server or the session bus.
constexpr std::chrono::seconds AvailabilityLookPeriod{2};

TrayIcon::AvailabilityProbe g_probe = &QSystemTrayIcon::isSystemTrayAvailable;

// Where this service runs, icons live on the session bus (StatusNotifierItem)
// and hand their balloons to the desktop's notification server.
bool trayIsOnTheSessionBus()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}
} // namespace

TrayIcon::TrayIcon(const QIcon &icon, QObject *parent)
    : QObject(parent), m_tray(new QSystemTrayIcon(icon, this)), m_available(g_probe())
{
    m_clickTimer.setSingleShot(true);
    connect(&m_clickTimer, &QTimer::timeout, this, &TrayIcon::clicked);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onActivated(static_cast<int>(reason)); });
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, &TrayIcon::balloonClicked);
    connect(&m_availabilityTimer, &QTimer::timeout, this, &TrayIcon::checkAvailability);
    m_availabilityTimer.start(AvailabilityLookPeriod);
    m_tray->installEventFilter(this);
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setAvailabilityProbe(AvailabilityProbe probe)
{
    g_probe = probe ? probe : &QSystemTrayIcon::isSystemTrayAvailable;
}

void TrayIcon::checkAvailability()
{
    const bool available = g_probe();
    if (available == m_available)
        return;
    m_available = available;
    emit availabilityChanged(available);
}

void TrayIcon::setIconVisible(bool visible)
{
    // Shown without an area, the icon docks by itself once one appears.
    m_tray->setVisible(visible);
}

bool TrayIcon::isIconVisible() const
{
    return m_tray->isVisible();
}

void TrayIcon::setPopupMenu(QMenu *menu)
{
    m_tray->setContextMenu(menu);
}

bool TrayIcon::showsBalloons() const
{
    return m_available && m_tray->isVisible() && QSystemTrayIcon::supportsMessages() && !trayIsOnTheSessionBus();
}

void TrayIcon::ShowTrayBalloon(const QString &title, const QString &text, BalloonIcon icon, int timeoutSeconds)
{
    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::Warning;
    switch (icon) {
    case BalloonIcon::None:
        kind = QSystemTrayIcon::NoIcon;
        break;
    case BalloonIcon::Info:
        kind = QSystemTrayIcon::Information;
        break;
    case BalloonIcon::Warning:
        kind = QSystemTrayIcon::Warning;
        break;
    case BalloonIcon::Error:
        kind = QSystemTrayIcon::Critical;
        break;
    }
    // Desktops break balloon lines at LF only; the texts carry lone CRs.
    QString shown = text.left(255);
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_tray->showMessage(title.left(63), shown, kind, timeoutSeconds * 1000);
}

void TrayIcon::hideBalloon()
{
    // An empty message only takes the one on screen away.
    if (showsBalloons())
        m_tray->showMessage(QString(), QString());
}

void TrayIcon::setHint(const QString &hint)
{
    const QString cut = hint.left(127);
    if (cut == m_hint)
        return;
    m_hint = cut;
    QString shown = m_hint;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_tray->setToolTip(shown);
}

bool TrayIcon::asksForHint() const
{
    if (!m_tray->isVisible())
        return false;
    if (m_embeddedIcon)
        return true;
    // Qt's embedded icon is a window of its own, which passes the tooltip
    // event on to the QSystemTrayIcon before it shows the tooltip. The icon
    // comes and goes with the notification area, so it is looked for again
    // while it is missing.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->inherits("QSystemTrayIconSys")) {
            m_embeddedIcon = window;
            return true;
        }
    }
    return false;
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tray && event->type() == QEvent::ToolTip)
        emit hintWanted();
    return QObject::eventFilter(watched, event);
}

void TrayIcon::onActivated(int reason)
{
    switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    case QSystemTrayIcon::Trigger:
        m_clickTimer.start(QApplication::doubleClickInterval());
        break;
    case QSystemTrayIcon::DoubleClick:
        m_clickTimer.stop();
        emit doubleClicked();
        break;
    default:
        break;
    }
}
