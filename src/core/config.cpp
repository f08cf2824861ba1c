/*
 * Maps each ConfigKey to its INI section, name, kind and default through one constant table, and
 * turns Config's typed reads and writes into IniFile calls by that row. Group reads and writes
 * (start-up, close, the dialog, fonts, colours) call the single-key helpers in a fixed order, with
 * one file access per key. A read falls back on the table default or on a value the caller passes.
 * The optional-returning helpers let a caller keep its own value when a key is absent or not a
 * number.
 */
#include "config.h"

#include "edition.h"
#include "locations.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

using K = ConfigKey;
using Kind = ConfigKind;

// The one table of settings. Rows in ConfigKey order.
constexpr std::array<ConfigKeyInfo, 35> kTable = {{
    {K::FormTop, "Form", "Top", Kind::Integer, 100, nullptr, false},
    {K::FormLeft, "Form", "Left", Kind::Integer, 100, nullptr, false},
    // The same in both editions, whatever their design sizes.
    {K::FormWidth, "Form", "Width", Kind::Integer, 584, nullptr, false},
    {K::FormHeight, "Form", "Height", Kind::Integer, 703, nullptr, false},
    {K::FormInitMax, "Form", "InitMax", Kind::Boolean, 0, nullptr, false},
    {K::FormMinimizeToTray, "Form", "MinToTrey", Kind::Boolean, 0, nullptr, false},
    {K::FormStartInTray, "Form", "StartInTrey", Kind::Boolean, 0, nullptr, false},
    {K::FormSkipData, "Form", "SkipData", Kind::Integer, 0, nullptr, false},
    {K::ScrollBarGainY, "ScrollBar", "GainY", Kind::Integer, 120, nullptr, true},
    {K::ScrollBarPosY, "ScrollBar", "PosY", Kind::Integer, 200, nullptr, true},
    {K::ScrollBarXScale, "ScrollBar", "XScale", Kind::Integer, 100, nullptr, true},
    {K::AlarmT1_HI, "Alarm", "T1_HI", Kind::Integer, 390, nullptr, false},
    {K::AlarmT1_LOW, "Alarm", "T1_LOW", Kind::Integer, 350, nullptr, false},
    {K::AlarmT2_HI, "Alarm", "T2_HI", Kind::Integer, 390, nullptr, false},
    {K::AlarmT2_LOW, "Alarm", "T2_LOW", Kind::Integer, 350, nullptr, false},
    {K::AlarmT3_HI, "Alarm", "T3_HI", Kind::Integer, 90, nullptr, false},
    {K::AlarmT3_LOW, "Alarm", "T3_LOW", Kind::Integer, 30, nullptr, false},
    {K::AlarmSound, "Alarm", "Sound", Kind::String, 0, "Windows XP - ошибка.wav", false},
    {K::AlarmTimeSound, "Alarm", "TimeSound", Kind::Integer, 3, nullptr, false},
    {K::AlarmT1_enable, "Alarm", "T1_enable", Kind::Boolean, 1, nullptr, false},
    {K::AlarmT2_enable, "Alarm", "T2_enable", Kind::Boolean, 1, nullptr, false},
    {K::AlarmHM_enable, "Alarm", "HM_enable", Kind::Boolean, 1, nullptr, false},
    {K::ColorT1, "Color", "T1", Kind::Colour, 0, nullptr, false},               // black
    {K::ColorT2, "Color", "T2", Kind::Colour, 16711680, nullptr, false},        // blue
    {K::ColorT3, "Color", "T3", Kind::Colour, 8421440, nullptr, false},         // teal 64,128,128
    {K::ColorBackground, "Color", "Fon", Kind::Colour, 16777215, nullptr, false},      // white
    {K::ColorGrid, "Color", "Gird", Kind::Colour, 12632256, nullptr, false},    // silver
    {K::FontName, "Font", "Name", Kind::String, 0, "MS Sans Serif", true},
    {K::FontSize, "Font", "Size", Kind::Integer, 8, nullptr, true},
    {K::FontNameLog, "Font", "NameLog", Kind::String, 0, "MS Sans Serif", true},
    {K::FontSizeLog, "Font", "SizeLog", Kind::Integer, 8, nullptr, true},
    {K::ComPort1OpenStart, "ComPort1", "OpenStart", Kind::Boolean, 0, nullptr, false},
    {K::ComPort1SignalOffData, "ComPort1", "SignalOffData", Kind::Boolean, 0, nullptr, false},
    {K::ComPort1SignalOffDataSound, "ComPort1", "SignalOffDataSound", Kind::Boolean, 0, nullptr, false},
    {K::LogFileTime, "LogFile", "Time", Kind::Integer, 0, nullptr, false},
}};

// Holds when row i carries the key whose enumerator value is i, and the last enumerator,
// LogFileTime, plus one equals the row count. ConfigKeyInfoOf indexes the table by enumerator, so
// a key added without a row, or a row out of place, stops the build here instead of returning
// another key's row.
constexpr bool TableInKeyOrder()
{
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        if (static_cast<std::size_t>(kTable[i].key) != i)
            return false;
    }
    return static_cast<std::size_t>(K::LogFileTime) + 1 == kTable.size();
}
static_assert(TableInKeyOrder(), "every ConfigKey needs its row, in enum order");

// The table's section and key names are plain ASCII, so a Latin-1 conversion is exact; only
// defaultText may hold other characters, and it is read as UTF-8.
QString Section(const ConfigKeyInfo &info)
{
    return QString::fromLatin1(info.section);
}

QString Name(const ConfigKeyInfo &info)
{
    return QString::fromLatin1(info.name);
}

// Colour keys are stored and read as plain integers, so every integer accessor accepts both kinds.
bool IsNumeric(ConfigKind kind)
{
    return kind == Kind::Integer || kind == Kind::Colour;
}

} // namespace

// Direct indexing is valid for every enumerator because the static_assert above ties each row's
// index to its key.
const ConfigKeyInfo &ConfigKeyInfoOf(ConfigKey key)
{
    return kTable[static_cast<std::size_t>(key)];
}

// Nothing is cached: each call asks RunningProgramLocations afresh.
QString ConfigPath()
{
    return RunningProgramLocations().configPath;
}

Config::Config()
    : m_file(ConfigPath())
{
}

Config::Config(QString path)
    : m_file(std::move(path))
{
}

// Empty when the key is absent or its text is not an integer in the 32-bit range (decimal, or hex
// after '$' or '0x', with an optional sign). Q_ASSERT checks the kind only in debug builds.
std::optional<int> Config::readIntIfValid(ConfigKey key) const
{
    const ConfigKeyInfo &info = ConfigKeyInfoOf(key);
    Q_ASSERT(IsNumeric(info.kind));
    return m_file.readIntegerIfValid(Section(info), Name(info));
}

// Empty only when the key is absent; "Key=" with nothing after it still counts as present and
// gives an empty string.
std::optional<QString> Config::readStringIfPresent(ConfigKey key) const
{
    const ConfigKeyInfo &info = ConfigKeyInfoOf(key);
    Q_ASSERT(info.kind == Kind::String);
    return m_file.readStringIfPresent(Section(info), Name(info));
}

int Config::readInt(ConfigKey key) const
{
    return readInt(key, ConfigKeyInfoOf(key).defaultNumber);
}

// For example, readInt(key, 5) returns 5 when the key is absent or holds "abc", while a stored
// "$10" gives 16.
int Config::readInt(ConfigKey key, int currentValue) const
{
    return readIntIfValid(key).value_or(currentValue);
}

// Any integer other than 0 reads as true, so "2" is true. Text that is not an integer gives the
// table default: 1 for the three alarm enables, 0 for the other boolean keys.
bool Config::readBool(ConfigKey key) const
{
    const ConfigKeyInfo &info = ConfigKeyInfoOf(key);
    Q_ASSERT(info.kind == Kind::Boolean);
    return m_file.readBool(Section(info), Name(info), info.defaultNumber != 0);
}

// The table's defaultText is UTF-8, which the Alarm/Sound default needs for its non-ASCII file
// name.
QString Config::readString(ConfigKey key) const
{
    return readString(key, QString::fromUtf8(ConfigKeyInfoOf(key).defaultText));
}

QString Config::readString(ConfigKey key, const QString &currentValue) const
{
    return readStringIfPresent(key).value_or(currentValue);
}

// Each write rewrites the whole file through IniFile, so a group of writes costs one file
// replacement per key.
void Config::writeInt(ConfigKey key, int value)
{
    const ConfigKeyInfo &info = ConfigKeyInfoOf(key);
    Q_ASSERT(IsNumeric(info.kind));
    m_file.writeInteger(Section(info), Name(info), value);
}

void Config::writeBool(ConfigKey key, bool value)
{
    const ConfigKeyInfo &info = ConfigKeyInfoOf(key);
    Q_ASSERT(info.kind == Kind::Boolean);
    m_file.writeBool(Section(info), Name(info), value);
}

void Config::writeString(ConfigKey key, const QString &value)
{
    const ConfigKeyInfo &info = ConfigKeyInfoOf(key);
    Q_ASSERT(info.kind == Kind::String);
    m_file.writeString(Section(info), Name(info), value);
}

SerialParams Config::loadSerial(const SerialParams &current) const
{
    return LoadSerialParams(m_file, current);
}

void Config::storeSerial(const SerialParams &params)
{
    StoreSerialParams(m_file, params);
}

bool Config::readStartInTray() const
{
    return readBool(K::FormStartInTray);
}

// The port's parameters come first, with currentSerial handed to LoadSerialParams as the current
// values; the other keys follow one by one in the order the header lists.
StartupSettings Config::readStartup(const SerialParams &currentSerial, const Edition &edition) const
{
    StartupSettings s;
    s.serial = loadSerial(currentSerial);
    s.top = readInt(K::FormTop);
    s.left = readInt(K::FormLeft);
    s.width = readInt(K::FormWidth);
    s.height = readInt(K::FormHeight);
    s.minToTray = readBool(K::FormMinimizeToTray);
    s.initMax = readBool(K::FormInitMax);
    // These stay empty when a key is absent or not numeric, so the caller can leave each scroll
    // bar where it is instead of forcing the table's design value.
    s.gainY = readIntIfValid(K::ScrollBarGainY);
    s.posY = readIntIfValid(K::ScrollBarPosY);
    s.xScale = readIntIfValid(K::ScrollBarXScale);
    s.limits = {readInt(K::AlarmT1_HI), readInt(K::AlarmT1_LOW), readInt(K::AlarmT2_HI),
                readInt(K::AlarmT2_LOW), readInt(K::AlarmT3_HI), readInt(K::AlarmT3_LOW)};
    s.alarmSound = readString(K::AlarmSound);
    s.timeSound = readInt(K::AlarmTimeSound);
    s.enables.AlarmEnabledT1 = readBool(K::AlarmT1_enable);
    s.enables.AlarmEnabledT2 = readBool(K::AlarmT2_enable);
    s.enables.AlarmEnabledHM = readBool(K::AlarmHM_enable);
    // In the edition without the option, the key is not read and NoDataSound keeps whatever
    // AlarmEnables starts with.
    if (edition.hasNoDataSound)
        s.enables.NoDataSound = readBool(K::ComPort1SignalOffDataSound);
    s.colours = readChartColours();
    s.fontName = readStringIfPresent(K::FontName);
    s.fontSize = readIntIfValid(K::FontSize);
    s.openStart = readBool(K::ComPort1OpenStart);
    s.enables.NoDataSignal = readBool(K::ComPort1SignalOffData);
    s.skipData = readInt(K::FormSkipData);
    // A hand-edited period outside the dialog's range would give the timer a
    // negative or overflowing interval, and then nothing would reach the daily
    // file before the program ends.
    s.statsPeriod = std::clamp(readInt(K::LogFileTime), StatisticsPeriodRange::lowest, StatisticsPeriodRange::highest);
    return s;
}

// The dialog's options, the colours and the fonts are not touched here; they have their own
// writers.
void Config::writeClose(const CloseSettings &s)
{
    storeSerial(s.serial);
    writeInt(K::FormTop, s.top);
    writeInt(K::FormLeft, s.left);
    if (!s.maximized) {
        // A maximised window's size is the screen's; the file keeps the
        // normal size it will be restored to.
        writeInt(K::FormWidth, s.width);
        writeInt(K::FormHeight, s.height);
    }
    // InitMax is written either way, so a window closed in its normal state clears a flag left by
    // an earlier maximised close.
    writeBool(K::FormInitMax, s.maximized);
    writeInt(K::ScrollBarGainY, s.gainY);
    writeInt(K::ScrollBarPosY, s.posY);
    writeInt(K::ScrollBarXScale, s.xScale);
    writeInt(K::AlarmT1_HI, s.limits.T1_HI);
    writeInt(K::AlarmT1_LOW, s.limits.T1_LOW);
    writeInt(K::AlarmT2_HI, s.limits.T2_HI);
    writeInt(K::AlarmT2_LOW, s.limits.T2_LOW);
    writeInt(K::AlarmT3_HI, s.limits.T3_HI);
    writeInt(K::AlarmT3_LOW, s.limits.T3_LOW);
    writeString(K::AlarmSound, s.alarmSound);
}

DialogSettings Config::readDialog(const Edition &edition) const
{
    DialogSettings s;
    s.openStart = readBool(K::ComPort1OpenStart);
    s.enables.NoDataSignal = readBool(K::ComPort1SignalOffData);
    if (edition.hasNoDataSound)
        s.enables.NoDataSound = readBool(K::ComPort1SignalOffDataSound);
    s.minToTray = readBool(K::FormMinimizeToTray);
    s.startInTray = readBool(K::FormStartInTray);
    s.enables.AlarmEnabledT1 = readBool(K::AlarmT1_enable);
    s.enables.AlarmEnabledT2 = readBool(K::AlarmT2_enable);
    s.enables.AlarmEnabledHM = readBool(K::AlarmHM_enable);
    s.timeSound = readInt(K::AlarmTimeSound);
    s.skipData = readInt(K::FormSkipData);
    // The period is returned as stored; only readStartup clamps it to StatisticsPeriodRange.
    s.statsPeriod = readInt(K::LogFileTime);
    return s;
}

// The fields go in the order t1, t2, t3, background, grid. For example, the T2 default 16711680 is
// 255 * 65536, that is red 0, green 0, blue 255.
ChartColours Config::readChartColours() const
{
    return {readInt(K::ColorT1), readInt(K::ColorT2), readInt(K::ColorT3), readInt(K::ColorBackground), readInt(K::ColorGrid)};
}

// The name is written before the size, so if the name's write throws, the stored size is left as
// it was.
void Config::writeMainFont(const QString &name, int size)
{
    writeString(K::FontName, name);
    writeInt(K::FontSize, size);
}

// Both halves are optional: an absent name, or a size that is absent or not numeric, leaves the
// report view's current one.
FontSetting Config::readReportFont() const
{
    return {readStringIfPresent(K::FontNameLog), readIntIfValid(K::FontSizeLog)};
}

void Config::writeReportFont(const QString &name, int size)
{
    writeString(K::FontNameLog, name);
    writeInt(K::FontSizeLog, size);
}
