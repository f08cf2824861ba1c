#pragma once

#include "core/alarm_monitor.h"
#include "core/ini_file.h"
#include "core/serial_params.h"

#include <QString>

#include <optional>

struct Edition;

// Every setting of the program lives in one INI file (see ConfigPath()).
// This header names each key once (ConfigKey), with its section, kind and
// default in a table (ConfigKeyInfoOf), and offers the groups of keys the
// windows read and write together (at start, at close, when the settings
// dialog opens). Colours are integers red + 256 * green + 65536 * blue.
// Nothing is cached: every call goes to the file.
//
// Failures: reads never fail (missing or unreadable values give defaults).
// Writes go to disk at once; a write that fails throws AppError "Unable to
// write to <path>" (the port's parameters: "Failed to store settings"), and a
// group stops at that key: the keys before it stay written, the rest are not.

// Named after section and key; where a stored name is misspelt ("MinToTrey",
// "Fon" for the background, "Gird") the enumerator says what it means and
// only the table keeps the stored spelling.
enum class ConfigKey {
    // Form
    FormTop,
    FormLeft,
    FormWidth,
    FormHeight,
    FormInitMax,
    FormMinimizeToTray,
    FormStartInTray,
    FormSkipData,
    // ScrollBar
    ScrollBarGainY,
    ScrollBarPosY,
    ScrollBarXScale,
    // Alarm
    AlarmT1_HI,
    AlarmT1_LOW,
    AlarmT2_HI,
    AlarmT2_LOW,
    AlarmT3_HI,
    AlarmT3_LOW,
    AlarmSound,
    AlarmTimeSound,
    AlarmT1_enable,
    AlarmT2_enable,
    AlarmHM_enable,
    // Color
    ColorT1,
    ColorT2,
    ColorT3,
    ColorBackground,
    ColorGrid,
    // Font
    FontName,
    FontSize,
    FontNameLog,
    FontSizeLog,
    // ComPort1 (the program's own options; the port's parameters share the
    // section and are handled by LoadSerialParams/StoreSerialParams)
    ComPort1OpenStart,
    ComPort1SignalOffData,
    ComPort1SignalOffDataSound, // incumon only
    // LogFile
    LogFileTime,
};

enum class ConfigKind { Integer, Boolean, String, Colour };

struct ConfigKeyInfo
{
    ConfigKey key;
    const char *section;
    const char *name;
    ConfigKind kind;
    int defaultNumber;         // Integer, Boolean (0/1) and Colour keys
    const char *defaultText;   // String keys, UTF-8
    // The real default is the current value of a control (a scroll bar's
    // position, a text view's font); the figures above are the design values.
    bool defaultIsCurrentValue;
};

// The table row of a key.
const ConfigKeyInfo &ConfigKeyInfoOf(ConfigKey key);

// The configuration file's path, as core/locations.h decides it: beside a
// portable copy the running executable's full path with its extension replaced
// by ".ini" (an executable without one gets ".ini" added), for an installed
// copy the user's own INI. Needs a QCoreApplication. Derived afresh at every call.
QString ConfigPath();

// The chart's five colours as section Color stores them.
struct ChartColours
{
    int t1 = 0;
    int t2 = 0;
    int t3 = 0;
    int background = 0;
    int grid = 0;
};

// Main window start-up: every value read, in the order read.
struct StartupSettings
{
    SerialParams serial;
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
    bool minToTray = false;
    bool initMax = false;
    // Nothing: leave the bar where it is (the bar clamps a value to its range).
    std::optional<int> gainY;
    std::optional<int> posY;
    std::optional<int> xScale;
    AlarmLimits limits;
    QString alarmSound;
    int timeSound = 0; // seconds; 0 or less means the sound is not repeated
    // NoDataSound is read only in the edition that has the option; NoDataSignal
    // is read later, with the port's options.
    AlarmEnables enables;
    ChartColours colours;
    // Nothing: keep the record-log view's current font name / size.
    std::optional<QString> fontName;
    std::optional<int> fontSize;
    bool openStart = false;
    int skipData = 0;
    int statsPeriod = 0; // minutes, 0 = statistics off; within StatisticsPeriodRange
};

// The statistics periods the settings dialog offers, in minutes; a period read
// from the file at start is brought into this range.
struct StatisticsPeriodRange
{
    static constexpr int lowest = 0;
    static constexpr int highest = 60;
};

// Main window close: the values to write.
struct CloseSettings
{
    SerialParams serial;
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
    // The window's state, a minimised or hidden window counted in the state it
    // had before. Written as InitMax; when true Width and Height are not written.
    bool maximized = false;
    int gainY = 0;
    int posY = 0;
    int xScale = 0;
    AlarmLimits limits;
    QString alarmSound;
};

// Settings dialog opening: the values read, in the order read.
struct DialogSettings
{
    bool openStart = false;
    bool minToTray = false;
    bool startInTray = false;
    AlarmEnables enables; // NoDataSound read only in the edition that has the option
    int timeSound = 0;
    int skipData = 0;
    int statsPeriod = 0;
};

// A text view's font as stored; nothing means "keep the view's current one".
struct FontSetting
{
    std::optional<QString> name;
    std::optional<int> size;
};

// The configuration file: typed access to every key by the table, and the
// groups of keys. Holds only the path.
class Config
{
public:
    Config(); // the file at ConfigPath(), derived now
    explicit Config(QString path);

    QString path() const { return m_file.path(); }

    // Single keys. A kind mismatch (readBool of an integer key...) is a
    // programming error caught by an assertion; Colour keys count as integers.
    int readInt(ConfigKey key) const;                      // table default
    int readInt(ConfigKey key, int currentValue) const;    // caller's default
    bool readBool(ConfigKey key) const;
    QString readString(ConfigKey key) const;
    QString readString(ConfigKey key, const QString &currentValue) const;
    void writeInt(ConfigKey key, int value);
    void writeBool(ConfigKey key, bool value);
    void writeString(ConfigKey key, const QString &value);

    // The port's line parameters (section ComPort1); see serial_params.h.
    SerialParams loadSerial(const SerialParams &current) const;
    void storeSerial(const SerialParams &params);

    // Tray start-up: Form/StartInTrey.
    bool readStartInTray() const;
    // Main window start-up: the port's parameters (from `currentSerial`), then
    // Form Top, Left, Width, Height, MinToTrey, InitMax; ScrollBar GainY, PosY,
    // XScale; Alarm T1_HI..T3_LOW, Sound, TimeSound, T1/T2/HM_enable;
    // ComPort1/SignalOffDataSound (when the edition has it); Color T1, T2, T3,
    // Fon, Gird; Font Name, Size; ComPort1 OpenStart, SignalOffData;
    // Form/SkipData; LogFile/Time.
    StartupSettings readStartup(const SerialParams &currentSerial, const Edition &edition) const;
    // Main window close: the port's parameters, Form Top, Left, Width and
    // Height (normal state only), InitMax; ScrollBar GainY, PosY, XScale;
    // Alarm T1_HI..T3_LOW, Sound.
    void writeClose(const CloseSettings &settings);
    // Settings dialog opening: ComPort1 OpenStart, SignalOffData,
    // SignalOffDataSound (when the edition has it); Form MinToTrey,
    // StartInTrey; Alarm T1/T2/HM_enable, TimeSound; Form/SkipData; LogFile/Time.
    // The dialog's confirmation writes with writeBool/writeInt in its own order.
    DialogSettings readDialog(const Edition &edition) const;
    // Color T1, T2, T3, Fon, Gird.
    ChartColours readChartColours() const;
    // Main window's font chosen: Font Name, then Size.
    void writeMainFont(const QString &name, int size);
    // Report window: Font NameLog, SizeLog.
    FontSetting readReportFont() const;
    void writeReportFont(const QString &name, int size);

private:
    std::optional<int> readIntIfValid(ConfigKey key) const;
    std::optional<QString> readStringIfPresent(ConfigKey key) const;

    IniFile m_file;
};
