#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// The six alarm limits. Temperatures in whole tenths of a degree Celsius;
// T3_HI and T3_LOW keep their configuration-key names although they bound the
// relative humidity in whole percent, not the wet temperature T3.
struct AlarmLimits
{
    int T1_HI = 0;
    int T1_LOW = 0;
    int T2_HI = 0;
    int T2_LOW = 0;
    int T3_HI = 0;
    int T3_LOW = 0;

    bool operator==(const AlarmLimits &o) const
    {
        return T1_HI == o.T1_HI && T1_LOW == o.T1_LOW && T2_HI == o.T2_HI && T2_LOW == o.T2_LOW
            && T3_HI == o.T3_HI && T3_LOW == o.T3_LOW;
    }
    bool operator!=(const AlarmLimits &o) const { return !(*this == o); }
};

// What the user allows to be signalled. Mirrors configuration keys and the
// settings dialog; new values act from the next tick.
struct AlarmEnables
{
    bool AlarmEnabledT1 = true;
    bool AlarmEnabledT2 = true;
    bool AlarmEnabledHM = true;
    bool NoDataSignal = false;
    bool NoDataSound = false;   // ignored by the edition without the no-data sound option
};

// The three watched quantities. The values index the value panels: the first
// shows T1, the second T2 and the third the wet temperature with the humidity.
enum class Watched { T1 = 0, T2 = 1, Humidity = 2 };

// A panel's blink phase: the button-face colour or pure red.
enum class PanelPhase { Normal, Red };

using PanelPhases = std::array<PanelPhase, 3>;   // indexed by Watched

struct AlarmBalloon
{
    QString title;
    QString text;
    int seconds = 10;

    bool operator==(const AlarmBalloon &o) const
    {
        return title == o.title && text == o.text && seconds == o.seconds;
    }
};

// One step of an alarm tick, to be carried out in list order.
struct AlarmTickAction
{
    enum class Kind { Balloon, Flash, SetPanel };
    Kind kind = Kind::SetPanel;
    Watched panel = Watched::T1;            // SetPanel
    PanelPhase phase = PanelPhase::Normal;  // SetPanel
    AlarmBalloon balloon;                   // Balloon
};

// Balloon texts of the alarm timer and the no-data watchdog. The temperature
// titles write "T1", "T2" with the Latin letter T.
QString AlarmBalloonTitle(Watched w);
inline const QString AlarmBalloonText = QStringLiteral("За пределами допустимых значений!");
inline const QString NoDataBalloonTitle = QStringLiteral("Внимание!");
inline const QString NoDataBalloonText = QStringLiteral("Нет данных от инкубатора.");
constexpr int AlarmBalloonSeconds = 10;

// The alarm rules: the six limits, the latched flags and the enables, and the
// decisions of the three signalling timers as plain functions of that state,
// so they are testable without timers, panels or a tray.
//
// Flags are set only by CheckAlarmLimits and the watchdog step and cleared
// only by the resets and bytesDelivered(). Single-threaded: every call comes
// from the user-interface thread.
class AlarmMonitor
{
public:
    // hasNoDataSound is false for the edition without the no-data sound option;
    // there NoDataSound and NoDataAlarm never become true.
    explicit AlarmMonitor(bool hasNoDataSound = true) : m_hasNoDataSound(hasNoDataSound) {}

    bool hasNoDataSound() const { return m_hasNoDataSound; }

    const AlarmLimits &limits() const { return m_limits; }
    void setLimits(const AlarmLimits &limits) { m_limits = limits; }

    const AlarmEnables &enables() const { return m_enables; }
    void setEnables(const AlarmEnables &enables);

    bool AlarmT1() const { return m_alarm[0]; }
    bool AlarmT2() const { return m_alarm[1]; }
    bool AlarmHM() const { return m_alarm[2]; }
    bool NoDataAlarm() const { return m_noDataAlarm; }
    bool alarm(Watched w) const { return m_alarm[index(w)]; }
    bool enabled(Watched w) const;

    // Every accepted frame: T1, T2 in tenths of a degree, HM in percent (-1
    // outside the humidity table). A value equal to a limit is out of range.
    // Only sets flags, whatever the enables say.
    void CheckAlarmLimits(int T1, int T2, int HM);

    // One tick of the blink timer given the panels' present phases: for
    // humidity, T2, T1 in that order a balloon, at most one flash in the whole
    // tick, and the panel's new phase. Changes no state.
    std::vector<AlarmTickAction> tick(const PanelPhases &phases) const;

    // One tick of the sound timer: whether the alarm sound is to be started.
    bool soundDue() const;

    // One tick of the no-data watchdog (the caller discards the partial frame
    // itself, always). Returns the balloon to show, if any, and raises
    // NoDataAlarm when the no-data sound option is on.
    std::optional<AlarmBalloon> watchdogTick(bool portOpen, const QString &portName);

    // Double click on a panel clears that quantity's flag; the menu reset
    // clears all three. NoDataAlarm is left alone: only arriving bytes clear it.
    void resetAlarm(Watched w) { m_alarm[index(w)] = false; }
    void resetAllAlarms();

    // Every delivery of bytes from the port.
    void bytesDelivered() { m_noDataAlarm = false; }

    // Told whenever a T1, T2 or humidity flag goes up or the enables change:
    // the blink timer, which rests while nothing is to be shown, starts again.
    void setRaisedListener(std::function<void()> listener) { m_raised = std::move(listener); }

private:
    static constexpr int index(Watched w) { return static_cast<int>(w); }

    bool m_hasNoDataSound = true;
    AlarmLimits m_limits;
    AlarmEnables m_enables;
    std::array<bool, 3> m_alarm{};   // indexed by Watched
    bool m_noDataAlarm = false;
    std::function<void()> m_raised;
};
