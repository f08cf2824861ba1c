#pragma once

#include "core/alarm_monitor.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>

class AlarmSoundPlayer;
class QWidget;

// The signalling side of the alarms: the two timers of the main window that
// blink the value panels, show the alarm balloons, flash the taskbar button
// and replay the alarm sound, plus the alarm resets. The decisions come from
// the AlarmMonitor; this class only carries them out.
//
// The monitor and the player must outlive this object; the panels are
// watched with QPointer. Both timers run from construction on.
//
// A panel's background colour is its blink phase: the palette's button colour
// (normal) or pure red. setPanels() gives the panels an opaque background of
// the button colour and routes their double clicks to Panel1DblClick.
class AlarmSignals : public QObject
{
    Q_OBJECT
public:
    using BalloonHandler = std::function<void(const QString &title, const QString &text, int seconds)>;

    explicit AlarmSignals(AlarmMonitor &monitor, AlarmSoundPlayer &player, QObject *parent = nullptr);

    QTimer TimerAlarm;          // 700 ms
    QTimer TimerAlarmSound;     // replay period; stopped while the period is 0

    void setPanels(QWidget *panel1, QWidget *panel2, QWidget *panel3);
    // Tray balloon with the warning icon; the tray shell cuts title and text.
    void setBalloonHandler(BalloonHandler show);
    // One flash of the taskbar button; default QApplication::alert on the
    // panels' window.
    void setFlashHandler(std::function<void()> flash);

    // The wav file replayed while an alarm stands.
    void setAlarmSound(const QString &path) { m_alarmSound = path; }
    QString alarmSound() const { return m_alarmSound; }
    // Replay period in whole seconds (TimeSound); 0 or less never replays.
    // Takes effect at once and restarts the period.
    void setSoundInterval(int seconds);
    int soundInterval() const { return m_soundSeconds; }

    // Handlers.
    void TimerAlarmTimer();
    void TimerAlarmSoundTimer();
    void Panel1DblClick(QWidget *sender);
    void N21Click();

    // Blink phase held by a panel's colour.
    static PanelPhase phaseOf(const QWidget *panel);
    static QColor normalColour();
    static QColor alarmColour() { return QColor(0xFF, 0x00, 0x00); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPhase(QWidget *panel, PanelPhase phase);

    AlarmMonitor &m_monitor;
    AlarmSoundPlayer &m_player;
    std::array<QPointer<QWidget>, 3> m_panels;   // indexed by Watched
    BalloonHandler m_showBalloon;
    std::function<void()> m_flash;
    QString m_alarmSound;
    int m_soundSeconds = 3;
};
