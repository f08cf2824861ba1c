/*
 * Tests the settings file: reading with defaults and fallbacks, exact bytes on writing, and serial
 * port parameters, all against real files in a temporary folder. Each test takes a new path from
 * freshPath, or a file with given bytes from fileWith, builds a Config on it, and checks either
 * the values read back or the exact bytes written. Reading a missing file gives design values and
 * does not create the file. Writes go key by key in a fixed order with CRLF line ends. Failures
 * come back as the error text that ErrorOf returns. On Unix a file size limit makes a group of
 * writes fail partway, to show where it stops.
 */
#include "core/app_error.h"
#include "core/config.h"
#include "core/edition.h"
#include "core/ini_file.h"
#include "core/serial_params.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "test_support.h"

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// Lets SerialParams be a QTest data column in serialLoad_data and serialStoreWritesInOrder_data.
Q_DECLARE_METATYPE(SerialParams)

using namespace testsupport;

namespace {

// The expected message for a single-key write failure; on Unix the native separators leave the
// path unchanged.
QString UnableToWrite(const QString &path)
{
    return QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(path);
}


// Builds SerialParams field by field in the order of its arguments; custom becomes customBaudRate.
SerialParams Params(const QString &port, const QString &rate, int custom, const QString &stop, const QString &data,
                    const QString &parity, SerialParams::Flow flow)
{
    SerialParams p;
    p.port = port;
    p.baudRate = rate;
    p.customBaudRate = custom;
    p.stopBits = stop;
    p.dataBits = data;
    p.parity = parity;
    p.flow = flow;
    return p;
}

// A port setting far from every default and fallback, to see what a load keeps.
SerialParams Unusual()
{
    return Params(QStringLiteral("/dev/ttyUSB3"), QStringLiteral("57600"), 31250, QStringLiteral("2"),
                  QStringLiteral("7"), QStringLiteral("Mark"), SerialParams::Flow::Software);
}

// Values that differ from the read defaults, so the written file shows each of them. Only the
// maximized flag varies between calls.
CloseSettings SampleClose(bool maximized)
{
    CloseSettings s;
    // Design serial values: kClosedNormal holds them, and holds no CustomBaudRate line because the
    // rate is not Custom.
    s.serial = SerialParams();
    s.top = 10;
    s.left = 20;
    s.width = 1920;
    s.height = 1080;
    s.maximized = maximized;
    s.gainY = 130;
    s.posY = 210;
    s.xScale = 300;
    s.limits.T1_HI = 380;
    s.limits.T1_LOW = 360;
    s.limits.T2_HI = 385;
    s.limits.T2_LOW = 355;
    s.limits.T3_HI = 80;
    s.limits.T3_LOW = 45;
    s.alarmSound = QStringLiteral("/home/u/Тревога.wav");
    return s;
}

// What the settings written at close put into an empty file, key by key.
const QByteArray kClosedNormal = "[ComPort1]\r\n"
                                 "Port=COM1\r\n"
                                 "BaudRate=4800\r\n"
                                 "StopBits=1\r\n"
                                 "DataBits=8\r\n"
                                 "Parity=None\r\n"
                                 "FlowControl=None\r\n"
                                 "[Form]\r\n"
                                 "Top=10\r\n"
                                 "Left=20\r\n"
                                 "Width=1920\r\n"
                                 "Height=1080\r\n"
                                 "InitMax=0\r\n"
                                 "[ScrollBar]\r\n"
                                 "GainY=130\r\n"
                                 "PosY=210\r\n"
                                 "XScale=300\r\n"
                                 "[Alarm]\r\n"
                                 "T1_HI=380\r\n"
                                 "T1_LOW=360\r\n"
                                 "T2_HI=385\r\n"
                                 "T2_LOW=355\r\n"
                                 "T3_HI=80\r\n"
                                 "T3_LOW=45\r\n"
                                 "Sound=/home/u/\xd0\xa2\xd1\x80\xd0\xb5\xd0\xb2\xd0\xbe\xd0\xb3\xd0\xb0.wav\r\n";

} // namespace

// m_dir is one temporary folder for the whole test object. m_fileNumber makes each path new across
// tests and data rows: c1.ini, then c2.ini, and so on.
class TestConfig : public QObject
{
    Q_OBJECT
private slots:
    void pathFollowsTheExecutable();
    void tableNamesEachKeyOnce();
    void missingFileGivesDefaults();
    void startupReadsEveryKey_data();
    void startupReadsEveryKey();
    void unreadableValuesFallBack();
    void statisticsPeriodWithinTheDialogsRange_data();
    void statisticsPeriodWithinTheDialogsRange();

    void closeWritesInOrder();
    void maximizedCloseKeepsTheNormalSize();
    void groupStopsAtTheFailingKey_data();
    void groupStopsAtTheFailingKey();
    void unwritableLocationReportsEveryGroup();

    void dialogReadsAndSingleWrites();
    void fontsRoundTrip();

    void serialLoad_data();
    void serialLoad();
    void serialStoreWritesInOrder_data();
    void serialStoreWritesInOrder();

private:
    QTemporaryDir m_dir;
    int m_fileNumber = 0;
    // Gives a path only; the file does not exist until something writes it.
    QString freshPath() { return m_dir.filePath(QStringLiteral("c%1.ini").arg(++m_fileNumber)); }
    // Writes the bytes exactly as given, so a test controls letter case, line ends and encoding.
    QString fileWith(const QByteArray &bytes)
    {
        const QString path = freshPath();
        WriteBytes(path, bytes);
        return path;
    }
};

// The config path is the executable's folder plus its own name with .ini, here tst_config.ini; a
// default-built Config uses the same path.
void TestConfig::pathFollowsTheExecutable()
{
    const QString expected = QCoreApplication::applicationDirPath() + QStringLiteral("/tst_config.ini");
    QCOMPARE(ConfigPath(), expected);
    QCOMPARE(Config().path(), expected);
}

void TestConfig::tableNamesEachKeyOnce()
{
    QSet<QString> seen;
    // Walks every key from 0 to LogFileTime. The check below holds only if each table entry sits
    // at the index of its own key.
    for (int k = 0; k <= int(ConfigKey::LogFileTime); ++k) {
        const ConfigKeyInfo &info = ConfigKeyInfoOf(ConfigKey(k));
        QCOMPARE(int(info.key), k);
        // Lowercased, so two entries that differ only in letter case count as duplicates. Reads
        // match names in any case, as startupReadsEveryKey shows with [form] and top.
        const QString id = (QString::fromLatin1(info.section) + u'/' + QString::fromLatin1(info.name)).toLower();
        QVERIFY2(!seen.contains(id), qPrintable(id));
        seen.insert(id);
        // A String key must carry default text, and no other kind may.
        QCOMPARE(info.kind == ConfigKind::String, info.defaultText != nullptr);
    }
    // The port's own keys share ComPort1 and must not collide with ours.
    for (const char *portKey : {"port", "baudrate", "custombaudrate", "stopbits", "databits", "parity", "flowcontrol"})
        QVERIFY(!seen.contains(QStringLiteral("comport1/") + QLatin1String(portKey)));
}

void TestConfig::missingFileGivesDefaults()
{
    // The path does not exist yet.
    const Config config(freshPath());
    const StartupSettings s = config.readStartup(SerialParams(), Edition::wide());
    QCOMPARE(s.serial, Params(QStringLiteral("COM1"), QStringLiteral("4800"), 9600, QStringLiteral("1"),
                              QStringLiteral("8"), QStringLiteral("None"), SerialParams::Flow::None));
    QCOMPARE(s.top, 100);
    QCOMPARE(s.left, 100);
    QCOMPARE(s.width, 584);
    QCOMPARE(s.height, 703);
    QCOMPARE(s.minToTray, false);
    QCOMPARE(s.initMax, false);
    // Empty optionals mean the scroll bars keep their current positions.
    QVERIFY(!s.gainY && !s.posY && !s.xScale);
    QCOMPARE(s.limits.T1_HI, 390);
    QCOMPARE(s.limits.T1_LOW, 350);
    QCOMPARE(s.limits.T2_HI, 390);
    QCOMPARE(s.limits.T2_LOW, 350);
    QCOMPARE(s.limits.T3_HI, 90);
    QCOMPARE(s.limits.T3_LOW, 30);
    QCOMPARE(s.alarmSound, QStringLiteral("Windows XP - ошибка.wav"));
    QCOMPARE(s.timeSound, 3);
    QVERIFY(s.enables.AlarmEnabledT1 && s.enables.AlarmEnabledT2 && s.enables.AlarmEnabledHM);
    QCOMPARE(s.enables.NoDataSound, false);
    QCOMPARE(s.colours.t1, 0);
    // Colours are packed as byte0 + byte1*256 + byte2*65536. For example, the grid has 192 in each
    // of the three bytes: 12632256.
    QCOMPARE(s.colours.t2, 255 * 65536);
    QCOMPARE(s.colours.t3, 64 + 128 * 256 + 128 * 65536);
    QCOMPARE(s.colours.background, 0xFFFFFF);
    QCOMPARE(s.colours.grid, 192 + 192 * 256 + 192 * 65536);
    QVERIFY(!s.fontName && !s.fontSize);
    QCOMPARE(s.openStart, false);
    QCOMPARE(s.enables.NoDataSignal, false);
    QCOMPARE(s.skipData, 0);
    QCOMPARE(s.statsPeriod, 0);

    QCOMPARE(config.readStartInTray(), false);
    const DialogSettings d = config.readDialog(Edition::wide());
    QVERIFY(!d.openStart && !d.enables.NoDataSignal && !d.enables.NoDataSound && !d.minToTray && !d.startInTray);
    QVERIFY(d.enables.AlarmEnabledT1 && d.enables.AlarmEnabledT2 && d.enables.AlarmEnabledHM);
    QCOMPARE(d.timeSound, 3);
    QCOMPARE(d.skipData, 0);
    QCOMPARE(d.statsPeriod, 0);
    const FontSetting report = config.readReportFont();
    QVERIFY(!report.name && !report.size);
    // The "current value" keys fall back to the control's value, or the design one.
    QCOMPARE(config.readInt(ConfigKey::ScrollBarGainY), 120);
    QCOMPARE(config.readInt(ConfigKey::ScrollBarXScale, 55), 55);
    QCOMPARE(config.readString(ConfigKey::FontName), QStringLiteral("MS Sans Serif"));
    QCOMPARE(config.readString(ConfigKey::FontNameLog, QStringLiteral("Sans")), QStringLiteral("Sans"));
    // None of the reads above created the file.
    QVERIFY(!QFile::exists(config.path()));
}

void TestConfig::startupReadsEveryKey_data()
{
    // The edition is the only thing that differs between rows; NoDataSound is where the results
    // part.
    QTest::addColumn<bool>("tall");
    QTest::newRow("incumon") << false;
    QTest::newRow("incumon-tall") << true;
}

void TestConfig::startupReadsEveryKey()
{
    QFETCH(bool, tall);
    // Hand-edited: odd letter case, blanks, a hexadecimal colour, a foreign key.
    const Config config(fileWith("[form]\r\ntop=-8\r\nLeft = 1930\r\nWidth=640\r\nHeight=739\r\nMinToTrey=1\r\n"
                                 "InitMax=1\r\nSkipData=5\r\nStartInTrey=1\r\nUnknown=x\r\n"
                                 "[ScrollBar]\r\nGainY=500\r\nPosY=-3\r\nXScale=1000\r\n"
                                 "[Alarm]\r\nT1_HI=400\r\nT1_LOW=340\r\nT2_HI=401\r\nT2_LOW=341\r\nT3_HI=95\r\n"
                                 "T3_LOW=20\r\nSound=C:\\Windows\\Media\\chord.wav\r\nTimeSound=0\r\n"
                                 "T1_enable=0\r\nT2_enable=-1\r\nHM_enable=0\r\n"
                                 "[Color]\r\nT1=255\r\nT2=$FF00\r\nT3=0x10\r\nFon=0\r\nGird=8421504\r\n"
                                 "[Font]\r\nName=Courier New\r\nSize=12\r\n"
                                 "[ComPort1]\r\nPort=COM3\r\nBaudRate=9600\r\nOpenStart=1\r\nSignalOffData=1\r\n"
                                 "SignalOffDataSound=1\r\n"
                                 "[LogFile]\r\nTime=15\r\n"));
    // The file mixes case (form, top), spaces around '=', an unknown key and two hexadecimal
    // forms; all must read.
    const StartupSettings s = config.readStartup(SerialParams(), tall ? Edition::tall() : Edition::wide());
    QCOMPARE(s.serial.port, QStringLiteral("COM3"));
    QCOMPARE(s.serial.baudRate, QStringLiteral("9600"));
    // Window positions are not clamped: -8 and 1930 come back unchanged.
    QCOMPARE(s.top, -8);
    QCOMPARE(s.left, 1930);
    QCOMPARE(s.width, 640);
    QCOMPARE(s.height, 739);
    QVERIFY(s.minToTray && s.initMax);
    // Out-of-range positions come back as they are; the bars clamp them.
    QCOMPARE(s.gainY, std::optional<int>(500));
    QCOMPARE(s.posY, std::optional<int>(-3));
    QCOMPARE(s.xScale, std::optional<int>(1000));
    QCOMPARE(s.limits.T1_HI, 400);
    QCOMPARE(s.limits.T1_LOW, 340);
    QCOMPARE(s.limits.T2_HI, 401);
    QCOMPARE(s.limits.T2_LOW, 341);
    QCOMPARE(s.limits.T3_HI, 95);
    QCOMPARE(s.limits.T3_LOW, 20);
    QCOMPARE(s.alarmSound, QStringLiteral("C:\\Windows\\Media\\chord.wav"));
    QCOMPARE(s.timeSound, 0);
    // T2_enable=-1 reads as true.
    QVERIFY(!s.enables.AlarmEnabledT1 && s.enables.AlarmEnabledT2 && !s.enables.AlarmEnabledHM);
    QCOMPARE(s.enables.NoDataSound, !tall); // the tall edition has no such option
    QCOMPARE(s.colours.t1, 255);
    // "$FF00" and "0x10" are both read as hexadecimal: 65280 and 16.
    QCOMPARE(s.colours.t2, 0xFF00);
    QCOMPARE(s.colours.t3, 16);
    QCOMPARE(s.colours.background, 0);
    QCOMPARE(s.colours.grid, 8421504);
    QCOMPARE(s.fontName, std::optional<QString>(QStringLiteral("Courier New")));
    QCOMPARE(s.fontSize, std::optional<int>(12));
    QVERIFY(s.openStart && s.enables.NoDataSignal);
    QCOMPARE(s.skipData, 5);
    // Time in [LogFile] gives the statistics period in minutes.
    QCOMPARE(s.statsPeriod, 15);
    // StartInTrey, spelled as it stands in the file, is read by its own method.
    QCOMPARE(config.readStartInTray(), true);
}

void TestConfig::statisticsPeriodWithinTheDialogsRange_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("minutes");
    QTest::newRow("in range") << QByteArray("60") << 60;
    QTest::newRow("negative") << QByteArray("-1") << 0;
    QTest::newRow("smallest integer") << QByteArray("-2147483648") << 0;
    // 100000 minutes times 60000 ms is 6,000,000,000, above the int maximum of 2,147,483,647. The
    // value is clamped to 60, as is 0x7FFFFFFF below; negative values become 0.
    QTest::newRow("overflows minutes x 60000") << QByteArray("100000") << 60;
    QTest::newRow("hexadecimal, huge") << QByteArray("0x7FFFFFFF") << 60;
}

// A hand-edited period gave the timer a negative or an overflowing interval,
// and nothing reached the daily file until the program ended.
void TestConfig::statisticsPeriodWithinTheDialogsRange()
{
    QFETCH(QByteArray, value);
    QFETCH(int, minutes);
    // A file holding only this one key; every other value comes from defaults.
    const Config config(fileWith("[LogFile]\r\nTime=" + value + "\r\n"));
    QCOMPARE(config.readStartup(SerialParams(), Edition::wide()).statsPeriod, minutes);
}

void TestConfig::unreadableValuesFallBack()
{
    // Each unreadable value falls back to its default: Top=abc gives 100, an empty Width gives
    // 584, InitMax=yes gives false, and T1_HI=39,0 gives 390.
    const Config config(fileWith("[Form]\r\nTop=abc\r\nWidth=\r\nInitMax=yes\r\n"
                                 "[ScrollBar]\r\nGainY=high\r\nPosY=0x1F\r\n"
                                 "[Alarm]\r\nT1_HI=39,0\r\nT1_enable=yes\r\nT2_enable=0\r\nTimeSound=$A\r\n"
                                 "[Font]\r\nSize=big\r\nName=\r\n"));
    const StartupSettings s = config.readStartup(SerialParams(), Edition::wide());
    QCOMPARE(s.top, 100);
    QCOMPARE(s.width, 584);
    QCOMPARE(s.initMax, false);
    QCOMPARE(s.gainY, std::nullopt); // leave the bar where it is
    // "0x1F" is hexadecimal, so PosY reads as 31.
    QCOMPARE(s.posY, std::optional<int>(31));
    QCOMPARE(s.limits.T1_HI, 390);
    // T1_enable=yes is unreadable, so the default, true, is kept; T2_enable=0 reads normally.
    QCOMPARE(s.enables.AlarmEnabledT1, true);
    QCOMPARE(s.enables.AlarmEnabledT2, false);
    // "$A" is hexadecimal 10.
    QCOMPARE(s.timeSound, 10);
    QCOMPARE(s.fontSize, std::nullopt);
    // An empty Name= counts as present, unlike an unreadable Size.
    QCOMPARE(s.fontName, std::optional<QString>(QString())); // present, if empty
}

void TestConfig::closeWritesInOrder()
{
    Config config(freshPath());
    // On an empty file the groups are written in this order: ComPort1, Form, ScrollBar, Alarm.
    config.writeClose(SampleClose(false));
    // An exact byte comparison: key order, CRLF line ends and UTF-8 for the sound path.
    QCOMPARE(ReadBytes(config.path()), kClosedNormal);
    // Written again, every key is replaced where it stands.
    config.writeClose(SampleClose(false));
    // The same bytes again, so no section or key was added a second time.
    QCOMPARE(ReadBytes(config.path()), kClosedNormal);
}

void TestConfig::maximizedCloseKeepsTheNormalSize()
{
    // The earlier normal size, 700 by 500.
    Config config(fileWith("[Form]\r\nTop=1\r\nLeft=2\r\nWidth=700\r\nHeight=500\r\nInitMax=0\r\n"));
    // A maximized close writes Top, Left and InitMax=1 but not Width or Height, so the 700 by 500
    // size survives.
    config.writeClose(SampleClose(true));
    const StartupSettings s = config.readStartup(SerialParams(), Edition::wide());
    QCOMPARE(s.top, 10);
    QCOMPARE(s.left, 20);
    QCOMPARE(s.width, 700);
    QCOMPARE(s.height, 500);
    QCOMPARE(s.initMax, true);
    QCOMPARE(s.alarmSound, QStringLiteral("/home/u/Тревога.wav"));

    // Back in the normal state, the size is written again and InitMax cleared.
    config.writeClose(SampleClose(false));
    // This close is not maximized, so Width and Height are written again.
    const StartupSettings n = config.readStartup(SerialParams(), Edition::wide());
    QCOMPARE(n.width, 1920);
    QCOMPARE(n.height, 1080);
    QCOMPARE(n.initMax, false);
}

void TestConfig::groupStopsAtTheFailingKey_data()
{
    QTest::addColumn<QByteArray>("lastWritten"); // the line after which the disk is full
    QTest::addColumn<QString>("error");          // "unable" or the literal text
    // The limit falls right after Width, so writing Height fails with the path message.
    QTest::newRow("fails at Height") << QByteArray("Width=1920\r\n") << "unable";
    // The serial group fits completely; the first [Form] key does not.
    QTest::newRow("fails at the first Form key") << QByteArray("FlowControl=None\r\n") << "unable";
    QTest::newRow("fails at the sound") << QByteArray("T3_LOW=45\r\n") << "unable";
    // A failure inside the serial group gives a generic message instead of the path.
    QTest::newRow("port store fails midway") << QByteArray("BaudRate=4800\r\n") << "Failed to store settings";
}

void TestConfig::groupStopsAtTheFailingKey()
{
#ifdef Q_OS_UNIX
    QFETCH(QByteArray, lastWritten);
    QFETCH(QString, error);
    // Each key is appended, so the file after k keys is a prefix of the full one.
    const qsizetype end = kClosedNormal.indexOf(lastWritten);
    QVERIFY(end > 0);
    // The prefix ends right after that line; its length becomes the file size limit.
    const QByteArray prefix = kClosedNormal.left(end + lastWritten.size());

    Config config(freshPath());
    QString thrown;
    {
        // The block ends the limit's lifetime before the file is read back.
        FileSizeLimit limit(rlim_t(prefix.size()));
        thrown = ErrorOf([&] { config.writeClose(SampleClose(false)); });
    }
    // For "unable" rows the expected text is built from this file's path.
    QCOMPARE(thrown, error == QLatin1String("unable") ? UnableToWrite(config.path()) : error);
    // Exactly the keys that fit are in the file: the failing key leaves no partial line, and no
    // later group is written after a failure.
    QCOMPARE(ReadBytes(config.path()), prefix);
#else
    // Runs only where Q_OS_UNIX is defined; elsewhere the row is skipped.
    QSKIP("needs a file size limit");
#endif
}

// A folder nobody can write in, as a path under a regular file is even for root.
void TestConfig::unwritableLocationReportsEveryGroup()
{
    // A regular file, so no folder can ever be made at the path below.
    const QString blocker = freshPath();
    WriteBytes(blocker, "a file, not a folder");
    const QString path = blocker + QStringLiteral("/incumon.ini");
    Config config(path);
    // The close fails first in the serial group, so it reports that group's generic text. The
    // single writes below each report the path.
    QCOMPARE(ErrorOf([&] { config.writeClose(SampleClose(false)); }), QStringLiteral("Failed to store settings"));
    QCOMPARE(ErrorOf([&] { config.writeBool(ConfigKey::ComPort1OpenStart, true); }), UnableToWrite(path));
    QCOMPARE(ErrorOf([&] { config.writeInt(ConfigKey::ColorGrid, 0); }), UnableToWrite(path));
    QCOMPARE(ErrorOf([&] { config.writeMainFont(QStringLiteral("Arial"), 9); }), UnableToWrite(path));
    QCOMPARE(ErrorOf([&] { config.writeReportFont(QStringLiteral("Arial"), 9); }), UnableToWrite(path));
    // The unreachable file gives back the current serial values unchanged.
    QCOMPARE(config.readStartup(Unusual(), Edition::wide()).serial, Unusual());
}

void TestConfig::dialogReadsAndSingleWrites()
{
    Config config(freshPath());
    // The confirmation's own order.
    config.writeBool(ConfigKey::ComPort1OpenStart, true);
    config.writeBool(ConfigKey::ComPort1SignalOffData, true);
    config.writeBool(ConfigKey::ComPort1SignalOffDataSound, true);
    config.writeBool(ConfigKey::FormStartInTray, true);
    config.writeBool(ConfigKey::FormMinimizeToTray, false);
    config.writeInt(ConfigKey::AlarmTimeSound, 99);
    config.writeInt(ConfigKey::FormSkipData, 120);
    config.writeInt(ConfigKey::LogFileTime, 60);
    config.writeBool(ConfigKey::AlarmT1_enable, false);
    config.writeBool(ConfigKey::AlarmT2_enable, true);
    config.writeBool(ConfigKey::AlarmHM_enable, false);
    // Each write adds its section at the end of the file if the section is missing, then appends
    // its key, so the bytes show the order of the calls.
    QCOMPARE(ReadBytes(config.path()),
             QByteArray("[ComPort1]\r\nOpenStart=1\r\nSignalOffData=1\r\nSignalOffDataSound=1\r\n"
                        "[Form]\r\nStartInTrey=1\r\nMinToTrey=0\r\nSkipData=120\r\n"
                        "[Alarm]\r\nTimeSound=99\r\nT1_enable=0\r\nT2_enable=1\r\nHM_enable=0\r\n"
                        "[LogFile]\r\nTime=60\r\n"));
    const DialogSettings d = config.readDialog(Edition::wide());
    // SignalOffData maps to NoDataSignal, SignalOffDataSound to NoDataSound and StartInTrey to
    // startInTray.
    QVERIFY(d.openStart && d.enables.NoDataSignal && d.enables.NoDataSound && d.startInTray && !d.minToTray);
    QVERIFY(!d.enables.AlarmEnabledT1 && d.enables.AlarmEnabledT2 && !d.enables.AlarmEnabledHM);
    QCOMPARE(d.timeSound, 99);
    QCOMPARE(d.skipData, 120);
    QCOMPARE(d.statsPeriod, 60);
    // The tall edition reports NoDataSound as false even though the key is 1.
    QCOMPARE(config.readDialog(Edition::tall()).enables.NoDataSound, false);

    // A single-key write also shows in readStartup.
    config.writeInt(ConfigKey::ColorT2, 0x00FF00);
    QCOMPARE(config.readStartup(SerialParams(), Edition::wide()).colours.t2, 0x00FF00);
}

void TestConfig::fontsRoundTrip()
{
    Config config(freshPath());
    // Non-Latin names are written to a new file and must read back unchanged.
    config.writeMainFont(QStringLiteral("Курсив"), 10);
    config.writeReportFont(QStringLiteral("Lucida Console"), 7);
    const StartupSettings s = config.readStartup(SerialParams(), Edition::wide());
    QCOMPARE(s.fontName, std::optional<QString>(QStringLiteral("Курсив")));
    QCOMPARE(s.fontSize, std::optional<int>(10));
    const FontSetting report = config.readReportFont();
    QCOMPARE(report.name, std::optional<QString>(QStringLiteral("Lucida Console")));
    QCOMPARE(report.size, std::optional<int>(7));

    // The same file as a Russian Windows system writes it.
    const Config windows(fileWith("[Font]\r\nName=\xca\xf3\xf0\xf1\xe8\xe2\r\nNameLog=\xd2\xe0\xe9\xec\xf1\r\n"));
    QCOMPARE(windows.readStartup(SerialParams(), Edition::wide()).fontName,
             std::optional<QString>(QStringLiteral("Курсив")));
    QCOMPARE(windows.readReportFont().name, std::optional<QString>(QStringLiteral("Таймс")));
}

void TestConfig::serialLoad_data()
{
    using F = SerialParams::Flow;
    // These lines follow a lower-case [comport1] header in the file.
    QTest::addColumn<QByteArray>("section"); // lines of [ComPort1]
    QTest::addColumn<SerialParams>("expected");
    // The current values are far from every fallback, so each row shows which fields the load
    // replaced and which it kept.
    const SerialParams current = Unusual();
    // Copies the current values and applies one change, so a row lists only the field it expects
    // to differ.
    auto with = [&current](auto change) {
        SerialParams p = current;
        change(p);
        return p;
    };
    QTest::newRow("no keys keep everything") << QByteArray() << current;
    // The rate is not Custom, so customBaudRate stays at the current 31250.
    QTest::newRow("all keys") << QByteArray("Port=COM1\r\nBaudRate=4800\r\nStopBits=1\r\nDataBits=8\r\n"
                                            "Parity=None\r\nFlowControl=None\r\n")
                              << Params(QStringLiteral("COM1"), QStringLiteral("4800"), 31250, QStringLiteral("1"),
                                        QStringLiteral("8"), QStringLiteral("None"), F::None);
    // Blanks around the port are trimmed; the backslashes are kept.
    QTest::newRow("port taken as it is") << QByteArray("Port= \\\\.\\COM12 \r\n")
                                         << with([](SerialParams &p) { p.port = QStringLiteral("\\\\.\\COM12"); });
    QTest::newRow("rate with a trailing blank") << QByteArray("BaudRate=4800 \r\n")
                                                << with([](SerialParams &p) { p.baudRate = QStringLiteral("4800"); });
    // A rate not in the list gives 9600, not the current 57600.
    QTest::newRow("rate not in the list") << QByteArray("BaudRate=12345\r\n")
                                          << with([](SerialParams &p) { p.baudRate = QStringLiteral("9600"); });
    // Custom is matched in any case and stored as "Custom"; hexadecimal 0x7A12 is 31250.
    QTest::newRow("custom rate in any case") << QByteArray("BaudRate=cUSTOM\r\nCustomBaudRate=0x7A12\r\n")
                                             << with([](SerialParams &p) {
                                                    p.baudRate = QStringLiteral("Custom");
                                                    p.customBaudRate = 31250;
                                                });
    // A missing, unreadable or zero custom rate each give 9600.
    QTest::newRow("custom rate missing") << QByteArray("BaudRate=Custom\r\n") << with([](SerialParams &p) {
        p.baudRate = QStringLiteral("Custom");
        p.customBaudRate = 9600;
    });
    QTest::newRow("custom rate unreadable") << QByteArray("BaudRate=Custom\r\nCustomBaudRate=fast\r\n")
                                            << with([](SerialParams &p) {
                                                   p.baudRate = QStringLiteral("Custom");
                                                   p.customBaudRate = 9600;
                                               });
    QTest::newRow("custom rate zero") << QByteArray("BaudRate=Custom\r\nCustomBaudRate=0\r\n")
                                      << with([](SerialParams &p) {
                                             p.baudRate = QStringLiteral("Custom");
                                             p.customBaudRate = 9600;
                                         });
    // CustomBaudRate is read only when BaudRate is Custom, so 100 is ignored and 31250 is kept.
    QTest::newRow("custom rate ignored without Custom") << QByteArray("BaudRate=600\r\nCustomBaudRate=100\r\n")
                                                        << with([](SerialParams &p) { p.baudRate = QStringLiteral("600"); });
    QTest::newRow("stop bits 1.5") << QByteArray("StopBits=1.5\r\n")
                                   << with([](SerialParams &p) { p.stopBits = QStringLiteral("1.5"); });
    // An unknown value falls back to a fixed value, not the current one: stop bits give "1", data
    // bits "8", parity "None".
    QTest::newRow("stop bits unknown") << QByteArray("StopBits=1,5\r\n")
                                       << with([](SerialParams &p) { p.stopBits = QStringLiteral("1"); });
    QTest::newRow("data bits unknown") << QByteArray("DataBits=9\r\n")
                                       << with([](SerialParams &p) { p.dataBits = QStringLiteral("8"); });
    QTest::newRow("data bits empty") << QByteArray("DataBits=\r\n")
                                     << with([](SerialParams &p) { p.dataBits = QStringLiteral("8"); });
    QTest::newRow("parity in lower case") << QByteArray("Parity=even\r\n")
                                          << with([](SerialParams &p) { p.parity = QStringLiteral("Even"); });
    QTest::newRow("parity unknown") << QByteArray("Parity=odd parity\r\n")
                                    << with([](SerialParams &p) { p.parity = QStringLiteral("None"); });
    QTest::newRow("flow hardware") << QByteArray("FlowControl=HARDWARE\r\n")
                                   << with([](SerialParams &p) { p.flow = F::Hardware; });
    QTest::newRow("flow none") << QByteArray("FlowControl=none\r\n") << with([](SerialParams &p) { p.flow = F::None; });
    // Unlike the other fields, an unrecognised or Custom flow keeps the current handshake,
    // Software.
    QTest::newRow("flow custom keeps the handshake") << QByteArray("FlowControl=Custom\r\n") << current;
    QTest::newRow("flow unknown keeps the handshake") << QByteArray("FlowControl=RTS/CTS\r\n") << current;
}

void TestConfig::serialLoad()
{
    QFETCH(QByteArray, section);
    QFETCH(SerialParams, expected);
    // The Port key under [Form] must be ignored; only the serial section counts, matched
    // regardless of case.
    const QString path = fileWith("[Form]\r\nPort=COM9\r\n[comport1]\r\n" + section);
    QCOMPARE(LoadSerialParams(IniFile(path), Unusual()), expected);
    // Loading through Config gives the same result as loading through an IniFile on the same path.
    QCOMPARE(Config(path).loadSerial(Unusual()), expected);
}

void TestConfig::serialStoreWritesInOrder_data()
{
    QTest::addColumn<SerialParams>("params");
    QTest::addColumn<QByteArray>("expected");
    // The starting file already has OpenStart and CustomBaudRate=1234 in [ComPort1], and a section
    // before it that must stay untouched.
    QTest::newRow("design values")
        << SerialParams()
        << QByteArray("[Other]\r\nk=v\r\n[ComPort1]\r\nOpenStart=1\r\nCustomBaudRate=1234\r\nPort=COM1\r\n"
                      "BaudRate=4800\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\nFlowControl=None\r\n");
    // A custom rate rewrites the existing CustomBaudRate line in place, ahead of the keys appended
    // after it.
    QTest::newRow("custom rate")
        << Params(QStringLiteral("COM4"), QStringLiteral("Custom"), 31250, QStringLiteral("1.5"), QStringLiteral("7"),
                  QStringLiteral("Space"), SerialParams::Flow::Hardware)
        << QByteArray("[Other]\r\nk=v\r\n[ComPort1]\r\nOpenStart=1\r\nCustomBaudRate=31250\r\nPort=COM4\r\n"
                      "BaudRate=Custom\r\nStopBits=1.5\r\nDataBits=7\r\nParity=Space\r\nFlowControl=Hardware\r\n");
    QTest::newRow("software flow")
        << Params(QStringLiteral("COM2"), QStringLiteral("115200"), 9600, QStringLiteral("2"), QStringLiteral("5"),
                  QStringLiteral("Odd"), SerialParams::Flow::Software)
        << QByteArray("[Other]\r\nk=v\r\n[ComPort1]\r\nOpenStart=1\r\nCustomBaudRate=1234\r\nPort=COM2\r\n"
                      "BaudRate=115200\r\nStopBits=2\r\nDataBits=5\r\nParity=Odd\r\nFlowControl=Software\r\n");
}

// New keys follow the last key of the section, so the file shows the write
// order; a CustomBaudRate already there is rewritten in place, and only for a
// custom rate.
void TestConfig::serialStoreWritesInOrder()
{
    QFETCH(SerialParams, params);
    QFETCH(QByteArray, expected);
    const QString path = fileWith("[Other]\r\nk=v\r\n[ComPort1]\r\nOpenStart=1\r\nCustomBaudRate=1234\r\n");
    IniFile file(path);
    StoreSerialParams(file, params);
    QCOMPARE(ReadBytes(path), expected);
    // The same IniFile object reads back the port it stored.
    QCOMPARE(LoadSerialParams(file, Unusual()).port, params.port);
}

// Gives a QCoreApplication, which applicationDirPath in pathFollowsTheExecutable needs, without a
// display.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
