#include "core/ini_file.h"
#include "core/telemetry.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One frame as the simulator reports it on standard error.
struct SentFrame
{
    long long number = 0;
    QByteArray bytes;
};

QList<SentFrame> ParseFramesHex(const QByteArray &stderrText)
{
    QList<SentFrame> frames;
    const QList<QByteArray> lines = stderrText.split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 2)
            continue;
        bool ok = false;
        const long long number = parts[0].toLongLong(&ok);
        if (ok)
            frames.append({number, QByteArray::fromHex(parts[1])});
    }
    return frames;
}

TelemetryFrame ToFrame(const QByteArray &bytes)
{
    TelemetryFrame frame{};
    for (int i = 0; i < 8; ++i)
        frame[i] = static_cast<std::uint8_t>(bytes.at(i));
    return frame;
}

// Reads whatever the terminal at path delivers for the given time.
QByteArray ReadFor(const QString &path, int milliseconds)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
            char buffer[512];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, n);
            else if (n == 0 || errno != EAGAIN)
                break;
        }
    }
    ::close(fd);
    return bytes;
}

// A running simulator on a symbolic link in a temporary folder.
class Simulator
{
public:
    Simulator(const QTemporaryDir &dir, QStringList arguments)
        : m_link(dir.filePath(QStringLiteral("incubator")))
    {
        arguments << QStringLiteral("--link") << m_link;
        m_process.start(QStringLiteral(INCUBATOR_SIM_BIN), arguments);
    }
    ~Simulator()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool waitForLink()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (QFileInfo::exists(m_link))
                return true;
            QTest::qWait(20);
        }
        return false;
    }
    QString link() const { return m_link; }
    QProcess &process() { return m_process; }

    // Ends it as a terminal's close would and collects what it reported.
    bool stop()
    {
        m_process.terminate();
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QString m_link;
    QProcess m_process;
};

} // namespace

class TestSimulator : public QObject
{
    Q_OBJECT
private slots:
    void framesDecodeIntoPlausibleValues();
    void injectedFaults_data();
    void injectedFaults();
    void burstKeepsToLineRate();
    void countEndsAndRemovesLink();
    void noReaderDoesNotBlock();
    void configureWritesPortKeys();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
};

void TestSimulator::framesDecodeIntoPlausibleValues()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Simulator sim(dir, {QStringLiteral("--period-ms"), QStringLiteral("150"), QStringLiteral("--seed"),
                        QStringLiteral("11"), QStringLiteral("--frames-hex")});
    QVERIFY(sim.waitForLink());
    // Standard output names the terminal that the link points to.
    QTRY_VERIFY_WITH_TIMEOUT(sim.process().canReadLine(), 10000);
    const QString slave = QString::fromLocal8Bit(sim.process().readLine().trimmed());
    QCOMPARE(QFileInfo(sim.link()).symLinkTarget(), slave);

    const QByteArray received = ReadFor(sim.link(), 2500);
    QVERIFY(sim.stop());
    QVERIFY2(!QFileInfo::exists(sim.link()) && !QFileInfo(sim.link()).isSymLink(), "link left behind");

    const QList<SentFrame> frames = ParseFramesHex(sim.process().readAllStandardError());
    QVERIFY(frames.size() >= 10);
    QByteArray stream;
    for (int i = 0; i < frames.size(); ++i) {
        QCOMPARE(frames[i].number, i + 1);
        QCOMPARE(frames[i].bytes.size(), 8);
        stream += frames[i].bytes;
        const TelemetryFrame frame = ToFrame(frames[i].bytes);
        const std::optional<Reading> reading = DecodeFrame(frame);
        QVERIFY2(reading, qPrintable(frames[i].bytes.toHex()));
        QVERIFY2(reading->t1 >= 350 && reading->t1 <= 400, qPrintable(QString::number(reading->t1)));
        QVERIFY(std::abs(reading->t2 - reading->t1) <= 10);
        QVERIFY2(reading->hm >= 45 && reading->hm <= 65, qPrintable(QString::number(reading->hm)));
        QVERIFY(reading->t3 > 270 && reading->t3 < reading->t1);
    }
    // What the terminal carried is exactly what was sent, in order (the frames
    // sent before the reader came are not kept for it).
    QVERIFY2(received.size() >= 5 * 8, qPrintable(QString::number(received.size())));
    QVERIFY(stream.contains(received));
}

void TestSimulator::injectedFaults_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("bad checksum") << "--bad-checksum-every";
    QTest::newRow("junk byte") << "--noise-every";
}

// Every second frame carries the fault, the others are untouched.
void TestSimulator::injectedFaults()
{
    QFETCH(QString, option);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Simulator sim(dir, {option, QStringLiteral("2"), QStringLiteral("--period-ms"), QStringLiteral("60"),
                        QStringLiteral("--count"), QStringLiteral("12"), QStringLiteral("--frames-hex")});
    QVERIFY(sim.waitForLink());
    const QByteArray received = ReadFor(sim.link(), 700);
    QVERIFY(sim.process().waitForFinished(10000));
    QCOMPARE(sim.process().exitCode(), 0);

    const QList<SentFrame> frames = ParseFramesHex(sim.process().readAllStandardError());
    QCOMPARE(frames.size(), 12);
    QByteArray stream;
    for (const SentFrame &sent : frames) {
        stream += sent.bytes;
        const bool faulty = sent.number % 2 == 0;
        if (option == QLatin1String("--noise-every")) {
            QCOMPARE(sent.bytes.size(), faulty ? 9 : 8);
            QVERIFY(FrameChecksumOk(ToFrame(sent.bytes.right(8))));
        } else {
            QCOMPARE(sent.bytes.size(), 8);
            QCOMPARE(FrameChecksumOk(ToFrame(sent.bytes)), !faulty);
        }
    }
    QVERIFY(received.size() >= 16);
    QVERIFY(stream.contains(received));
}

// Back to back, the bytes still leave at the line's pace: 480 bytes a second
// at 4800 bit/s, never faster.
void TestSimulator::burstKeepsToLineRate()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Simulator sim(dir, {QStringLiteral("--burst")});
    QVERIFY(sim.waitForLink());
    QElapsedTimer clock;
    clock.start();
    const QByteArray received = ReadFor(sim.link(), 2000);
    const double seconds = clock.elapsed() / 1000.0;
    QVERIFY(sim.stop());
    QVERIFY2(received.size() <= 480 * seconds + 64, qPrintable(QString::number(received.size())));
    QVERIFY2(received.size() >= 100, qPrintable(QString::number(received.size())));
}

void TestSimulator::countEndsAndRemovesLink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Simulator sim(dir, {QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--period-ms"),
                        QStringLiteral("50"), QStringLiteral("--frames-hex")});
    QVERIFY(sim.process().waitForFinished(10000));
    QCOMPARE(sim.process().exitCode(), 0);
    QCOMPARE(ParseFramesHex(sim.process().readAllStandardError()).size(), 3);
    QVERIFY(!QFileInfo(sim.link()).isSymLink());
}

// Nobody reading, or a reader that stopped reading: the sender neither blocks
// nor dies, and still ends at once when asked.
void TestSimulator::noReaderDoesNotBlock()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Simulator sim(dir, {QStringLiteral("--burst"), QStringLiteral("--baud"), QStringLiteral("115200")});
    QVERIFY(sim.waitForLink());
    QTest::qWait(700);
    const int fd = ::open(QFile::encodeName(sim.link()).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    QTest::qWait(1500); // 17 KB offered, a few KB fit: the rest meets a full queue
    QCOMPARE(sim.process().state(), QProcess::Running);
    ::close(fd);
    QTest::qWait(300);
    QCOMPARE(sim.process().state(), QProcess::Running);
    QVERIFY(sim.stop());
}

void TestSimulator::configureWritesPortKeys()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("incumon.ini"));
    IniFile(ini).writeString(QStringLiteral("Form"), QStringLiteral("Top"), QStringLiteral("120"));

    QProcess process;
    process.start(QStringLiteral(INCUBATOR_SIM_BIN),
                  {QStringLiteral("--configure"), ini, QStringLiteral("--port"), QStringLiteral("/dev/pts/7")});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);

    const IniFile file(ini);
    QCOMPARE(file.readString(QStringLiteral("ComPort1"), QStringLiteral("Port"), QString()),
             QStringLiteral("/dev/pts/7"));
    QCOMPARE(file.readString(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), QString()), QStringLiteral("1"));
    QCOMPARE(file.readString(QStringLiteral("Form"), QStringLiteral("Top"), QString()), QStringLiteral("120"));
}

void TestSimulator::rejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("configure without port") << QStringList{"--configure", "x.ini"};
    QTest::newRow("zero period") << QStringList{"--period-ms", "0"};
    QTest::newRow("text count") << QStringList{"--count", "many"};
    QTest::newRow("stray argument") << QStringList{"extra"};
}

void TestSimulator::rejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(INCUBATOR_SIM_BIN), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(!process.readAllStandardError().isEmpty());
    QVERIFY(QDir(dir.path()).isEmpty());
}

QTEST_MAIN(TestSimulator)
#include "tst_simulator.moc"
