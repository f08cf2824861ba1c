// The real programs against the simulated controller on a pseudo-terminal.
//
// The simulator starts sending once the program has opened the port and
// reports every frame it sends; the test ends the program only when frames
// were sent, and the program, ending, reads what the port still holds before
// it writes its files. So every frame sent before the signal must be in the
// files however loaded the machine is, and no fixed wait decides the outcome.
#include "core/daily_stats.h"
#include "core/ini_file.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "line_support.h"
#include "program_support.h"
#include "test_support.h"

using linesupport::Simulator;
using programsupport::CopyProgram;
using programsupport::IniBeside;
using programsupport::OffscreenEnvironment;
using programsupport::Run;

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void receivesFramesAndEndsInOrderOnSignal_data();
    void receivesFramesAndEndsInOrderOnSignal();
    void portPluggedInAfterTheStart();
    void changedLogSurvivesSigterm();
};

namespace {

const QStringList SimulatorArguments{QStringLiteral("--period-ms"), QStringLiteral("200"),
                                     QStringLiteral("--start-on-open"), QStringLiteral("--frames-hex")};

QByteArrayList RecordLinesIn(const QByteArray &content)
{
    QByteArrayList lines;
    for (const QByteArray &line : content.split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

void ExpectRecordLines(const QByteArray &content, int atLeast)
{
    const QByteArrayList lines = RecordLinesIn(content);
    QVERIFY2(lines.size() >= atLeast,
             qPrintable(QStringLiteral("%1 lines, %2 frames sent:\n%3")
                            .arg(lines.size())
                            .arg(atLeast)
                            .arg(QString::fromUtf8(content))));
    // Every line filed is a well-formed record line of a plausible reading.
    for (const QByteArray &line : lines)
        QVERIFY2(line.startsWith("T1=") && line.contains("  HM=") && line.contains("  OUT="), line.constData());
}

QString TodaysFile(const QTemporaryDir &dir)
{
    return DailyStatsPath(dir.path(), QDate::currentDate());
}

} // namespace

void TestEndToEnd::receivesFramesAndEndsInOrderOnSignal_data()
{
    QTest::addColumn<QString>("binary");
    QTest::addColumn<int>("signal");
    QTest::newRow("incumon, SIGTERM") << QStringLiteral(INCUMON_BIN) << int(SIGTERM);
    QTest::newRow("incumon-tall, SIGTERM") << QStringLiteral(INCUMON_TALL_BIN) << int(SIGTERM);
    // The terminal or the session it was started from went away.
    QTest::newRow("incumon, SIGHUP") << QStringLiteral(INCUMON_BIN) << int(SIGHUP);
}

// The program runs from a folder of its own with a prepared configuration:
// it opens the port at start, files the frames, and on SIGTERM or SIGHUP
// writes the daily statistics and its settings next to the executable before
// it ends.
void TestEndToEnd::receivesFramesAndEndsInOrderOnSignal()
{
    QFETCH(QString, binary);
    QFETCH(int, signal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = CopyProgram(dir, binary);
    QVERIFY(!program.isEmpty());
    Simulator sim(dir, SimulatorArguments);
    QVERIFY2(sim.waitForLink(), "the simulator did not create its pseudo-terminal");

    IniFile ini(IniBeside(program));
    ini.writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), sim.link());
    ini.writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), true);
    ini.writeInteger(QStringLiteral("LogFile"), QStringLiteral("Time"), 60);

    Run run(program, {}, OffscreenEnvironment());
    QVERIFY(run.started());
    const int sent = sim.waitForFramesSent(3);
    QVERIFY2(sent >= 3, "the simulator sent no frames: the program did not open the port");
    QVERIFY(run.running());
    QVERIFY(run.terminate(20000, signal) >= 0);
    QVERIFY2(run.endedNormallyWith(0), qPrintable(run.errors()));

    const QByteArray content = testsupport::ReadBytes(TodaysFile(dir), "<no daily statistics file>");
    QVERIFY(content.startsWith("\r\n"));
    QVERIFY(!content.endsWith("\r\n"));
    ExpectRecordLines(content, sent);

    const IniFile after(IniBeside(program));
    QVERIFY(after.hasKey(QStringLiteral("Form"), QStringLiteral("Top")));
    QVERIFY(after.hasKey(QStringLiteral("Alarm"), QStringLiteral("Sound")));
    QCOMPARE(after.readString(QStringLiteral("ComPort1"), QStringLiteral("Port"), QString()), sim.link());
    QCOMPARE(after.readString(QStringLiteral("ComPort1"), QStringLiteral("BaudRate"), QString()), QStringLiteral("4800"));
}

// The PC booted before the adapter was plugged in: with OpenStart the port is
// tried again every few seconds, opened once it is there, and its frames are
// filed. Standard error tells of the port not opening once a minute, not at
// every retry: the adapter is plugged in once the minute's second line has
// told how many retries it held back.
void TestEndToEnd::portPluggedInAfterTheStart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = CopyProgram(dir, QStringLiteral(INCUMON_BIN));
    IniFile ini(IniBeside(program));
    ini.writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), dir.filePath(QStringLiteral("incubator")));
    ini.writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), true);
    ini.writeInteger(QStringLiteral("LogFile"), QStringLiteral("Time"), 60);

    Run run(program, {}, OffscreenEnvironment());
    QVERIFY(run.started());
    const QString notOpening = QStringLiteral("порт не открывается");
    QTRY_VERIFY2_WITH_TIMEOUT(run.errors().count(notOpening) >= 2, qPrintable(run.errors()), 120000);
    QVERIFY(run.running());
    const QStringList told = run.errors().split(QLatin1Char('\n')).filter(notOpening);
    QCOMPARE(told.size(), 2);
    // "<date> <time> incumon: порт не открывается: ... (повторов с <time>: <count>)"
    const QString firstTime = told.first().section(QLatin1Char(' '), 1, 1);
    static const QRegularExpression heldBack(QStringLiteral("\\(повторов с (\\S+): (\\d+)\\)$"));
    const QRegularExpressionMatch repeats = heldBack.match(told.last());
    QVERIFY2(repeats.hasMatch(), qPrintable(told.last()));
    QCOMPARE(repeats.captured(1), firstTime);
    QVERIFY2(repeats.captured(2).toInt() >= 2, qPrintable(told.last())); // a retry every few seconds

    Simulator sim(dir, SimulatorArguments);
    QVERIFY(sim.waitForLink());
    const int sent = sim.waitForFramesSent(3);
    QVERIFY2(sent >= 3, "the simulator sent no frames: the program never opened the port");
    QVERIFY(run.terminate() >= 0);
    QVERIFY(run.endedNormallyWith(0));

    ExpectRecordLines(testsupport::ReadBytes(TodaysFile(dir), "<no daily statistics file>"), sent);
    const QString errors = run.errors();
    QVERIFY2(errors.count(notOpening) == 2, qPrintable(errors));
}

// With the statistics off (the default) the record log is all there is of the
// run; a SIGTERM leaves it whole in a recovery file in the log folder, and the
// next start takes it off the list of files to tell about.
void TestEndToEnd::changedLogSurvivesSigterm()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = CopyProgram(dir, QStringLiteral(INCUMON_TALL_BIN));
    Simulator sim(dir, SimulatorArguments);
    QVERIFY(sim.waitForLink());
    IniFile ini(IniBeside(program));
    ini.writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), sim.link());
    ini.writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), true);

    int sent = 0;
    {
        Run run(program, {}, OffscreenEnvironment());
        QVERIFY(run.started());
        sent = sim.waitForFramesSent(3);
        QVERIFY(sent >= 3);
        QVERIFY(run.terminate() >= 0);
        QVERIFY(run.endedNormallyWith(0));
    }
    const QDir logFolder(dir.filePath(QStringLiteral("log")));
    const QStringList files = logFolder.entryList({QStringLiteral("unsaved-*.txt")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    const QByteArray saved = testsupport::ReadBytes(logFolder.filePath(files.first()));
    QVERIFY(saved.endsWith("\r\n")); // the saved-log format: every line ends with CR LF
    ExpectRecordLines(saved, sent);
    QVERIFY(logFolder.exists(QStringLiteral(".unsaved-pending")));

    sim.stop();
    Run next(program, {}, OffscreenEnvironment());
    QVERIFY(next.started());
    QTRY_VERIFY_WITH_TIMEOUT(!logFolder.exists(QStringLiteral(".unsaved-pending")), 20000);
    QVERIFY(next.terminate() >= 0);
    QVERIFY(logFolder.exists(files.first()));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
