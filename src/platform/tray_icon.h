#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QMenu;
class QSystemTrayIcon;

// The notification-area icon: balloons, tooltip, popup menu and click events.
// A single click is reported only once the double-click time has passed
// without a second click, so a double click never also counts as a click.
//
// Not every desktop has a notification area (a stock GNOME has none, a bare
// window manager neither), and one may come or go while the program runs
// (a panel restarted). isAvailable() says whether there is one now, and
// availabilityChanged follows it; while there is none, the icon waits and
// appears with the area.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    enum class BalloonIcon { None, Info, Warning, Error };
    // Answers whether the desktop has a notification area now.
    using AvailabilityProbe = bool (*)();

    explicit TrayIcon(const QIcon &icon, QObject *parent = nullptr);
    ~TrayIcon() override;

    void setIconVisible(bool visible);
    bool isIconVisible() const;
    void setPopupMenu(QMenu *menu);

    bool isAvailable() const { return m_available; }
    // Whether a balloon of this icon reaches the screen: the icon sits in a
    // notification area that draws its own balloons (one that hands them on
    // to the desktop's notification server shows nothing without one).
    bool showsBalloons() const;

    // Shows a balloon at the icon, replacing any balloon on screen. The title
    // is cut to 63 characters and the text to 255; the timeout is in seconds.
    void ShowTrayBalloon(const QString &title, const QString &text, BalloonIcon icon, int timeoutSeconds);
    // Takes a balloon of this icon off the screen.
    void hideBalloon();

    // The tooltip is cut to 127 characters; a lone CR breaks the line.
    void setHint(const QString &hint);
    QString hint() const { return m_hint; }
    // Whether the desktop asks for the tooltip (hintWanted) before it shows
    // it: so it does where Qt's own icon sits embedded in the notification
    // area (X11 system tray). A notification area that reads the tooltip over
    // D-Bus whenever it likes must be kept current with setHint.
    bool asksForHint() const;

    // The probe every icon asks from now on; the default asks the desktop.
    // Tests without a desktop stand in for one here.
    static void setAvailabilityProbe(AvailabilityProbe probe);
    // Asks the probe now instead of at the next look.
    void checkAvailability();

signals:
    void clicked();
    void doubleClicked();
    void balloonClicked();
    void availabilityChanged(bool available);
    // The mouse rests on the icon and its tooltip is about to show: a receiver
    // that calls setHint now has its text shown.
    void hintWanted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onActivated(int reason);

    QSystemTrayIcon *m_tray = nullptr;
    QTimer m_clickTimer;
    QTimer m_availabilityTimer;
    bool m_available = false;
    QString m_hint;
    mutable QPointer<QObject> m_embeddedIcon;
};
