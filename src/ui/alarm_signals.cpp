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
constexpr int DefaultSoundSeconds = 3;
// Long enough to be seen, short enough to count as one flash.
constexpr int FlashMilliseconds = 500;

} // namespace

AlarmSignals::AlarmSignals(AlarmMonitor &monitor, AlarmSoundPlayer &player, QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_player(player)
{
    TimerAlarm.setObjectName(QStringLiteral("TimerAlarm"));
    TimerAlarmSound.setObjectName(QStringLiteral("TimerAlarmSound"));
    connect(&TimerAlarm, &QTimer::timeout, this, &AlarmSignals::TimerAlarmTimer);
    connect(&TimerAlarmSound, &QTimer::timeout, this, &AlarmSignals::TimerAlarmSoundTimer);

    m_flash = [this] {
        QWidget *anyPanel = m_panels[0] ? m_panels[0].data() : m_panels[1] ? m_panels[1].data() : m_panels[2].data();
        if (anyPanel)
            QApplication::alert(anyPanel->window(), FlashMilliseconds);
    };

    TimerAlarm.start(BlinkPeriod);
    setSoundInterval(DefaultSoundSeconds);
}

void AlarmSignals::setPanels(QWidget *panel1, QWidget *panel2, QWidget *panel3)
{
    for (const QPointer<QWidget> &old : m_panels) {
        if (old)
            old->removeEventFilter(this);
    }
    m_panels = {panel1, panel2, panel3};
    for (QWidget *panel : {panel1, panel2, panel3}) {
        if (!panel)
            continue;
        panel->setAutoFillBackground(true);
        setPhase(panel, PanelPhase::Normal);
        panel->installEventFilter(this);
    }
}

void AlarmSignals::setBalloonHandler(BalloonHandler show)
{
    m_showBalloon = std::move(show);
}

void AlarmSignals::setFlashHandler(std::function<void()> flash)
{
    m_flash = std::move(flash);
}

void AlarmSignals::setSoundInterval(int seconds)
{
    // A zero interval would make QTimer fire on every pass of the event loop;
    // here it means never.
    m_soundSeconds = seconds > 0 ? seconds : 0;
    if (m_soundSeconds == 0) {
        TimerAlarmSound.stop();
        return;
    }
    constexpr int longest = std::numeric_limits<int>::max() / 1000;
    TimerAlarmSound.start(std::min(m_soundSeconds, longest) * 1000);
}

void AlarmSignals::TimerAlarmTimer()
{
    PanelPhases phases{};
    for (int k = 0; k < 3; ++k)
        phases[k] = phaseOf(m_panels[k]);
    for (const AlarmTickAction &action : m_monitor.tick(phases)) {
        switch (action.kind) {
        case AlarmTickAction::Kind::Balloon:
            if (m_showBalloon)
                m_showBalloon(action.balloon.title, action.balloon.text, action.balloon.seconds);
            break;
        case AlarmTickAction::Kind::Flash:
            if (m_flash)
                m_flash();
            break;
        case AlarmTickAction::Kind::SetPanel:
            setPhase(m_panels[static_cast<int>(action.panel)], action.phase);
            break;
        }
    }
}

void AlarmSignals::TimerAlarmSoundTimer()
{
    if (m_monitor.soundDue())
        m_player.play(m_alarmSound);
}

void AlarmSignals::Panel1DblClick(QWidget *sender)
{
    if (sender && sender == m_panels[0])
        m_monitor.resetAlarm(Watched::T1);
    if (sender && sender == m_panels[1])
        m_monitor.resetAlarm(Watched::T2);
    if (sender && sender == m_panels[2])
        m_monitor.resetAlarm(Watched::Humidity);
}

void AlarmSignals::N21Click()
{
    Panel1DblClick(m_panels[0]);
    Panel1DblClick(m_panels[1]);
    Panel1DblClick(m_panels[2]);
    // Without panels the menu reset must still clear the flags.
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
                Panel1DblClick(panel);
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
