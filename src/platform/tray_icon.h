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
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    enum class BalloonIcon { None, Info, Warning, Error };
    struct Balloon
    {
        QString title;
        QString text;
        int timeoutMs = 0;
    };

    explicit TrayIcon(const QIcon &icon, QObject *parent = nullptr);
    ~TrayIcon() override;

    void setIconVisible(bool visible);
    bool isIconVisible() const;
    void setPopupMenu(QMenu *menu);

    // Replaces any balloon on screen. The title is cut to 63 characters and
    // the text to 255; the timeout is given in seconds.
    void ShowTrayBalloon(const QString &title, const QString &text, BalloonIcon icon, int timeoutSeconds);
    // The last balloon asked for, and how many were asked for (for tests and
    // for the status line when the desktop has no notification area).
    Balloon lastBalloon() const { return m_lastBalloon; }
    int balloonCount() const { return m_balloonCount; }

    // The tooltip is cut to 127 characters; a lone CR breaks the line.
    void setHint(const QString &hint);
    QString hint() const { return m_hint; }
    // Whether the desktop asks for the tooltip (hintWanted) before it shows
    // it: so it does where Qt's own icon sits embedded in the notification
    // area (X11 system tray). A notification area that reads the tooltip over
    // D-Bus whenever it likes must be kept current with setHint.
    bool asksForHint() const;

signals:
    void clicked();
    void doubleClicked();
    void balloonClicked();
    // The mouse rests on the icon and its tooltip is about to show: a receiver
    // that calls setHint now has its text shown.
    void hintWanted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onActivated(int reason);

    QSystemTrayIcon *m_tray = nullptr;
    QTimer m_clickTimer;
    Balloon m_lastBalloon;
    int m_balloonCount = 0;
    QString m_hint;
    mutable QPointer<QObject> m_embeddedIcon;
};
