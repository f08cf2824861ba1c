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
    m_blinkTimer.setInterval(BlinkPeriod);
    m_monitor.setRaisedListener([this] { wakeBlinking(); });
    start();
}

AlarmSignals::~AlarmSignals()
{
    m_monitor.setRaisedListener({});
}

void AlarmSignals::start()
{
    m_running = true;
    m_blinkTimer.start();
    setSoundInterval(m_soundSeconds);
}

void AlarmSignals::stop()
{
    m_running = false;
    m_blinkTimer.stop();
    m_soundTimer.stop();
}

// A tick with no alarm to show and every panel in its normal colour changes
// nothing, and a monitor left running for weeks would still wake up for it
// every 700 ms; the timer rests instead until a flag goes up, the enables
// change or the panels' colours do. The first tick then comes a period after
// that, as it could before.
void AlarmSignals::wakeBlinking()
{
    if (m_running && !m_blinkTimer.isActive())
        m_blinkTimer.start();
}

bool AlarmSignals::anythingToShow() const
{
    for (Watched w : {Watched::T1, Watched::T2, Watched::Humidity}) {
        if (m_monitor.alarm(w) && m_monitor.enabled(w))
            return true;
    }
    const QColor normal = normalColour();
    for (const QPointer<QWidget> &panel : m_panels) {
        if (panel && panel->palette().color(QPalette::Window) != normal)
            return true;
    }
    return false;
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
    if (!anythingToShow())
        m_blinkTimer.stop();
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
    } else if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) {
        // A new button colour is a new normal colour for the panels.
        wakeBlinking();
    }
    return QObject::eventFilter(watched, event);
}
