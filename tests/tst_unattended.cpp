// The real program left alone for weeks: whatever its configuration holds it
// starts, shows its window and ends on SIGTERM within seconds, also when
// nothing can be written; a port the user may not open is explained.
#include "core/config.h"
#include "core/daily_stats.h"
#include "core/ini_file.h"
#include "platform/ending_deadline.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "line_support.h"
#include "program_support.h"
#include "test_support.h"

using linesupport::Simulator;
using programsupport::CopyProgram;
using programsupport::IniBeside;
using programsupport::OffscreenEnvironment;
using programsupport::PrivateXServer;
using programsupport::Run;

class TestUnattended : public QObject
{
    Q_OBJECT
private slots:
    void hostileConfigurationStartsAndEnds_data();
    void hostileConfigurationStartsAndEnds();
    void endsInTimeWhenNothingCanBeWritten_data();
    void endsInTimeWhenNothingCanBeWritten();
    void portWithoutRightsIsExplained();
    void endingThatHangsIsCutShort();

private:
    std::unique_ptr<PrivateXServer> m_x; // one for all the rows that need it
};

namespace {

// The system asked it to end: the program's own deadline ends it by then,
// with status 1 and a line saying so, so status 0 says the ending was done in
// time. Seen from here the bound is looser: on a loaded machine the program
// may wait for a processor before the signal reaches it and after it exits.
constexpr qint64 EndingLimitMs = EndingDeadline::Limit.count() + 6000;

enum class Writing { IniIsAFolder, DiskFull, ReadOnlyFolders };

bool MakeReadableByAll(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0755) == 0;
}

// The record lines of a daily file.
int RecordLinesIn(const QByteArray &daily)
{
    int lines = 0;
    for (const QByteArray &line : daily.split('\n'))
        lines += line.trimmed().startsWith("T1=") ? 1 : 0;
    return lines;
}

} // namespace

void TestUnattended::hostileConfigurationStartsAndEnds_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("statistics"); // the statistics period read is above 0
    const QList<std::pair<QByteArray, bool>> values{{"100000", true},     {"2147483647", true}, {"-2147483648", false},
                                                    {"-1", false},        {"$7FFFFFFF", true},  {"12abc", false}};
    for (const char *platform : {"offscreen", "xcb"}) {
        for (const auto &[value, statistics] : values)
            QTest::addRow("%s, %s", platform, value.constData()) << QString::fromLatin1(platform) << value << statistics;
    }
}

// Every integer, boolean and colour key of the configuration, and the port's
// custom rate, hold the same hostile text; the port is open and frames flow.
// A window of the largest size crashed the program at start; a statistics
// period out of range kept the daily file empty. A period beyond the longest
// is the longest, and the ending writes what is pending; one below none is none.
void TestUnattended::hostileConfigurationStartsAndEnds()
{
    QFETCH(QString, platform);
    QFETCH(QByteArray, value);
    QFETCH(bool, statistics);
    QProcessEnvironment env = OffscreenEnvironment();
    const bool onX = platform == QLatin1String("xcb");
    if (onX) {
        for (const char *tool : {"Xvfb", "xdotool"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/deps.sh installs it)").arg(QLatin1String(tool))));
        }
        if (!m_x)
            m_x = std::make_unique<PrivateXServer>();
        QVERIFY2(m_x->ok(), "Xvfb did not start");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), m_x->display());
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = CopyProgram(dir, QStringLiteral(INCUMON_BIN));
    Simulator sim(dir, {QStringLiteral("--period-ms"), QStringLiteral("100"), QStringLiteral("--start-on-open"),
                        QStringLiteral("--frames-hex")});
    QVERIFY(sim.waitForLink());

    QByteArray text;
    QByteArray section;
    for (int k = 0; k <= int(ConfigKey::LogFileTime); ++k) {
        const ConfigKeyInfo &info = ConfigKeyInfoOf(static_cast<ConfigKey>(k));
        if (info.kind == ConfigKind::String)
            continue;
        if (section != info.section) {
            section = info.section;
            text += "[" + section + "]\r\n";
        }
        QByteArray name(info.name);
        // The window must show and the port open, whatever else the value does.
        const bool keep = name == "StartInTrey" || name == "MinToTrey" || name == "OpenStart";
        text += name + "=" + (keep ? QByteArray(name == "OpenStart" ? "1" : "0") : value) + "\r\n";
    }
    text += "[ComPort1]\r\nPort=" + QFile::encodeName(sim.link()) + "\r\nBaudRate=Custom\r\nCustomBaudRate=" + value
        + "\r\n";
    testsupport::WriteBytes(IniBeside(program), text);

    Run run(program, {}, env);
    QVERIFY(run.started());
    if (onX)
        QTRY_VERIFY_WITH_TIMEOUT(m_x->showsWindowOf(run.pid()), 20000);
    // The simulator starts once the program has opened the port.
    QVERIFY2(sim.waitForFramesSent(3, 60000) >= 3, "no frames flowed: the program did not open the port");
    QVERIFY2(run.running(), qPrintable(run.errors()));
    const qint64 ending = run.terminate();
    QVERIFY2(ending >= 0 && ending <= EndingLimitMs, qPrintable(QStringLiteral("ended after %1 ms").arg(ending)));
    QVERIFY2(run.endedNormallyWith(0), qPrintable(run.errors()));
    // Whatever the decimation the value makes, the first frame is filed.
    const QByteArray daily = testsupport::ReadBytes(DailyStatsPath(dir.path(), QDate::currentDate()));
    if (statistics)
        QVERIFY2(RecordLinesIn(daily) >= 1, daily.constData());
    else
        QCOMPARE(RecordLinesIn(daily), 0);
}

void TestUnattended::endsInTimeWhenNothingCanBeWritten_data()
{
    QTest::addColumn<Writing>("writing");
    QTest::newRow("INI is a folder, log folder a file") << Writing::IniIsAFolder;
    QTest::newRow("disk full") << Writing::DiskFull;
    QTest::newRow("read-only folders") << Writing::ReadOnlyFolders;
}

// The settings, the daily file and the recovery file all fail to be written:
// no box waits for a click (it took a second signal before), the program
// ends within seconds with status 0, and standard error says what was lost.
void TestUnattended::endsInTimeWhenNothingCanBeWritten()
{
    QFETCH(Writing, writing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = CopyProgram(dir, QStringLiteral(INCUMON_BIN));
    QProcessEnvironment env = OffscreenEnvironment();
    QStringList command{program};
    std::unique_ptr<Simulator> sim;

    switch (writing) {
    case Writing::IniIsAFolder:
        QVERIFY(QDir(dir.path()).mkdir(QFileInfo(IniBeside(program)).fileName()));
        testsupport::WriteBytes(dir.filePath(QStringLiteral("log")), "a file, not a folder");
        break;
    case Writing::DiskFull: {
        // Frames flow, so there are lines for the daily and the recovery file.
        sim = std::make_unique<Simulator>(dir, QStringList{QStringLiteral("--period-ms"), QStringLiteral("100"),
                                                           QStringLiteral("--start-on-open"),
                                                           QStringLiteral("--frames-hex")});
        QVERIFY(sim->waitForLink());
        IniFile ini(IniBeside(program));
        ini.writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), sim->link());
        ini.writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), true);
        ini.writeInteger(QStringLiteral("LogFile"), QStringLiteral("Time"), 60);
        if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
            QSKIP("prlimit (util-linux) is not installed");
        // No file may grow beyond 100 bytes, as on a disk that fills up: the
        // port's lock file still fits, the settings, a few record lines and
        // the recovery file do not. Unlike permissions this binds root too.
        // The signal that would kill the writer is ignored, so the program is
        // told by the failing write instead, as on a full disk.
        command = QStringList{QStringLiteral("prlimit"), QStringLiteral("--fsize=100"), QStringLiteral("--")} + command;
        break;
    }
    case Writing::ReadOnlyFolders: {
        // Installed (its folder is not the user's to write), and the user's
        // own folders are read-only too.
        for (const char *name : {"config", "data"})
            QVERIFY(QDir(dir.path()).mkdir(QLatin1String(name)));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("data")));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const QStringList asUser = testsupport::AsNobody();
        if (!asUser.isEmpty())
            QVERIFY2(!QStandardPaths::findExecutable(asUser.first()).isEmpty(), "setpriv (util-linux) is not installed");
        for (const QString &folder :
             {dir.path(), dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("data"))})
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        command = asUser + command;
        break;
    }
    }

    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN); // inherited by the program
    Run run(command.first(), command.mid(1), env);
    const bool started = run.started();
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(started);
    if (sim)
        QVERIFY2(sim->waitForFramesSent(6, 60000) >= 6, "no frames flowed"); // lines enough to outgrow the disk's last bytes
    else
        QTRY_VERIFY_WITH_TIMEOUT(run.catches(SIGTERM), 20000);
    QVERIFY2(run.running(), qPrintable(run.errors()));
    const qint64 ending = run.terminate();
    const QString errors = run.errors();
    QVERIFY2(ending >= 0 && ending <= EndingLimitMs, qPrintable(QStringLiteral("ended after %1 ms").arg(ending)));
    QVERIFY2(run.endedNormallyWith(0), qPrintable(errors));
    // The settings: the port's parameters come first and fail first, or a later key.
    QVERIFY2(errors.contains(QRegularExpression(QStringLiteral("Failed to store settings|Unable to write to"))),
             qPrintable(errors));
    if (writing == Writing::DiskFull) {
        QVERIFY2(errors.contains(QStringLiteral("ежедневный файл не записан")), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("несохранённый журнал не записан")), qPrintable(errors));
    }
}

// A device this user may not open (a terminal of root's, as the users'
// /dev/ttyUSB0 of group dialout is to a user outside the group): standard
// error says how to get the right, once a minute while the port is awaited.
void TestUnattended::portWithoutRightsIsExplained()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(MakeReadableByAll(dir.path()));
    const QString program = CopyProgram(dir, QStringLiteral(INCUMON_BIN));
    int master = -1;
    int slave = -1;
    char name[256] = {};
    QVERIFY(::openpty(&master, &slave, name, nullptr, nullptr) == 0);
    ::close(slave);
    const QString terminal = QString::fromLocal8Bit(name);
    const QStringList asUser = testsupport::AsNobody();
    if (asUser.isEmpty())
        QVERIFY(::chmod(name, 0) == 0); // the owner is bound by the mode unless root
    else
        QVERIFY2(!QStandardPaths::findExecutable(asUser.first()).isEmpty(), "setpriv (util-linux) is not installed");

    // The user's own folders, where an installed copy keeps its INI.
    QProcessEnvironment env = OffscreenEnvironment();
    const QString home = dir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/config/incumon")));
    for (const QString &folder : {home, home + QStringLiteral("/config"), home + QStringLiteral("/config/incumon")})
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // As another user the copy is installed; as the owner of the folder it
    // is portable.
    const QString ini = asUser.isEmpty() ? IniBeside(program) : home + QStringLiteral("/config/incumon/incumon.ini");
    IniFile(ini).writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), terminal);
    IniFile(ini).writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), true);
    ::chmod(QFile::encodeName(ini).constData(), 0666);

    Run run(asUser.isEmpty() ? program : asUser.first(), asUser.isEmpty() ? QStringList() : asUser.mid(1) + QStringList{program}, env);
    QVERIFY(run.started());
    QTRY_VERIFY2_WITH_TIMEOUT(run.errors().contains(QStringLiteral("dialout")), qPrintable(run.errors()), 20000);
    const QString errors = run.errors();
    QVERIFY2(errors.contains(QStringLiteral("Нет прав на порт ") + terminal), qPrintable(errors));
    QCOMPARE(errors.split(QLatin1Char('\n')).filter(QStringLiteral("dialout")).size(), 1);
    const qint64 ending = run.terminate();
    QVERIFY(ending >= 0 && ending <= EndingLimitMs);
    QVERIFY2(run.endedNormallyWith(0), qPrintable(run.errors()));
    ::close(master);
}

// Something the ending waits on never answers (here today's daily file is a
// named pipe nobody reads, as a hung network folder would be): the program
// is gone within the limit all the same, with status 1 and a line saying so.
void TestUnattended::endingThatHangsIsCutShort()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = CopyProgram(dir, QStringLiteral(INCUMON_BIN));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("log")));
    const QString daily = DailyStatsPath(dir.path(), QDate::currentDate());
    QVERIFY(::mkfifo(QFile::encodeName(daily).constData(), 0600) == 0);

    Run run(program, {}, OffscreenEnvironment());
    QVERIFY(run.started());
    QTRY_VERIFY_WITH_TIMEOUT(run.catches(SIGTERM), 20000);
    QVERIFY(run.running());
    const qint64 ending = run.terminate();
    const QString errors = run.errors();
    // The ending had its whole time before it was cut short.
    QVERIFY2(ending >= EndingDeadline::Limit.count() && ending <= EndingLimitMs,
             qPrintable(QStringLiteral("ended after %1 ms").arg(ending)));
    QVERIFY2(run.endedNormallyWith(1), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("incumon: завершение не уложилось в")), qPrintable(errors));
}

QTEST_MAIN(TestUnattended)
#include "tst_unattended.moc"
