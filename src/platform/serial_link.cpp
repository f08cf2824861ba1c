#include "serial_link.h"

#include "core/app_error.h"

#include <QSerialPort>
#include <exception>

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

} // namespace

SerialLink::SerialLink(QObject *parent)
    : QObject(parent), m_port(new QSerialPort(this))
{
    m_port->setReadBufferSize(ReadBufferSize);
    m_retryTimer.setInterval(ReconnectInterval);
    connect(&m_retryTimer, &QTimer::timeout, this, &SerialLink::retryOpen);
    connect(m_port, &QSerialPort::readyRead, this, &SerialLink::readWaiting);
    connect(m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { portError(static_cast<int>(error)); });
}

SerialLink::~SerialLink()
{
    // No signals from a link that is going away.
    m_port->disconnect(this);
    m_retryTimer.stop();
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

void SerialLink::close()
{
    m_wantedOpen = false;
    m_retryTimer.stop();
    if (!m_port->isOpen())
        return;
    m_port->close();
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
    if (!m_port->isOpen())
        return;

    if (portChanged) {
        m_port->close();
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

bool SerialLink::openPort()
{
    configurePort();
    m_lossPending = false;
    // Read and write, as the controller's cable expects of a terminal, though
    // nothing is ever written.
    if (!m_port->open(QIODevice::ReadWrite))
        return false;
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

void SerialLink::readWaiting()
{
    // While a receiver runs a nested event loop (a message box), the port keeps
    // filling its buffer but does not announce it again; whatever came in the
    // meantime is handed on as the next delivery.
    while (m_port->isOpen() && m_port->bytesAvailable() > 0)
        deliver(m_port->readAll());
}

void SerialLink::deliver(const QByteArray &bytes)
{
    // An exception must not unwind through the port's notification code: the
    // port would never announce arriving bytes again.
    QString failure;
    try {
        emit bytesArrived(bytes);
        return;
    } catch (const AppError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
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
    m_port->close();
    m_port->clearError();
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
        m_port->clearError();
        return;
    }
    m_retryTimer.stop();
    emit connectedChanged(true);
}

QString SerialLink::portErrorText() const
{
    return m_params.port + QStringLiteral(": ") + m_port->errorString();
}
