// The real programs against the simulated controller on a pseudo-terminal.
#include "core/ini_file.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void receivesFramesAndEndsInOrderOnSigterm_data();
    void receivesFramesAndEndsInOrderOnSigterm();
};

namespace {
// Starts the simulator with a link to its pseudo-terminal inside dir.
bool startSimulator(QProcess &sim, const QString &link, const QStringList &extra = {})
{
    sim.setProgram(QStringLiteral(INCUBATOR_SIM_BIN));
    sim.setArguments(QStringList{QStringLiteral("--link"), link, QStringLiteral("--period-ms"), QStringLiteral("200")}
                     + extra);
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start();
    if (!sim.waitForStarted(10000))
        return false;
    for (int i = 0; i < 100 && !QFile::exists(link); ++i)
        QTest::qWait(100);
    return QFile::exists(link);
}
} // namespace

void TestEndToEnd::receivesFramesAndEndsInOrderOnSigterm_data()
{
    QTest::addColumn<QString>("binary");
    QTest::newRow("incumon") << QStringLiteral(INCUMON_BIN);
    QTest::newRow("incumon-tall") << QStringLiteral(INCUMON_TALL_BIN);
}

// The program runs from a folder of its own with a prepared configuration:
// it opens the port at start, files the frames, and on SIGTERM writes the
// daily statistics and its settings next to the executable before it ends.
void TestEndToEnd::receivesFramesAndEndsInOrderOnSigterm()
{
    QFETCH(QString, binary);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = QFileInfo(binary).fileName();
    const QString copy = dir.filePath(name);
    QVERIFY(QFile::copy(binary, copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);

    const QString link = dir.filePath(QStringLiteral("controller"));
    QProcess sim;
    QVERIFY2(startSimulator(sim, link), "the simulator did not create its pseudo-terminal");

    IniFile ini(dir.filePath(name + QStringLiteral(".ini")));
    ini.writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), link);
    ini.writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), true);
    ini.writeInteger(QStringLiteral("LogFile"), QStringLiteral("Time"), 60);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.setWorkingDirectory(dir.path());
    program.start(copy, {});
    QVERIFY(program.waitForStarted(10000));
    // Let a few seconds of frames arrive.
    QTest::qWait(4000);
    QCOMPARE(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    sim.terminate();
    sim.waitForFinished(5000);

    QFile stats(dir.filePath(QStringLiteral("log/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                             + QStringLiteral(".txt")));
    QVERIFY2(stats.open(QIODevice::ReadOnly), "no daily statistics file was written");
    const QByteArray content = stats.readAll();
    QVERIFY2(content.count("\r\nT1=") >= 3, content.constData());
    QVERIFY(!content.endsWith("\r\n"));
    // Every line filed is a well-formed record line of a plausible reading.
    for (const QByteArray &line : content.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QVERIFY2(line.contains("  HM=") && line.contains("  OUT="), line.constData());
    }

    const IniFile after(dir.filePath(name + QStringLiteral(".ini")));
    QVERIFY(after.hasKey(QStringLiteral("Form"), QStringLiteral("Top")));
    QVERIFY(after.hasKey(QStringLiteral("Alarm"), QStringLiteral("Sound")));
    QCOMPARE(after.readString(QStringLiteral("ComPort1"), QStringLiteral("Port"), QString()), link);
    QCOMPARE(after.readString(QStringLiteral("ComPort1"), QStringLiteral("BaudRate"), QString()), QStringLiteral("4800"));
}

QTEST_MAIN(TestEndToEnd)
#include "tst_end_to_end.moc"
