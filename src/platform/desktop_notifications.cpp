/*
 * Sends the program's notices to the session bus notification server with asynchronous calls, one
 * call at a time. show() stores the notice in m_held and sendNext() either asks GetCapabilities
 * first (once per server registration) or sends Notify. Each reply slot clears m_callPending and
 * calls sendNext() again, so a notice held meanwhile goes out after the reply. A service watcher
 * and the proxy's signals keep m_registered, m_shownId and the refusal flag in step with the
 * server. An error reply marks the server refused and hands the notice back through failed().
 */
#include "desktop_notifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QCoreApplication>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr char kInterface[] = "org.freedesktop.Notifications";
// A server that has not answered by then is taken for absent; the notice goes
// another way instead of waiting.
constexpr int kCallTimeoutMs = 5000;
// On the way out the program waits no longer than this for the server.
constexpr int kWithdrawTimeoutMs = 500;
const QString kDefaultAction = QStringLiteral("default");

// Escapes the three characters that body markup treats specially, with & first so the entities
// added after it are not escaped again; for example "a<b" becomes "a&lt;b".
QString escapeMarkup(QString text)
{
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}
} // namespace

// The server's signals as Qt signals: QtDBus subscribes to a D-Bus signal of
// the same name once something connects to one of these.
class NotificationsProxy : public QDBusAbstractInterface
{
    Q_OBJECT
public:
    explicit NotificationsProxy(const QDBusConnection &bus, QObject *parent)
        : QDBusAbstractInterface(kService, kPath, kInterface, bus, parent)
    {
    }

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);
};

DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QString desktopEntry, QObject *parent)
    : QObject(parent), m_bus(bus), m_desktopEntry(std::move(desktopEntry))
{
    // Without a connected bus no proxy is made, so isAvailable() stays false and every notice is
    // handed back through failed().
    if (!m_bus.isConnected() || !m_bus.interface())
        return;
    m_watcher = new QDBusServiceWatcher(kService, m_bus,
                                        QDBusServiceWatcher::WatchForRegistration
                                            | QDBusServiceWatcher::WatchForUnregistration,
                                        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        m_registered = true;
        // A newly registered server gets a fresh chance after a refusal, and its capabilities are
        // asked for again before the next Notify.
        m_refused = false;
        m_capabilitiesKnown = false; // another server may read other things
    });
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        m_registered = false;
        // The ids of a server that left mean nothing to the next one, so no replacement id or
        // click is matched against them.
        m_shownId = 0;
    });
    // These are blocking lookups, done once here; after this the watcher keeps m_registered
    // current.
    m_registered = m_bus.interface()->isServiceRegistered(kService).value();
    // Many desktops start their server only when the first notice comes.
    m_activatable = m_bus.interface()->activatableServiceNames().value().contains(kService);

    m_proxy = new NotificationsProxy(m_bus, this);
    connect(m_proxy, &NotificationsProxy::ActionInvoked, this, &DesktopNotifications::onActionInvoked);
    connect(m_proxy, &NotificationsProxy::NotificationClosed, this, &DesktopNotifications::onClosed);
}

DesktopNotifications::~DesktopNotifications() = default;

bool DesktopNotifications::isAvailable() const
{
    // A refusal outweighs registration: a refused server counts as absent until serviceRegistered
    // clears m_refused.
    return m_proxy && (m_registered || m_activatable) && !m_refused;
}

void DesktopNotifications::show(const Notice &notice)
{
    // Overwrites any notice still held, so between two replies only the newest notice survives.
    m_held = notice;
    sendNext();
}

void DesktopNotifications::sendNext()
{
    // While a call is outstanding the notice stays held; the reply slot calls sendNext() again.
    if (m_callPending || !m_held)
        return;
    if (!isAvailable()) {
        const Notice notice = *m_held;
        m_held.reset();
        emit failed(notice);
        return;
    }
    // Set before either call, so a show() during the wait only replaces m_held.
    m_callPending = true;
    if (!m_capabilitiesKnown) {
        const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, QLatin1String(kInterface),
                                                                QStringLiteral("GetCapabilities"));
        auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, kCallTimeoutMs), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, &DesktopNotifications::onCapabilities);
        // The notice stays in m_held, and onCapabilities() sends it once the answer is in.
        return;
    }

    const Notice notice = *m_held;
    m_held.reset();
    QVariantMap hints;
    // Urgency goes as a byte (uchar): 2 for a critical notice, 1 for a normal one.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(notice.critical ? 2 : 1));
    if (!m_desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, QLatin1String(kInterface),
                                                          QStringLiteral("Notify"));
    // Notify takes, in order: the application name, the id to replace (0 for a new notice), the
    // icon, the summary, the body, actions as key/label pairs, hints and the timeout in
    // milliseconds. The "default" key is what onActionInvoked() checks.
    message << QCoreApplication::applicationName() << m_shownId << QStringLiteral("dialog-warning") << notice.title
            << (m_bodyMarkup ? escapeMarkup(notice.text) : notice.text)
            << QStringList{kDefaultAction, QStringLiteral("Показать")} << hints << notice.timeoutMs;
    auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kCallTimeoutMs), this);
    // The notice is captured by value, so a refusal can hand it back even when nothing newer is
    // held.
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher *finished) { onNotified(finished, notice); });
}

void DesktopNotifications::onCapabilities(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    m_callPending = false;
    const QDBusPendingReply<QStringList> reply = *call;
    if (reply.isError()) {
        // A failed GetCapabilities counts as a refusal. The sendNext() that follows then hands the
        // held notice back through failed().
        m_refused = true;
    } else {
        m_capabilitiesKnown = true;
        m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    }
    sendNext();
}

void DesktopNotifications::onNotified(QDBusPendingCallWatcher *call, const Notice &notice)
{
    call->deleteLater();
    m_callPending = false;
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        m_refused = true;
        // With the id forgotten, withdraw() does nothing and the next Notify asks for a new notice
        // instead of replacing one.
        m_shownId = 0;
        // Only the newest notice matters: it replaces this one anyway.
        const Notice newest = m_held.value_or(notice);
        m_held.reset();
        emit failed(newest);
        return;
    }
    // The server's id for the notice. It is sent back as the id to replace, so repeated notices
    // stay one notice.
    m_shownId = reply.value();
    sendNext();
}

void DesktopNotifications::withdraw()
{
    m_held.reset();
    // Nothing is shown, or there is no bus: there is nothing to close.
    if (m_shownId == 0 || !m_proxy)
        return;
    QDBusMessage close = QDBusMessage::createMethodCall(kService, kPath, QLatin1String(kInterface),
                                                        QStringLiteral("CloseNotification"));
    close << m_shownId;
    // Cleared before the blocking call, so a close that fails or comes late still leaves no id to
    // replace or to match a click against.
    m_shownId = 0;
    // Blocks for at most kWithdrawTimeoutMs, and the reply is not examined.
    m_bus.call(close, QDBus::Block, kWithdrawTimeoutMs);
}

void DesktopNotifications::onActionInvoked(uint id, const QString &action)
{
    // Id 0 never names a shown notice, so a signal carrying 0 is ignored even while m_shownId is
    // 0. A click on another program's notice carries another id.
    if (id != 0 && id == m_shownId && action == kDefaultAction)
        emit clicked();
}

void DesktopNotifications::onClosed(uint id, uint)
{
    // A closed notice is not replaced; the next Notify creates a new one.
    if (id == m_shownId)
        m_shownId = 0;
}

#include "desktop_notifications.moc"
