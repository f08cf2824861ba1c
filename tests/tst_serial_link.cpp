#include "core/app_error.h"
#include "platform/serial_link.h"
#include "ui/port_lamp.h"
#include "line_support.h"

#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

using linesupport::Pty;

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

SerialParams ParamsFor(const QString &port)
{
    SerialParams params;
    params.port = port;
    return params;
}

// 110 bit/s with parity and two stop bits: a character takes 109 ms, so the
// link waits for 461 ms of quiet, far more than any hiccup of a test machine.
SerialParams SlowParamsFor(const QString &port)
{
    SerialParams params = ParamsFor(port);
    params.baudRate = QStringLiteral("110");
    params.parity = QStringLiteral("Even");
    params.stopBits = QStringLiteral("2");
    return params;
}

// Everything that arrived, and how it arrived.
struct Received
{
    QByteArray bytes;
    QList<QByteArray> each; // one entry per delivery
    QList<DeliveryEnd> ends; // how each delivery ended
    int deliveries = 0;
    int emptyDeliveries = 0;

    void attach(SerialLink &link)
    {
        QObject::connect(&link, &SerialLink::bytesArrived, &link, [this](const QByteArray &b, DeliveryEnd end) {
            bytes += b;
            each.append(b);
            ends.append(end);
            ++deliveries;
            if (b.isEmpty())
                ++emptyDeliveries;
        });
    }
};

} // namespace

class TestSerialLink : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void bytesArriveAsDeliveries();
    void lineTimingFollowsSettings_data();
    void lineTimingFollowsSettings();
    void deliveryIsOneBurstOfTheLine();
    void lineThatNeverPausesComesInPieces();
    void bytesGatheredBeforeCloseOrLossAreHandedOver();
    void lineSettingsOpenOnPseudoTerminal_data();
    void lineSettingsOpenOnPseudoTerminal();
    void missingPortThrowsAndIsNotRetried();
    void missingPortAwaitedWhenAskedTo();
    void openFailureClassified_data();
    void openFailureClassified();
    void failingReceiverDoesNotStopReception();
    void busyReceiverLosesNothing();
    void applyParamsWhileOpen();
    void applyParamsWhileClosedOnlyKeeps();
    void vanishedDeviceClosesWithoutBusyLoop();
    void reconnectsWhenSimulatorComesBack();
    void lampFollowsLink();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSerialLink::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestSerialLink::bytesArriveAsDeliveries()
{
    Pty pty(m_dir->filePath(QStringLiteral("tty")));
    QVERIFY(pty.ok());
    SerialLink link;
    link.applyParams(ParamsFor(pty.path()));
    QSignalSpy changed(&link, &SerialLink::connectedChanged);
    Received received;
    received.attach(link);

    // DTR and RTS do not exist on a pseudo-terminal: the open still succeeds.
    link.open();
    QVERIFY(link.isConnected());
    QVERIFY(link.isWantedOpen());
    QCOMPARE(link.state(), SerialLink::State::Open);
    QCOMPARE(link.portName(), pty.path());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), true);

    link.open(); // already open: nothing happens
    QCOMPARE(changed.count(), 1);

    QByteArray sent;
    for (int i = 0; i < 5; ++i) {
        const QByteArray chunk = QByteArray::fromHex("0b5802580256d201") + QByteArray(1, char(i));
        QVERIFY(pty.write(chunk));
        sent += chunk;
        QTRY_COMPARE_WITH_TIMEOUT(received.bytes.size(), sent.size(), 10000);
    }
    QCOMPARE(received.bytes, sent);
    QVERIFY(received.deliveries >= 5);
    QCOMPARE(received.emptyDeliveries, 0);

    link.close();
    QVERIFY(!link.isConnected());
    QVERIFY(!link.isWantedOpen());
    QCOMPARE(link.state(), SerialLink::State::Closed);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);
    link.close(); // already closed: nothing happens
    QCOMPARE(changed.count(), 2);

    // Closed means no deliveries.
    const int before = received.deliveries;
    QVERIFY(pty.write("late"));
    QTest::qWait(200);
    QCOMPARE(received.deliveries, before);
}

void TestSerialLink::lineTimingFollowsSettings_data()
{
    QTest::addColumn<QString>("baudRate");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<qint64>("quietGapUs");
    QTest::addColumn<int>("burstLimit");
    // 25 ms for adapter packets and scheduling plus 4 characters; pieces of
    // about 50 ms of line in whole frames, at least one, at most 512 bytes.
    QTest::newRow("4800 8N1") << "4800" << "8" << "None" << "1" << qint64(33334) << 24;
    QTest::newRow("110 8E2: a frame a piece") << "110" << "8" << "Even" << "2" << qint64(461364) << 8;
    QTest::newRow("115200 7O1.5: half the buffer") << "115200" << "7" << "Odd" << "1.5" << qint64(25365) << 512;
}

void TestSerialLink::lineTimingFollowsSettings()
{
    QFETCH(QString, baudRate);
    QFETCH(QString, dataBits);
    QFETCH(QString, parity);
    QFETCH(QString, stopBits);
    QFETCH(qint64, quietGapUs);
    QFETCH(int, burstLimit);
    SerialParams params = ParamsFor(m_dir->filePath(QStringLiteral("nothing")));
    params.baudRate = baudRate;
    params.dataBits = dataBits;
    params.parity = parity;
    params.stopBits = stopBits;
    QCOMPARE(SerialLink::quietGapFor(params).count(), quietGapUs);
    QCOMPARE(SerialLink::burstLimitFor(params), burstLimit);
    QCOMPARE(burstLimit % SerialLink::FrameSize, 0);

    SerialLink link;
    link.applyParams(params);
    QCOMPARE(link.quietGap().count(), quietGapUs);
    QCOMPARE(link.burstLimit(), burstLimit);
}

// Bytes that follow each other within the quiet gap are one delivery, however
// they were split on the way; a pause longer than the gap ends it.
void TestSerialLink::deliveryIsOneBurstOfTheLine()
{
    Pty pty(m_dir->filePath(QStringLiteral("tty")));
    QVERIFY(pty.ok());
    SerialLink link;
    link.applyParams(SlowParamsFor(pty.path()));
    Received received;
    received.attach(link);
    link.open();

    QVERIFY(pty.write("abc"));
    QTest::qWait(150);
    QVERIFY(pty.write("defgh"));
    QTRY_COMPARE_WITH_TIMEOUT(received.each, QList<QByteArray>{"abcdefgh"}, 10000);

    QTest::qWait(int(std::chrono::ceil<std::chrono::milliseconds>(link.quietGap()).count()) + 200);
    QCOMPARE(received.deliveries, 1);
    QVERIFY(pty.write("ij"));
    QTRY_COMPARE_WITH_TIMEOUT(received.each, (QList<QByteArray>{"abcdefgh", "ij"}), 10000);
    QCOMPARE(received.ends, (QList<DeliveryEnd>{DeliveryEnd::LinePaused, DeliveryEnd::LinePaused}));
}

// Bytes that come without a pause are handed over in pieces of burstLimit(),
// one frame's worth held back, so the piece that ends the burst completes a
// frame: 100 bytes at 4800 bit/s come as 24, 24, 24 and 28, and only the last
// says that the line paused.
void TestSerialLink::lineThatNeverPausesComesInPieces()
{
    Pty pty(m_dir->filePath(QStringLiteral("tty")));
    QVERIFY(pty.ok());
    SerialLink link;
    link.applyParams(ParamsFor(pty.path()));
    Received received;
    received.attach(link);
    link.open();
    QByteArray sent;
    for (int i = 0; i < 100; ++i)
        sent += char(i);
    QVERIFY(pty.write(sent));
    QTRY_COMPARE_WITH_TIMEOUT(received.bytes, sent, 10000);
    QList<qsizetype> sizes;
    for (const QByteArray &d : std::as_const(received.each))
        sizes.append(d.size());
    QCOMPARE(sizes, (QList<qsizetype>{24, 24, 24, 28}));
    QCOMPARE(received.ends, (QList<DeliveryEnd>{DeliveryEnd::LineGoesOn, DeliveryEnd::LineGoesOn,
                                                 DeliveryEnd::LineGoesOn, DeliveryEnd::LinePaused}));
}

// Bytes that arrived while the port was open are delivered, also when the user
// closes it or the device vanishes before the line has been quiet long enough.
void TestSerialLink::bytesGatheredBeforeCloseOrLossAreHandedOver()
{
    Pty pty(m_dir->filePath(QStringLiteral("tty")));
    QVERIFY(pty.ok());
    SerialLink link;
    link.applyParams(SlowParamsFor(pty.path()));
    QStringList events;
    connect(&link, &SerialLink::bytesArrived, this,
            [&](const QByteArray &bytes) { events.append(QString::fromLatin1(bytes)); });
    connect(&link, &SerialLink::connectedChanged, this,
            [&](bool connected) { events.append(connected ? QStringLiteral("open") : QStringLiteral("closed")); });
    connect(&link, &SerialLink::connectionLost, this, [&] { events.append(QStringLiteral("lost")); });

    link.open();
    QVERIFY(pty.write("12345678"));
    QTest::qWait(100);
    link.close();
    QCOMPARE(events, (QStringList{"open", "12345678", "closed"}));

    events.clear();
    link.open();
    QVERIFY(pty.write("xyz"));
    QTest::qWait(100);
    pty.closeMaster();
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 4, 10000);
    QCOMPARE(events, (QStringList{"open", "xyz", "closed", "lost"}));
    link.close();
}

void TestSerialLink::lineSettingsOpenOnPseudoTerminal_data()
{
    QTest::addColumn<QString>("baudRate");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<int>("flow");

    QTest::newRow("defaults 4800 8N1") << "4800" << "8" << "1" << "None" << int(SerialParams::Flow::None);
    QTest::newRow("1.5 stop bits, mark") << "9600" << "5" << "1.5" << "Mark" << int(SerialParams::Flow::None);
    QTest::newRow("space, two stop, hardware") << "19200" << "7" << "2" << "Space" << int(SerialParams::Flow::Hardware);
    QTest::newRow("odd, software") << "115200" << "8" << "1" << "Odd" << int(SerialParams::Flow::Software);
    QTest::newRow("even, 6 bits") << "1200" << "6" << "1" << "Even" << int(SerialParams::Flow::None);
    QTest::newRow("non-standard 14400") << "14400" << "8" << "1" << "None" << int(SerialParams::Flow::None);
}

// Every choice of the setup dialog maps onto the port without refusing the
// open, and the bytes still come through.
void TestSerialLink::lineSettingsOpenOnPseudoTerminal()
{
    QFETCH(QString, baudRate);
    QFETCH(QString, dataBits);
    QFETCH(QString, stopBits);
    QFETCH(QString, parity);
    QFETCH(int, flow);

    Pty pty(m_dir->filePath(QStringLiteral("tty")));
    QVERIFY(pty.ok());
    SerialParams params = ParamsFor(pty.path());
    params.baudRate = baudRate;
    params.dataBits = dataBits;
    params.stopBits = stopBits;
    params.parity = parity;
    params.flow = static_cast<SerialParams::Flow>(flow);

    SerialLink link;
    link.applyParams(params);
    Received received;
    received.attach(link);
    try {
        link.open();
    } catch (const AppError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QVERIFY(link.isConnected());
    QVERIFY(pty.write("\x01\x02\x03"));
    QTRY_COMPARE_WITH_TIMEOUT(received.bytes.size(), 3, 10000);
}

void TestSerialLink::missingPortThrowsAndIsNotRetried()
{
    const QString missing = m_dir->filePath(QStringLiteral("ttyMissing"));
    SerialLink link;
    link.applyParams(ParamsFor(missing));
    QSignalSpy changed(&link, &SerialLink::connectedChanged);

    QString message;
    try {
        link.open();
        QFAIL("open of a missing port succeeded");
    } catch (const AppError &error) {
        message = error.message();
    }
    QVERIFY2(message.contains(missing), qPrintable(message));
    QCOMPARE(link.portName(), missing); // what the balloon names
    QVERIFY(!link.isConnected());
    QVERIFY(!link.isWantedOpen());
    QCOMPARE(link.state(), SerialLink::State::Closed);
    QCOMPARE(changed.count(), 0);

    // The port appearing later is not picked up: retries follow only a lost device.
    Pty pty(missing);
    QVERIFY(pty.ok());
    QTest::qWait(int(SerialLink::ReconnectInterval.count()) + 1000);
    QVERIFY(!link.isConnected());
    QCOMPARE(changed.count(), 0);
}

// At start the adapter may be plugged in after the program started: the
// port is wanted open all the same, retried, and opened once it is there.
void TestSerialLink::missingPortAwaitedWhenAskedTo()
{
    const QString missing = m_dir->filePath(QStringLiteral("ttyLater"));
    SerialLink link;
    link.applyParams(ParamsFor(missing));
    QSignalSpy changed(&link, &SerialLink::connectedChanged);
    QSignalSpy retried(&link, &SerialLink::reopenFailed);
    Received received;
    received.attach(link);

    QVERIFY_THROWS_EXCEPTION(AppError, link.openOrWait());
    QCOMPARE(link.state(), SerialLink::State::WaitingForDevice);
    QCOMPARE(link.lastOpenFailure(), SerialLink::OpenFailure::Missing);
    QVERIFY(!link.isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(retried.count(), 1, int(SerialLink::ReconnectInterval.count()) + 5000);
    QCOMPARE(retried.first().first().value<SerialLink::OpenFailure>(), SerialLink::OpenFailure::Missing);
    QCOMPARE(changed.count(), 0);

    Pty pty(missing);
    QVERIFY(pty.ok());
    QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), int(SerialLink::ReconnectInterval.count()) + 5000);
    QCOMPARE(link.state(), SerialLink::State::Open);
    QCOMPARE(link.lastOpenFailure(), SerialLink::OpenFailure::None);
    QCOMPARE(changed.count(), 1);
    QVERIFY(pty.write("\x01\x02"));
    QTRY_COMPARE_WITH_TIMEOUT(received.bytes, QByteArray("\x01\x02"), 10000);
    link.close();
}

void TestSerialLink::openFailureClassified_data()
{
    QTest::addColumn<int>("portError");
    QTest::addColumn<int>("accessErrno");
    QTest::addColumn<SerialLink::OpenFailure>("expected");
    using F = SerialLink::OpenFailure;
    QTest::newRow("no such device") << int(QSerialPort::DeviceNotFoundError) << ENOENT << F::Missing;
    QTest::newRow("device without rights for this user") << int(QSerialPort::PermissionError) << EACCES << F::NoRights;
    QTest::newRow("operation not permitted") << int(QSerialPort::PermissionError) << EPERM << F::NoRights;
    QTest::newRow("held by another program") << int(QSerialPort::PermissionError) << 0 << F::Busy;
    QTest::newRow("gone between open and check") << int(QSerialPort::PermissionError) << ENOENT << F::Missing;
    QTest::newRow("anything else") << int(QSerialPort::OpenError) << 0 << F::Other;
}

// The port says "permission" both for a device this user may not open and for
// one another program holds; only the first is cured by the dialout group.
void TestSerialLink::openFailureClassified()
{
    QFETCH(int, portError);
    QFETCH(int, accessErrno);
    QFETCH(SerialLink::OpenFailure, expected);
    QCOMPARE(SerialLink::classifyOpenFailure(portError, accessErrno), expected);
}

void TestSerialLink::failingReceiverDoesNotStopReception()
{
    Pty pty(m_dir->filePath(QStringLiteral("tty")));
    QVERIFY(pty.ok());
    SerialLink link;
    link.applyParams(ParamsFor(pty.path()));
    int calls = 0;
    connect(&link, &SerialLink::bytesArrived, this, [&calls](const QByteArray &) {
        if (++calls == 1)
            throw AppError(QStringLiteral("decoding failed"));
    });
    QSignalSpy failed(&link, &SerialLink::deliveryFailed);
    link.open();

    QVERIFY(pty.write("12345678"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("decoding failed"));

    QVERIFY(pty.write("abcdefgh"));
    QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 10000);
    QVERIFY(link.isConnected());
    QCOMPARE(failed.count(), 1);
}

// A receiver that spins an event loop of its own (a message box) while more
// bytes come than the port's buffer holds: no delivery starts inside it,
// afterwards everything still arrives, in order, and memory stayed bounded by
// the port's buffer.
void TestSerialLink::busyReceiverLosesNothing()
{
    Pty pty(m_dir->filePath(QStringLiteral("tty")));
    QVERIFY(pty.ok());
    SerialLink link;
    link.applyParams(ParamsFor(pty.path()));
    QByteArray sent;
    for (int i = 0; i < 3000; ++i)
        sent += char('A' + i % 26);

    Received received;
    bool nested = false;
    int depth = 0;
    int deepest = 0;
    connect(&link, &SerialLink::bytesArrived, this, [&](const QByteArray &bytes) {
        deepest = std::max(deepest, ++depth);
        QVERIFY(bytes.size() <= SerialLink::ReadBufferSize);
        received.bytes += bytes;
        ++received.deliveries;
        if (!nested) {
            nested = true;
            QVERIFY(pty.write(sent.mid(1)));
            QEventLoop loop;
            QTimer::singleShot(700, &loop, &QEventLoop::quit);
            loop.exec();
        }
        --depth;
    });
    link.open();
    QVERIFY(pty.write(sent.left(1)));
    QTRY_COMPARE_WITH_TIMEOUT(received.bytes.size(), sent.size(), 15000);
    QCOMPARE(received.bytes, sent);
    QCOMPARE(deepest, 1);
}

void TestSerialLink::applyParamsWhileOpen()
{
    Pty first(m_dir->filePath(QStringLiteral("tty1")));
    Pty second(m_dir->filePath(QStringLiteral("tty2")));
    QVERIFY(first.ok() && second.ok());
    SerialLink link;
    link.applyParams(ParamsFor(first.path()));
    Received received;
    received.attach(link);
    link.open();
    QSignalSpy changed(&link, &SerialLink::connectedChanged);

    // Same port, other settings: applied to the open port, which stays open.
    SerialParams params = link.params();
    params.baudRate = QStringLiteral("9600");
    params.stopBits = QStringLiteral("2");
    params.flow = SerialParams::Flow::Software;
    link.applyParams(params);
    QVERIFY(link.isConnected());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(link.params(), params);
    QVERIFY(first.write("one"));
    QTRY_COMPARE_WITH_TIMEOUT(received.bytes, QByteArray("one"), 10000);

    // A pseudo-terminal always carries 8 data bits: the refusal is an error
    // for the user, but the port stays open and keeps delivering.
    params.dataBits = QStringLiteral("7");
    QVERIFY_THROWS_EXCEPTION(AppError, link.applyParams(params));
    QVERIFY(link.isConnected());
    QCOMPARE(changed.count(), 0);
    params.dataBits = QStringLiteral("8");
    link.applyParams(params);
    QVERIFY(first.write("!"));
    QTRY_COMPARE_WITH_TIMEOUT(received.bytes, QByteArray("one!"), 10000);

    // Another port: closed and reopened there.
    params.port = second.path();
    link.applyParams(params);
    QVERIFY(link.isConnected());
    QCOMPARE(link.portName(), second.path());
    QCOMPARE(changed.count(), 2);
    QVERIFY(second.write("two"));
    QTRY_COMPARE_WITH_TIMEOUT(received.bytes, QByteArray("one!two"), 10000);

    // A port that does not exist: an error, and the link ends closed.
    params.port = m_dir->filePath(QStringLiteral("nothing"));
    QVERIFY_THROWS_EXCEPTION(AppError, link.applyParams(params));
    QVERIFY(!link.isConnected());
    QCOMPARE(link.state(), SerialLink::State::Closed);
    QCOMPARE(link.portName(), params.port);
}

void TestSerialLink::applyParamsWhileClosedOnlyKeeps()
{
    SerialLink link;
    QCOMPARE(link.params(), SerialParams()); // 4800 8N1, no flow control
    SerialParams params = ParamsFor(m_dir->filePath(QStringLiteral("nothing")));
    params.stopBits = QStringLiteral("2");
    QSignalSpy changed(&link, &SerialLink::connectedChanged);
    link.applyParams(params); // no open attempt, so no error
    QCOMPARE(link.params(), params);
    QCOMPARE(link.state(), SerialLink::State::Closed);
    QCOMPARE(changed.count(), 0);
}

void TestSerialLink::vanishedDeviceClosesWithoutBusyLoop()
{
    auto pty = std::make_unique<Pty>(m_dir->filePath(QStringLiteral("tty")));
    QVERIFY(pty->ok());
    SerialLink link;
    link.applyParams(ParamsFor(pty->path()));
    Received received;
    received.attach(link);
    QSignalSpy lost(&link, &SerialLink::connectionLost);
    QSignalSpy changed(&link, &SerialLink::connectedChanged);
    link.open();
    QVERIFY(pty->write("x"));
    QTRY_COMPARE_WITH_TIMEOUT(received.bytes.size(), 1, 10000);

    pty.reset();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    QVERIFY(!link.isConnected());
    QVERIFY(link.isWantedOpen()); // the button keeps "Стоп"
    QCOMPARE(link.state(), SerialLink::State::WaitingForDevice);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), false);

    // Idle while waiting: a port left open on a vanished device would spin
    // the event loop at full speed.
    const double cpuBefore = CpuSeconds();
    QTest::qWait(2000);
    const double cpuUsed = CpuSeconds() - cpuBefore;
    QVERIFY2(cpuUsed < 0.8, qPrintable(QStringLiteral("%1 s of CPU in 2 s of waiting").arg(cpuUsed)));
    QCOMPARE(lost.count(), 1);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(received.deliveries, 1);

    link.close();
    QCOMPARE(link.state(), SerialLink::State::Closed);
}

// The simulator is killed and started again on the same link path: the link
// waits, reopens on its own and the frames flow again.
void TestSerialLink::reconnectsWhenSimulatorComesBack()
{
    const QString path = m_dir->filePath(QStringLiteral("incubator"));
    const QStringList arguments{QStringLiteral("--link"), path, QStringLiteral("--period-ms"), QStringLiteral("100"),
                                QStringLiteral("--seed"), QStringLiteral("3")};
    auto startSimulator = [&](QProcess &process) {
        process.start(QStringLiteral(INCUBATOR_SIM_BIN), arguments);
        QVERIFY(process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), 10000);
    };

    QProcess first;
    startSimulator(first);
    if (QTest::currentTestFailed())
        return;
    SerialLink link;
    link.applyParams(ParamsFor(path));
    Received received;
    received.attach(link);
    QSignalSpy lost(&link, &SerialLink::connectionLost);
    link.open();
    QTRY_VERIFY_WITH_TIMEOUT(received.bytes.size() >= 16, 10000);

    first.terminate();
    QVERIFY(first.waitForFinished(10000));
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    QCOMPARE(link.state(), SerialLink::State::WaitingForDevice);
    QTest::qWait(int(SerialLink::ReconnectInterval.count()) + 500); // at least one retry finds nothing
    QCOMPARE(link.state(), SerialLink::State::WaitingForDevice);

    QProcess second;
    startSimulator(second);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(link.isConnected(), 3 * int(SerialLink::ReconnectInterval.count()) + 5000);
    QCOMPARE(link.state(), SerialLink::State::Open);
    const qsizetype before = received.bytes.size();
    QTRY_VERIFY_WITH_TIMEOUT(received.bytes.size() >= before + 16, 10000);
    QCOMPARE(lost.count(), 1);

    link.close();
    second.terminate();
    QVERIFY(second.waitForFinished(10000));
}

void TestSerialLink::lampFollowsLink()
{
    Pty pty(m_dir->filePath(QStringLiteral("tty")));
    QVERIFY(pty.ok());
    SerialLink link;
    link.applyParams(ParamsFor(pty.path()));
    PortLamp lamp;
    QCOMPARE(lamp.size(), QSize(PortLamp::Size, PortLamp::Size));
    lamp.follow(&link);
    QVERIFY(!lamp.isLit());
    link.open();
    QVERIFY(lamp.isLit());
    pty.closeMaster(); // the device vanishes: dark, though still wanted open
    QTRY_VERIFY_WITH_TIMEOUT(!lamp.isLit(), 10000);
    QVERIFY(link.isWantedOpen());
    link.close();
    QVERIFY(!lamp.isLit());

    // A lamp bound to a link that is already open starts lit.
    Pty other(m_dir->filePath(QStringLiteral("tty2")));
    QVERIFY(other.ok());
    link.applyParams(ParamsFor(other.path()));
    link.open();
    PortLamp late;
    late.follow(&link);
    QVERIFY(late.isLit());
}

QTEST_MAIN(TestSerialLink)
#include "tst_serial_link.moc"
