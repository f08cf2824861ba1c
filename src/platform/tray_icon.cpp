#include "tray_icon.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(const QIcon &icon, QObject *parent)
    : QObject(parent), m_tray(new QSystemTrayIcon(icon, this))
{
    m_clickTimer.setSingleShot(true);
    connect(&m_clickTimer, &QTimer::timeout, this, &TrayIcon::clicked);
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onActivated(static_cast<int>(reason)); });
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, &TrayIcon::balloonClicked);
    m_tray->installEventFilter(this);
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setIconVisible(bool visible)
{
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

void TrayIcon::ShowTrayBalloon(const QString &title, const QString &text, BalloonIcon icon, int timeoutSeconds)
{
    m_lastBalloon = {title.left(63), text.left(255), timeoutSeconds * 1000};
    ++m_balloonCount;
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
    QString shown = m_lastBalloon.text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_tray->showMessage(m_lastBalloon.title, shown, kind, m_lastBalloon.timeoutMs);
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
