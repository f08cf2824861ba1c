/*
 * Latches alarm flags when a reading reaches or passes its limits and calls the m_raised callback
 * so listeners can refresh. tick() turns the latched flags and enables into per-tick actions:
 * balloons, at most one flash, and panel phases. soundDue() combines the same flags and enables
 * with the no-data alarm. watchdogTick() builds the no-data balloon and latches that alarm.
 */
#include "alarm_monitor.h"

QString AlarmBalloonTitle(Watched w)
{
    switch (w) {
    case Watched::Humidity: return QStringLiteral("Влажность");
    case Watched::T2: return QStringLiteral("Температура T2");
    case Watched::T1: return QStringLiteral("Температура T1");
    }
    return {};
}

void AlarmMonitor::setEnables(const AlarmEnables &enables)
{
    m_enables = enables;
    // When the edition has no no-data sound, the sound stays off whatever the caller asked, so
    // watchdogTick and soundDue can never latch or sound it.
    if (!m_hasNoDataSound)
        m_enables.NoDataSound = false;
    // The callback runs on every call, even when the enables did not change.
    if (m_raised)
        m_raised();
}

bool AlarmMonitor::enabled(Watched w) const
{
    switch (w) {
    case Watched::T1: return m_enables.AlarmEnabledT1;
    case Watched::T2: return m_enables.AlarmEnabledT2;
    case Watched::Humidity: return m_enables.AlarmEnabledHM;
    }
    return false;
}

// Limits are inclusive: with T1_HI at 380, a T1 of 380 latches. Flags are only set here, never
// cleared, so the callback runs only when one is newly set.
void AlarmMonitor::CheckAlarmLimits(int T1, int T2, int HM)
{
    const std::array<bool, 3> before = m_alarm;
    if (T1 >= m_limits.T1_HI || T1 <= m_limits.T1_LOW)
        m_alarm[index(Watched::T1)] = true;
    if (T2 >= m_limits.T2_HI || T2 <= m_limits.T2_LOW)
        m_alarm[index(Watched::T2)] = true;
    if (HM >= m_limits.T3_HI || HM <= m_limits.T3_LOW)
        m_alarm[index(Watched::Humidity)] = true;
    if (m_alarm != before && m_raised)
        m_raised();
}

std::vector<AlarmTickAction> AlarmMonitor::tick(const PanelPhases &phases) const
{
    std::vector<AlarmTickAction> actions;
    // The flash rule looks at the flags alone: a latched humidity alarm keeps
    // the temperature steps from flashing even with its enable off. A step may
    // flash only when no step before it in this tick has a flag set, hence at
    // most one flash per tick.
    const bool mayFlash[3] = {
        !AlarmT2() && !AlarmHM(),   // T1
        !AlarmHM(),                 // T2
        true,                       // humidity
    };
    for (Watched w : {Watched::Humidity, Watched::T2, Watched::T1}) {
        AlarmTickAction setPanel;
        setPanel.kind = AlarmTickAction::Kind::SetPanel;
        setPanel.panel = w;
        setPanel.phase = PanelPhase::Normal;
        if (alarm(w) && enabled(w)) {
            AlarmTickAction balloon;
            balloon.kind = AlarmTickAction::Kind::Balloon;
            balloon.balloon = {AlarmBalloonTitle(w), AlarmBalloonText, AlarmBalloonSeconds};
            actions.push_back(balloon);
            // A panel already Red goes back to Normal, so an alarmed panel alternates between Red
            // and Normal on successive ticks.
            if (phases[index(w)] == PanelPhase::Normal) {
                if (mayFlash[index(w)]) {
                    AlarmTickAction flash;
                    flash.kind = AlarmTickAction::Kind::Flash;
                    actions.push_back(flash);
                }
                setPanel.phase = PanelPhase::Red;
            }
        }
        actions.push_back(setPanel);
    }
    return actions;
}

bool AlarmMonitor::soundDue() const
{
    return (AlarmT1() && m_enables.AlarmEnabledT1) || (AlarmT2() && m_enables.AlarmEnabledT2)
        || (AlarmHM() && m_enables.AlarmEnabledHM)
        || (m_hasNoDataSound && m_noDataAlarm && m_enables.NoDataSound);
}

std::optional<AlarmBalloon> AlarmMonitor::watchdogTick(bool portOpen, const QString &portName)
{
    // With the signal off there is neither a notice nor a latched no-data alarm.
    if (!m_enables.NoDataSignal)
        return std::nullopt;
    QString text = NoDataBalloonText;
    if (!portOpen)
        text += QStringLiteral("\rНе открыт ком порт \"") + portName + QStringLiteral("\".");
    if (m_hasNoDataSound && m_enables.NoDataSound)
        m_noDataAlarm = true;
    return AlarmBalloon{NoDataBalloonTitle, text, AlarmBalloonSeconds};
}

// Clears only the three reading flags; the no-data alarm is left as it is.
void AlarmMonitor::resetAllAlarms()
{
    resetAlarm(Watched::T1);
    resetAlarm(Watched::T2);
    resetAlarm(Watched::Humidity);
}
