#include "serial_link.h"

#include "core/app_error.h"

#include <QFile>
#include <QSerialPort>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

QSerialPort::DataBits ToDataBits(const QString &text)
{
    if (text == QLatin1String("5"))
        return QSerialPort::Data5;
    if (text == QLatin1String("6"))
        return QSerialPort::Data6;
    if (text == QLatin1String("7"))
        return QSerialPort::Data7;
    return QSerialPort::Data8;
}

QSerialPort::StopBits ToStopBits(const QString &text)
{
    if (text == QLatin1String("1.5"))
        return QSerialPort::OneAndHalfStop;
    if (text == QLatin1String("2"))
        return QSerialPort::TwoStop;
    return QSerialPort::OneStop;
}

QSerialPort::Parity ToParity(const QString &text)
{
    if (text.compare(QLatin1String("Odd"), Qt::CaseInsensitive) == 0)
        return QSerialPort::OddParity;
    if (text.compare(QLatin1String("Even"), Qt::CaseInsensitive) == 0)
        return QSerialPort::EvenParity;
    if (text.compare(QLatin1String("Mark"), Qt::CaseInsensitive) == 0)
        return QSerialPort::MarkParity;
    if (text.compare(QLatin1String("Space"), Qt::CaseInsensitive) == 0)
        return QSerialPort::SpaceParity;
    return QSerialPort::NoParity;
}

QSerialPort::FlowControl ToFlowControl(SerialParams::Flow flow)
{
    switch (flow) {
    case SerialParams::Flow::Hardware:
        return QSerialPort::HardwareControl; // RTS handshake, CTS output flow control
    case SerialParams::Flow::Software:
        return QSerialPort::SoftwareControl; // XON/XOFF both ways
    case SerialParams::Flow::None:
        break;
    }
    return QSerialPort::NoFlowControl;
}

// One character on the line in nanoseconds: a start bit, the data bits, the
// parity bit if any and the stop bits, counted in half bits for 1.5 stop bits.
qint64 CharacterNanos(const SerialParams &params)
{
    const int dataBits = params.dataBits.toInt();
    const int halfBits = 2 + 2 * std::clamp(dataBits, 5, 8)
        + (ToParity(params.parity) == QSerialPort::NoParity ? 0 : 2)
        + (params.stopBits == QLatin1String("1.5") ? 3 : params.stopBits == QLatin1String("2") ? 4 : 2);
    const qint64 rate = std::max(params.bitsPerSecond(), 1);
    return qint64(halfBits) * 1000000000LL / (2 * rate);
}

} // namespace

// The gap has to outlast every pause that can occur inside one frame, yet stay
// well short of the controller's pause between frames (the frame takes 16.7 ms
// at 4800 bit/s; controllers send every 100 ms to a few seconds).
// - A USB adapter hands bytes over in packets: when its buffer fills (62 bytes
//   on an FTDI) or when its latency timer runs out, 1 to 16 ms, 16 ms being
//   FTDI's default. A frame can straddle two or three packets 16 ms apart,
//   plus up to 1 ms of USB polling.
// - A built-in UART announces bytes at its FIFO's trigger level or after about
//   4 quiet character times; at a slow rate that is the longer wait.
// - The kernel's tty layer and a loaded machine add a few milliseconds.
// So 25 ms (16 + 1 + 8 to spare) plus 4 characters: 33.3 ms at 4800 8N1. This
// thread being late only lengthens the gap: bytes already waiting in the driver
// when it runs out count as arriving now.
std::chrono::microseconds SerialLink::quietGapFor(const SerialParams &params)
{
    constexpr qint64 adapterAllowanceNanos = 25000000;
    const qint64 nanos = adapterAllowanceNanos + 4 * CharacterNanos(params);
    return std::chrono::microseconds((nanos + 999) / 1000);
}

// A line that never pauses is handed over about every 50 ms: the frame at the
// head of each piece then reaches the panels at most 50 ms after its last byte,
// and one frame per piece is decoded (the rest is the completing delivery's
// surplus), plenty for display and log. A multiple of the frame size keeps the
// phase the gathering started in, so a line that did start on a frame boundary
// stays on one; a size that is not would walk through every misaligned phase,
// and a misaligned window is a rotation of a frame, which the XOR checksum
// passes. At most half the port's buffer.
int SerialLink::burstLimitFor(const SerialParams &params)
{
    const qint64 inFiftyMs = 50000000LL / CharacterNanos(params);
    const qint64 frames = std::clamp<qint64>(inFiftyMs / FrameSize, 1, ReadBufferSize / 2 / FrameSize);
    return static_cast<int>(frames) * FrameSize;
}

SerialLink::SerialLink(QObject *parent)
    : QObject(parent), m_port(new QSerialPort(this))
{
    m_port->setReadBufferSize(ReadBufferSize);
    m_retryTimer.setInterval(ReconnectInterval);
    connect(&m_retryTimer, &QTimer::timeout, this, &SerialLink::retryOpen);
    // A coarse timer may fire early by a few milliseconds, and the gap is measured anyway.
    m_quietTimer.setSingleShot(true);
    m_quietTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_quietTimer, &QTimer::timeout, this, &SerialLink::quietGapChecked);
    setLineTiming();
    connect(m_port, &QSerialPort::readyRead, this, &SerialLink::gatherWaiting);
    connect(m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { portError(static_cast<int>(error)); });
}

SerialLink::~SerialLink()
{
    // No signals from a link that is going away.
    m_port->disconnect(this);
    m_retryTimer.stop();
    m_quietTimer.stop();
    if (m_port->isOpen())
        m_port->close();
}

void SerialLink::open()
{
    if (m_port->isOpen())
        return;
    m_retryTimer.stop();
    if (!openPort()) {
        m_wantedOpen = false;
        throw AppError(portErrorText());
    }
    m_wantedOpen = true;
    emit connectedChanged(true);
}

void SerialLink::openOrWait()
{
    try {
        open();
    } catch (const AppError &) {
        m_port->clearError();
        m_wantedOpen = true;
        m_retryTimer.start();
        throw;
    }
}

SerialLink::OpenFailure SerialLink::classifyOpenFailure(int serialPortError, int accessErrno)
{
    switch (static_cast<QSerialPort::SerialPortError>(serialPortError)) {
    case QSerialPort::NoError:
        return OpenFailure::None;
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::Missing;
    case QSerialPort::PermissionError:
        // The port says "permission" both for a device this user may not
        // open and for one that another program holds (busy, or locked).
        if (accessErrno == ENOENT)
            return OpenFailure::Missing;
        return accessErrno == EACCES || accessErrno == EPERM ? OpenFailure::NoRights : OpenFailure::Busy;
    default:
        return OpenFailure::Other;
    }
}

void SerialLink::noteOpenFailure()
{
    // The device the port opened, by the port's own rule: a path as it is, a
    // bare name below /dev.
    const QString &name = m_params.port;
    const QString device = name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("./"))
            || name.startsWith(QLatin1String("../"))
        ? name
        : QStringLiteral("/dev/") + name;
    const int accessErrno = ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0 ? 0 : errno;
    m_lastFailure = classifyOpenFailure(static_cast<int>(m_port->error()), accessErrno);
}

void SerialLink::close()
{
    m_wantedOpen = false;
    m_retryTimer.stop();
    if (!m_port->isOpen())
        return;
    if (closePort())
        emit connectedChanged(false);
}

bool SerialLink::isConnected() const
{
    return m_port->isOpen();
}

bool SerialLink::isWantedOpen() const
{
    return m_wantedOpen;
}

SerialLink::State SerialLink::state() const
{
    if (!m_wantedOpen)
        return State::Closed;
    return m_port->isOpen() ? State::Open : State::WaitingForDevice;
}

void SerialLink::applyParams(const SerialParams &params)
{
    const bool portChanged = params.port != m_params.port;
    m_params = params;
    setLineTiming();
    if (!m_port->isOpen())
        return;

    if (portChanged) {
        if (!closePort())
            return; // a receiver closed the link meanwhile
        emit connectedChanged(false);
        if (!openPort()) {
            m_wantedOpen = false;
            throw AppError(portErrorText());
        }
        emit connectedChanged(true);
        return;
    }

    // Every setting is tried even when an earlier one is refused, so the port
    // ends up as close to the choice as it allows. DTR and RTS stay as open()
    // left them.
    bool ok = m_port->setBaudRate(m_params.bitsPerSecond());
    ok = m_port->setDataBits(ToDataBits(m_params.dataBits)) && ok;
    ok = m_port->setParity(ToParity(m_params.parity)) && ok;
    ok = m_port->setStopBits(ToStopBits(m_params.stopBits)) && ok;
    ok = m_port->setFlowControl(ToFlowControl(m_params.flow)) && ok;
    if (!ok) {
        const QString text = portErrorText();
        m_port->clearError();
        throw AppError(text);
    }
}

void SerialLink::configurePort()
{
    m_port->setPortName(m_params.port);
    m_port->setBaudRate(m_params.bitsPerSecond());
    m_port->setDataBits(ToDataBits(m_params.dataBits));
    m_port->setParity(ToParity(m_params.parity));
    m_port->setStopBits(ToStopBits(m_params.stopBits));
    m_port->setFlowControl(ToFlowControl(m_params.flow));
}

bool SerialLink::closePort()
{
    // What arrived while the port was open is handed over first.
    fetchFromDriver();
    handOverGathered();
    m_gathered.clear();
    m_quietTimer.stop();
    if (!m_port->isOpen())
        return false;
    m_port->close();
    return true;
}

void SerialLink::setLineTiming()
{
    m_quietGap = quietGapFor(m_params);
    m_burstLimit = burstLimitFor(m_params);
}

bool SerialLink::openPort()
{
    configurePort();
    m_lossPending = false;
    m_gathered.clear();
    // Read and write, as the controller's cable expects of a terminal, though
    // nothing is ever written.
    if (!m_port->open(QIODevice::ReadWrite)) {
        noteOpenFailure();
        return false;
    }
    m_lastFailure = OpenFailure::None;
    raiseLines();
    return true;
}

void SerialLink::raiseLines()
{
    // Pseudo-terminals and some adapters have no modem lines; the port is open
    // and usable all the same.
    m_settingLines = true;
    m_port->setDataTerminalReady(true);
    if (m_params.flow != SerialParams::Flow::Hardware) // RTS belongs to the handshake then
        m_port->setRequestToSend(false);
    m_port->clearError();
    m_settingLines = false;
}

void SerialLink::gatherWaiting()
{
    // While a delivery runs (its receiver may spin a nested event loop), the
    // bytes stay queued in the port, whose buffer is bounded, and are gathered
    // when it returns.
    if (m_delivering)
        return;
    bool arrived = false;
    while (m_port->isOpen()) {
        // Straight into the gathered bytes: readAll() sets up a buffer of
        // kilobytes for the few bytes of a frame, sixty times a second.
        const qint64 available = m_port->bytesAvailable();
        if (available <= 0)
            break;
        const qsizetype before = m_gathered.size();
        m_gathered.resize(before + available);
        const qint64 got = m_port->read(m_gathered.data() + before, available);
        m_gathered.resize(before + std::max<qint64>(got, 0));
        if (got <= 0)
            break;
        arrived = true;
        m_bytesGathered += got;
        m_lastArrival.start();
        // Keep one frame's worth back, so that the piece which ends the burst
        // always completes a frame and the gathering is back at a frame start
        // when the line pauses.
        while (m_gathered.size() >= m_burstLimit + FrameSize && m_port->isOpen()) {
            const QByteArray piece = m_gathered.left(m_burstLimit);
            m_gathered.remove(0, m_burstLimit);
            deliver(piece, DeliveryEnd::LineGoesOn);
        }
    }
    // The gap is counted from the last arrival. Moving the timer along with
    // the bytes costs nothing, while a timer that ran out in the middle of a
    // busy line would wake the program only to be set again (thirty times a
    // second on a line that never rests).
    if (!m_gathered.isEmpty() && (arrived || !m_quietTimer.isActive()))
        m_quietTimer.start(std::chrono::ceil<std::chrono::milliseconds>(m_quietGap));
}

void SerialLink::quietGapChecked()
{
    if (m_delivering || m_gathered.isEmpty())
        return; // gatherWaiting() starts the timer again after the delivery
    const auto quiet = std::chrono::nanoseconds(m_lastArrival.nsecsElapsed());
    if (quiet < m_quietGap) {
        m_quietTimer.start(std::chrono::ceil<std::chrono::milliseconds>(m_quietGap - quiet));
        return;
    }
    // Bytes that came while this thread was busy elsewhere: the line was not
    // quiet, and they belong to this burst. Fetched at once, so that the
    // check never waits on the port's own notification.
    if (bytesWaitingInDriver()) {
        const qint64 before = m_bytesGathered;
        fetchFromDriver();
        if (m_bytesGathered != before)
            return;
    }
    handOverGathered();
    gatherWaiting();
}

void SerialLink::fetchFromDriver()
{
    if (!m_delivering && m_port->isOpen() && bytesWaitingInDriver())
        m_port->waitForReadyRead(0); // reads what the driver holds and announces it
    gatherWaiting();
}

bool SerialLink::bytesWaitingInDriver() const
{
    if (m_port->bytesAvailable() > 0)
        return true;
    int queued = 0;
    return m_port->handle() >= 0 && ::ioctl(m_port->handle(), FIONREAD, &queued) == 0 && queued > 0;
}

void SerialLink::handOverGathered()
{
    if (m_delivering || m_gathered.isEmpty())
        return;
    m_quietTimer.stop();
    QByteArray burst;
    burst.swap(m_gathered);
    deliver(burst, DeliveryEnd::LinePaused);
}

void SerialLink::deliver(const QByteArray &bytes, DeliveryEnd end)
{
    // An exception must not unwind into the port's notification code (the port
    // would never announce arriving bytes again) nor into the event loop.
    QString failure;
    m_delivering = true;
    try {
        emit bytesArrived(bytes, end);
        m_delivering = false;
        return;
    } catch (const AppError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    m_delivering = false;
    try {
        emit deliveryFailed(failure);
    } catch (...) {
        // Nothing more can be done about a failing failure report.
    }
}

void SerialLink::portError(int error)
{
    if (m_settingLines)
        return;
    const auto code = static_cast<QSerialPort::SerialPortError>(error);
    if (code != QSerialPort::ResourceError && code != QSerialPort::ReadError)
        return;
    if (!m_port->isOpen() || m_lossPending)
        return;
    // A vanished device reports these again and again, as fast as the event
    // loop turns. The port is still inside its notification code here, so it
    // is closed from the event loop instead, right after.
    m_lossPending = true;
    QMetaObject::invokeMethod(this, &SerialLink::dropVanishedDevice, Qt::QueuedConnection);
}

void SerialLink::dropVanishedDevice()
{
    if (!m_lossPending)
        return;
    m_lossPending = false;
    if (!m_port->isOpen())
        return;
    const QString text = portErrorText();
    // What came before the device went away did arrive.
    if (!closePort())
        return;
    m_port->clearError();
    m_lossPending = false; // reading the last bytes may have reported the loss again
    if (m_wantedOpen)
        m_retryTimer.start();
    emit connectedChanged(false);
    emit connectionLost(text);
}

void SerialLink::retryOpen()
{
    if (!m_wantedOpen || m_port->isOpen()) {
        m_retryTimer.stop();
        return;
    }
    if (!openPort()) {
        const QString text = portErrorText();
        m_port->clearError();
        emit reopenFailed(m_lastFailure, text);
        return;
    }
    m_retryTimer.stop();
    emit connectedChanged(true);
}

QString SerialLink::portErrorText() const
{
    return m_params.port + QStringLiteral(": ") + m_port->errorString();
}
