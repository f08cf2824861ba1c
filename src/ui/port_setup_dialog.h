#pragma once

#include "core/serial_params.h"

#include <QDialog>
#include <QStringList>
#include <optional>

class QComboBox;

// The port setup dialog: six drop-down lists for the line parameters and
// "OK"/"Cancel". It only returns values; the caller applies them to the serial
// link (all at once) and nothing is written to the configuration file here.
//
// The port list holds the system's serial ports by their full device path
// (/dev/ttyUSB0), sorted alphabetically, and is editable so that any device
// path (a pseudo-terminal, a symbolic link to an adapter) can be typed.
class PortSetupDialog : public QDialog
{
    Q_OBJECT
public:
    // current gives the initial choices; ports the entries of the port list.
    PortSetupDialog(const SerialParams &current, const QStringList &ports, QWidget *parent = nullptr);

    // The parameters as chosen now. "Custom" flow control keeps current's
    // handshake; "Custom" baud rate keeps current's custom rate.
    SerialParams chosenParams() const;

    // The system's serial ports, full device paths, sorted alphabetically.
    static QStringList systemPorts();

    // Shows the dialog modally with the system's ports: the chosen parameters
    // on "OK", nothing on "Cancel".
    static std::optional<SerialParams> getParams(const SerialParams &current, QWidget *parent);

private:
    SerialParams m_current;
    QComboBox *m_port = nullptr;
    QComboBox *m_baudRate = nullptr;
    QComboBox *m_dataBits = nullptr;
    QComboBox *m_stopBits = nullptr;
    QComboBox *m_parity = nullptr;
    QComboBox *m_flowControl = nullptr;
};
