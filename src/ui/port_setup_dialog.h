#pragma once

#include "core/serial_params.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

class QComboBox;

// The port setup dialog: six drop-down lists for the line parameters and
// "OK"/"Cancel". It only returns values; the caller applies them to the serial
// link (all at once) and nothing is written to the configuration file here.
//
// The port list holds the ports by their full device path (/dev/ttyUSB0),
// sorted alphabetically, each shown in the opened list with what the system
// tells of it (the USB adapter's name and maker, its serial number). The list
// is editable so that any device path (a pseudo-terminal, a symbolic link to
// an adapter) can be typed; what is chosen or typed is always a bare path.
// Each time the list is opened, portListOpening() lets the owner refresh it
// with setPorts(), so an adapter plugged in meanwhile shows up.
class PortSetupDialog : public QDialog
{
    Q_OBJECT
public:
    struct Port
    {
        QString path;
        QString description; // empty when the system tells nothing
    };

    // current gives the initial choices; ports the entries of the port list.
    PortSetupDialog(const SerialParams &current, const QList<Port> &ports, QWidget *parent = nullptr);

    // The parameters as chosen now. "Custom" flow control keeps current's
    // handshake; "Custom" baud rate keeps current's custom rate.
    SerialParams chosenParams() const;

    // Replaces the entries of the port list; what is chosen or typed stays.
    void setPorts(const QList<Port> &ports);

    // The system's serial ports, sorted alphabetically by full device path.
    static QList<Port> systemPorts();
    // What the port list shows beside a path: the system's description, the
    // maker where the description does not already name it, and the serial
    // number, joined by commas.
    static QString describe(const QString &description, const QString &manufacturer, const QString &serialNumber);

    // Shows the dialog modally with the system's ports: the chosen parameters
    // on "OK", nothing on "Cancel".
    static std::optional<SerialParams> getParams(const SerialParams &current, QWidget *parent);

signals:
    void portListOpening();

private:
    SerialParams m_current;
    QComboBox *m_port = nullptr;
    QComboBox *m_baudRate = nullptr;
    QComboBox *m_dataBits = nullptr;
    QComboBox *m_stopBits = nullptr;
    QComboBox *m_parity = nullptr;
    QComboBox *m_flowControl = nullptr;
};
