#pragma once

#include "core/alarm_monitor.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>

class AlarmSoundPlayer;
class QWidget;

// The signalling side of the alarms: the blink timer that blinks the value
// panels and asks for the alarm notices and the taskbar flash, the sound
// timer that replays the alarm sound, and the alarm resets. The decisions
// come from the AlarmMonitor; this class only carries them out.
//
// The monitor and the player must outlive this object; the panels are
// watched with QPointer. Both timers run from construction on (the blink
// timer only while it has something to show).
//
// A panel's background colour is its blink phase: the palette's button colour
// (normal) or pure red. setPanels() gives the panels an opaque background of
// the button colour, and a double click on a panel resets its alarm.
class AlarmSignals : public QObject
{
    Q_OBJECT
public:
    explicit AlarmSignals(AlarmMonitor &monitor, AlarmSoundPlayer &player, QObject *parent = nullptr);
    ~AlarmSignals() override;

    // The panels of T1, T2 and humidity, in that order.
    void setPanels(QWidget *t1Panel, QWidget *t2Panel, QWidget *humidityPanel);

    // The wav file replayed while an alarm stands.
    void setAlarmSound(const QString &path) { m_alarmSound = path; }
    QString alarmSound() const { return m_alarmSound; }
    // Replay period in whole seconds; 0 or less never replays. Takes effect at
    // once and restarts the period.
    void setSoundInterval(int seconds);
    int soundInterval() const { return m_soundSeconds; }

    // Both timers (blinking every 700 ms, sound every soundInterval()). The
    // blink timer rests while no alarm is to be shown and every panel has its
    // normal colour, and starts again when that changes.
    void start();
    void stop();
    const QTimer &blinkTimer() const { return m_blinkTimer; }
    const QTimer &soundTimer() const { return m_soundTimer; }

    // Blink phase held by a panel's colour.
    static PanelPhase phaseOf(const QWidget *panel);
    static QColor normalColour();
    static QColor alarmColour() { return QColor(0xFF, 0x00, 0x00); }

public slots:
    // One tick of each timer.
    void blink();
    void playSoundIfDue();
    // Clears the alarm of the quantity the panel shows.
    void resetAlarmOf(QWidget *panel);
    void resetAllAlarms();

signals:
    // A notice for the user, with the warning icon, shown for `seconds`.
    void noticeRequested(const QString &title, const QString &text, int seconds);
    // One flash of the taskbar button.
    void flashRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPhase(QWidget *panel, PanelPhase phase);
    void wakeBlinking();
    bool anythingToShow() const;

    AlarmMonitor &m_monitor;
    AlarmSoundPlayer &m_player;
    std::array<QPointer<QWidget>, 3> m_panels;   // indexed by Watched
    QTimer m_blinkTimer;
    QTimer m_soundTimer;   // stopped while the period is 0
    QString m_alarmSound;
    bool m_running = false; // between start() and stop()
    int m_soundSeconds = 3; // until the configuration says otherwise
};
