#pragma once

#include "core/delivery_end.h"
#include "core/serial_params.h"
#include "core/telemetry.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <tuple>

class QSerialPort;

// The serial line to the incubator controller, and the only code that touches
// the port. It only listens: nothing is ever written to the line.
//
// Owns the port and its line parameters. Everything happens on the thread that
// owns the link (the user-interface thread): bytesArrived() is emitted from the
// event loop, one delivery at a time, never from inside another.
//
// A delivery is one burst of the line: arriving bytes are gathered until the
// line has been quiet for quietGap(), so that a controller frame that pauses
// before the next one arrives as a delivery of its own, however the driver or a
// USB adapter splits it. A line that never pauses is handed over in pieces of
// burstLimit() bytes (a multiple of the frame size), always keeping one frame's
// worth back for the piece that ends the burst; each delivery says whether the
// line paused after it or goes on. Every byte read is delivered,
// in order, exactly once; only a close() from inside a delivery drops the rest
// of a burst that was being handed over in pieces.
//
// The link remembers whether the user wants it open (open() until close()).
// When the device vanishes while wanted open (USB adapter pulled, simulator
// killed) the port is closed at once, connectionLost() is emitted, and the same
// port name is tried again every ReconnectInterval until it opens or close() is
// called; deliveries simply resume once it is back. A port that cannot be
// opened by open() is an error and is not retried; openOrWait() retries it the
// same way as a vanished one (an adapter plugged in after the program started).
//
// Callers must not delete the link from inside one of its signals.
class SerialLink : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Closed,           // not wanted open
        Open,             // wanted and open
        WaitingForDevice, // wanted, but the device vanished or never opened; retrying
    };

    // Why the port could not be opened, as far as the user can do something about it.
    enum class OpenFailure {
        None,
        Missing,  // no such device (yet)
        NoRights, // the device is there, but this user may not read and write it
        Busy,     // another program holds it
        Other,
    };
    Q_ENUM(OpenFailure)
    // The decision behind lastOpenFailure(): the port's error kind after a
    // failed open, and errno of an access check for reading and writing the
    // device (0 when it passed, ENOENT when there is no device).
    static OpenFailure classifyOpenFailure(int serialPortError, int accessErrno);

    static constexpr std::chrono::milliseconds ReconnectInterval{3000};
    // Bytes the port keeps for the program while the user-interface thread is
    // busy; beyond that they stay in the driver's own queue. The controller's
    // line carries 480 bytes a second at most.
    static constexpr qint64 ReadBufferSize = 1024;
    static constexpr int FrameSize = int(std::tuple_size_v<TelemetryFrame>);

    // How long the line must be quiet before the gathered bytes are handed
    // over, and the size of the pieces a line that never pauses is handed over
    // in, for the given line parameters.
    static std::chrono::microseconds quietGapFor(const SerialParams &params);
    static int burstLimitFor(const SerialParams &params);

    explicit SerialLink(QObject *parent = nullptr);
    ~SerialLink() override;

    // Opens the port with params(), then raises DTR and clears RTS (a
    // pseudo-terminal or a plain adapter without these lines is no failure).
    // Does nothing when already open. Throws AppError with the port's error
    // text when the port cannot be opened; the link is then Closed.
    void open();
    // The same, but a port that cannot be opened is wanted open all the same
    // and tried again every ReconnectInterval (the link is WaitingForDevice;
    // it still throws, so the caller can tell the user once).
    void openOrWait();
    // Why the last attempt to open failed (None after a successful one).
    OpenFailure lastOpenFailure() const { return m_lastFailure; }
    // Hands over the bytes gathered so far (they arrived while open), then
    // stops deliveries and retries and closes the port. Does nothing when closed.
    void close();

    bool isConnected() const;  // the port is really open (the lamp)
    bool isWantedOpen() const; // open() succeeded and close() has not been called since
    State state() const;
    QString portName() const { return m_params.port; }

    const SerialParams &params() const { return m_params; }
    std::chrono::microseconds quietGap() const { return m_quietGap; }
    int burstLimit() const { return m_burstLimit; }
    // Applies all line parameters at once. When closed (or waiting for a
    // vanished device) they are only kept for the next open. When open, a
    // changed port name closes the port and opens the new one (throws AppError
    // like open() when that fails, leaving the link Closed); otherwise the
    // other settings go to the open port (throws AppError when the port
    // refuses one; the port stays open with what it accepted).
    void applyParams(const SerialParams &params);

signals:
    // One delivery: one burst of the line, or a piece of one, never empty;
    // end tells whether the line paused after it (the end of a burst, or the
    // port closing) or the burst goes on. Receivers are expected to catch their own failures (the data path does,
    // so that its watchdog is restarted after each delivery); whatever escapes a
    // receiver anyway is caught here, reported by deliveryFailed() and reception
    // goes on.
    void bytesArrived(const QByteArray &bytes, DeliveryEnd end);
    void deliveryFailed(const QString &message);
    // The real open state changed (open, close, device lost, device back).
    void connectedChanged(bool connected);
    // The device vanished while open; errorText is the port's own error text.
    // Reconnection attempts follow while isWantedOpen().
    void connectionLost(const QString &errorText);
    // An attempt to open the port again failed; more follow while isWantedOpen().
    void reopenFailed(SerialLink::OpenFailure why, const QString &errorText);

private:
    void configurePort();
    bool openPort();
    void noteOpenFailure();
    void raiseLines();
    void setLineTiming();
    void gatherWaiting();
    void quietGapChecked();
    bool bytesWaitingInDriver() const;
    void fetchFromDriver();
    void handOverGathered();
    bool closePort(); // false when a receiver closed it while it was handing over
    void deliver(const QByteArray &bytes, DeliveryEnd end);
    void portError(int error);
    void dropVanishedDevice();
    void retryOpen();
    QString portErrorText() const;

    QSerialPort *m_port = nullptr;
    QTimer m_retryTimer;
    QTimer m_quietTimer;
    QElapsedTimer m_lastArrival;
    QByteArray m_gathered; // the burst so far, not yet handed over
    qint64 m_bytesGathered = 0;
    SerialParams m_params;
    std::chrono::microseconds m_quietGap{};
    int m_burstLimit = FrameSize;
    bool m_delivering = false; // one delivery at a time, also across nested event loops
    bool m_wantedOpen = false;
    bool m_settingLines = false; // errors of DTR/RTS on adapters without them are expected
    bool m_lossPending = false;
    OpenFailure m_lastFailure = OpenFailure::None;
};
