/*
 * Makes a window's taskbar entry ask for attention and stop asking. invert() flips a remembered
 * on/off state, but only while the window is visible and not being looked at; otherwise it clears
 * the state. apply() passes the state on to the display. On X11 it sends the window manager an
 * EWMH state request and rewrites the ICCCM urgency flag. Elsewhere it can only switch the state
 * on, through QApplication::alert. The event filter ends the state when the window is activated,
 * so apply() always reflects m_on.
 */
#include "taskbar_attention.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#ifdef INCUMON_WITH_XCB
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {
constexpr std::uint32_t UrgencyHint = 1u << 8; // XUrgencyHint of WM_HINTS' flags
// WM_HINTS is read and written as this many 32-bit fields.
constexpr int WmHintsLength = 9;
constexpr std::uint32_t NetWmStateRemove = 0;
constexpr std::uint32_t NetWmStateAdd = 1;
constexpr std::uint32_t SourceApplication = 1;

xcb_connection_t *x11Connection()
{
    auto *app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// Asks the window manager to add or remove the state (EWMH), and sets or
// clears the urgency hint that older panels read (ICCCM).
void setX11Attention(xcb_connection_t *connection, xcb_window_t window, bool on)
{
    // Interned once, on the first call, and reused for every later call.
    static const xcb_atom_t netWmState = internAtom(connection, "_NET_WM_STATE");
    static const xcb_atom_t demandsAttention = internAtom(connection, "_NET_WM_STATE_DEMANDS_ATTENTION");

    // The state request goes to the root window, which is found through the window's tree; without
    // a reply nothing is changed.
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!tree)
        return;
    const xcb_window_t root = tree->root;
    std::free(tree);

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = netWmState;
    // Data words are the action, the state atom, no second property, and a source indication of a
    // normal application.
    message.data.data32[0] = on ? NetWmStateAdd : NetWmStateRemove;
    message.data.data32[1] = demandsAttention;
    message.data.data32[3] = SourceApplication;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));

    // The hints are read first, so that every field except the urgency flag keeps its value; a
    // window without WM_HINTS starts from all zeros.
    std::array<std::uint32_t, WmHintsLength> hints{};
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, WmHintsLength);
    if (xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32) {
            // A longer property is cut to nine fields, a shorter one leaves the remaining fields
            // zero.
            const int length = std::min(xcb_get_property_value_length(reply) / 4, WmHintsLength);
            std::memcpy(hints.data(), xcb_get_property_value(reply), std::size_t(length) * 4);
        }
        std::free(reply);
    }
    hints[0] = on ? (hints[0] | UrgencyHint) : (hints[0] & ~UrgencyHint);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        WmHintsLength, hints.data());
    xcb_flush(connection);
}
} // namespace
#endif

TaskbarAttention::TaskbarAttention(QWidget &window, QObject *parent)
    : QObject(parent), m_window(window)
{
    m_window.installEventFilter(this);
}

void TaskbarAttention::invert()
{
    const bool lookedAt = m_window.isActiveWindow() && !m_window.isMinimized();
    // A hidden window or one being looked at gets no flash, only a clear.
    if (!m_window.isVisible() || lookedAt) {
        clear();
        return;
    }
    m_on = !m_on;
    apply(m_on);
}

void TaskbarAttention::clear()
{
    if (!m_on)
        return;
    m_on = false;
    apply(false);
}

void TaskbarAttention::apply(bool on)
{
#ifdef INCUMON_WITH_XCB
    if (xcb_connection_t *connection = x11Connection()) {
        if (QWindow *handle = m_window.windowHandle())
            setX11Attention(connection, static_cast<xcb_window_t>(handle->winId()), on);
        // Under X11 the alert fallback is never used, even when the window has no native handle
        // yet.
        return;
    }
#endif
    // Turning off does nothing here; Qt ends a zero-timeout alert itself when the window is
    // activated.
    if (on)
        QApplication::alert(&m_window, 0);
}

bool TaskbarAttention::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_window && event->type() == QEvent::WindowActivate)
        clear();
    return QObject::eventFilter(watched, event);
}
