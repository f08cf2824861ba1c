#pragma once

#include "core/serial_params.h"

#include <QObject>
#include <QString>

class PortLamp;
class QPushButton;
class QWidget;
class SerialLink;

// The serial link and the controls of the main window that drive it: the
// Start/Stop button (SpBtnOpenCom), the lamp that shows whether the port is
// really open (ComLed1) and the port settings button (SpBtnSettingCom, not
// shown; the menu "Ком порт" does the same). The controls are children of the
// parent widget, which places them.
//
// A port that cannot be opened is not retried: the button says "Старт" again
// and the notice names the port. A port that vanishes while open is retried by
// the link itself; the status texts tell the user meanwhile.
class PortControl : public QObject
{
    Q_OBJECT
public:
    explicit PortControl(QWidget *parent);

    SerialLink &link() { return *m_link; }
    const SerialParams &params() const;
    // Parameters from the configuration; the port is not opened here.
    void applyParams(const SerialParams &params);

public slots:
    // The Start/Stop button: opens the port, or closes it when open.
    void startOrStop();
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
    void announceState();

    SerialLink *m_link = nullptr;
    QPushButton *m_startStopButton = nullptr;
    PortLamp *m_lamp = nullptr;
    QPushButton *m_settingsButton = nullptr;
};
