#include "alarm_signals.h"

#include "platform/alarm_sound.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include <chrono>
#include <limits>

namespace {

constexpr std::chrono::milliseconds BlinkPeriod{700};

} // namespace

AlarmSignals::AlarmSignals(AlarmMonitor &monitor, AlarmSoundPlayer &player, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_player(player)
{
    connect(&m_blinkTimer, &QTimer::timeout, this, &AlarmSignals::blink);
    connect(&m_soundTimer, &QTimer::timeout, this, &AlarmSignals::playSoundIfDue);
    start();
}

void AlarmSignals::start()
{
    m_blinkTimer.start(BlinkPeriod);
    setSoundInterval(m_soundSeconds);
}

void AlarmSignals::stop()
{
    m_blinkTimer.stop();
    m_soundTimer.stop();
}

void AlarmSignals::setPanels(QWidget *t1Panel, QWidget *t2Panel, QWidget *humidityPanel)
{
    for (const QPointer<QWidget> &old : m_panels) {
        if (old)
            old->removeEventFilter(this);
    }
    m_panels = {t1Panel, t2Panel, humidityPanel};
    for (QWidget *panel : {t1Panel, t2Panel, humidityPanel}) {
        if (!panel)
            continue;
        panel->setAutoFillBackground(true);
        setPhase(panel, PanelPhase::Normal);
        panel->installEventFilter(this);
    }
}

void AlarmSignals::setSoundInterval(int seconds)
{
    // A zero interval would make QTimer fire on every pass of the event loop;
    // here it means never.
    m_soundSeconds = seconds > 0 ? seconds : 0;
    if (m_soundSeconds == 0) {
        m_soundTimer.stop();
        return;
    }
    constexpr int longest = std::numeric_limits<int>::max() / 1000;
    m_soundTimer.start(std::min(m_soundSeconds, longest) * 1000);
}

void AlarmSignals::blink()
{
    PanelPhases phases{};
    for (int k = 0; k < 3; ++k)
        phases[k] = phaseOf(m_panels[k]);
    for (const AlarmTickAction &action : m_monitor.tick(phases)) {
        switch (action.kind) {
        case AlarmTickAction::Kind::Balloon:
            emit noticeRequested(action.balloon.title, action.balloon.text, action.balloon.seconds);
            break;
        case AlarmTickAction::Kind::Flash:
            emit flashRequested();
            break;
        case AlarmTickAction::Kind::SetPanel:
            setPhase(m_panels[static_cast<int>(action.panel)], action.phase);
            break;
        }
    }
}

void AlarmSignals::playSoundIfDue()
{
    if (m_monitor.soundDue())
        m_player.play(m_alarmSound);
}

void AlarmSignals::resetAlarmOf(QWidget *panel)
{
    for (int k = 0; k < 3; ++k) {
        if (panel && panel == m_panels[k])
            m_monitor.resetAlarm(static_cast<Watched>(k));
    }
}

void AlarmSignals::resetAllAlarms()
{
    // The flags go even where no panel shows them.
    m_monitor.resetAllAlarms();
}

PanelPhase AlarmSignals::phaseOf(const QWidget *panel)
{
    if (panel && panel->palette().color(QPalette::Window) == alarmColour())
        return PanelPhase::Red;
    return PanelPhase::Normal;
}

QColor AlarmSignals::normalColour()
{
    return QApplication::palette().color(QPalette::Button);
}

void AlarmSignals::setPhase(QWidget *panel, PanelPhase phase)
{
    if (!panel)
        return;
    const QColor colour = phase == PanelPhase::Red ? alarmColour() : normalColour();
    QPalette palette = panel->palette();
    if (palette.color(QPalette::Window) == colour)
        return;
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
}

bool AlarmSignals::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (const QPointer<QWidget> &panel : m_panels) {
            if (panel && panel == watched) {
                resetAlarmOf(panel);
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
