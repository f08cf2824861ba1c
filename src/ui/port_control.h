#pragma once

#include "core/serial_params.h"
#include "platform/serial_link.h"

#include <QObject>
#include <QString>

class PortLamp;
class QPushButton;
class QWidget;

// The serial link and the controls of the main window that drive it: the
// Start/Stop button (SpBtnOpenCom), the lamp that shows whether the port is
// really open (ComLed1) and the port settings button (SpBtnSettingCom, not
// shown; the menu "Ком порт" does the same). The controls are children of the
// parent widget, which places them.
//
// A port that cannot be opened by the button is not retried: the button says
// "Старт" again and the notice names the port. One that cannot be opened at
// start (openAtStart, the adapter not plugged in yet) and one that vanishes
// while open are tried again by the link every few seconds: the button says
// "Стоп" (pressing it gives up), the lamp stays dark until the port is really
// open, the notice comes once and the status text says what is awaited. When
// this user may not open the device, the status text says how to get the right.
class PortControl : public QObject
{
    Q_OBJECT
public:
    explicit PortControl(QWidget *parent);

    // The status text for a port that could not be opened: why, and whether
    // the link waits for it. Empty where the notice says all there is.
    static QString openFailureStatus(SerialLink::OpenFailure why, const QString &port, bool waiting,
                                     const QString &userName);
    // The name of the account the program runs as.
    static QString userName();

    SerialLink &link() { return *m_link; }
    const SerialParams &params() const;
    // Parameters from the configuration; the port is not opened here.
    void applyParams(const SerialParams &params);

public slots:
    // The Start/Stop button: opens the port, or closes it when open.
    void startOrStop();
    // The button's action at start-up (OpenStart): a port that cannot be
    // opened is awaited instead of given up.
    void openAtStart();
    // The port setup dialog; chosen parameters go to the link at once.
    void chooseParams();
    // Closes the port (the program ends).
    void close();

signals:
    // The button was pressed: what was gathered of a frame belongs to no frame.
    void startingOrStopping();
    // Whether the port is really open, and its name, after any change of either.
    void portStateChanged(bool open, const QString &portName);
    void noticeRequested(const QString &title, const QString &text, int seconds);
    void statusMessage(const QString &text);
    void statusCleared();

private:
    void reportCannotOpen();
    void showOpenFailure(bool waiting);
    void announceState();

    SerialLink *m_link = nullptr;
    QPushButton *m_startStopButton = nullptr;
    PortLamp *m_lamp = nullptr;
    QPushButton *m_settingsButton = nullptr;
    // What the status text last said about a port that would not open.
    SerialLink::OpenFailure m_shownFailure = SerialLink::OpenFailure::None;
    QString m_shownPort;
};
