#pragma once

#include <QString>

// The program-wide values that the settings dialog changes in the running
// program when the user confirms it. The main window owns those values and
// implements this; the dialog only calls it from its "Да" handler, each setter
// at most once per confirmation, in the order listed below. A failure part-way
// through the confirmation leaves the setters after it uncalled.
//
// Implementations must not throw from the setters: by the time one is called
// the matching keys are already in the configuration file.
class RunningSettings
{
public:
    virtual ~RunningSettings() = default;

    // The running AlarmSound, which may be newer than the file's Alarm/Sound
    // (that key is written only when the main window closes).
    virtual QString alarmSound() const = 0;

    // NoDataSignal: the no-data watchdog shows its balloon.
    virtual void setNoDataSignal(bool on) = 0;
    // The tray icon's minimise-to-tray, effective at once.
    virtual void setMinimizeToTray(bool on) = 0;
    // StatsPeriod, in minutes (0 to 60), with the statistics timer TimerSaveFile:
    // 0 stops the timer; any other value runs it with minutes × 60000 ms. A
    // timer already running with that interval keeps counting from where it
    // was; a stopped timer or a changed interval (re)starts it now.
    virtual void setStatsPeriod(int minutes) = 0;
    // SkipData (1 to 120); the decimation counter SkipCounter is left as it is.
    virtual void setSkipData(int skipData) = 0;
    // AlarmEnabledT1, AlarmEnabledT2, AlarmEnabledHM; they act from the next tick.
    virtual void setAlarmEnables(bool t1, bool t2, bool hm) = 0;
    // NoDataSound. Called only in the edition that has the no-data sound option.
    virtual void setNoDataSound(bool on) = 0;
    // AlarmSound, the path of the wav file (not written to the file here).
    virtual void setAlarmSound(const QString &path) = 0;
    // The interval of the alarm-sound timer TimerAlarmSound, seconds (1 to 99)
    // × 1000 ms. The timer keeps running; an unchanged interval keeps counting.
    virtual void setAlarmSoundIntervalSeconds(int seconds) = 0;
};
