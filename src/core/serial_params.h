#pragma once

#include <QString>
#include <QStringList>

class IniFile;

// The serial line's basic parameters as the configuration file and the port
// setup dialog name them. Texts are the canonical spellings ("4800", "1.5",
// "None", ...); the serial link maps them onto the port.
struct SerialParams
{
    enum class Flow { None, Hardware, Software };

    QString port = QStringLiteral("COM1");
    QString baudRate = QStringLiteral("4800"); // one of baudRateChoices(), "Custom" included
    int customBaudRate = 9600;                 // used when baudRate is "Custom"
    QString stopBits = QStringLiteral("1");    // "1", "1.5", "2"
    QString dataBits = QStringLiteral("8");    // "5" to "8"
    QString parity = QStringLiteral("None");   // "None", "Odd", "Even", "Mark", "Space"
    Flow flow = Flow::None;

    // The rate in bits per second that baudRate (with customBaudRate) stands for.
    int bitsPerSecond() const;

    static QStringList baudRateChoices();  // "Custom", "110", ... "256000"
    static QStringList dataBitsChoices();  // "5", "6", "7", "8"
    static QStringList stopBitsChoices();  // "1", "1.5", "2"
    static QStringList parityChoices();    // "None", "Odd", "Even", "Mark", "Space"
    static QStringList flowChoices();      // "Hardware", "Software", "None", "Custom"
    static QString flowText(Flow flow);

    bool operator==(const SerialParams &other) const;
    bool operator!=(const SerialParams &other) const { return !(*this == other); }
};

// The serial line's parameters in the configuration file, section "ComPort1".
//
// Load: each key that is present replaces the matching field of `current`;
// a missing key keeps the current value. Texts are matched without regard to
// letter case and stored in their canonical spelling; a text that names no
// choice gives "9600", "1" (stop bits), "8" (data bits) or "None" (parity),
// and a FlowControl of "Custom" or unknown text keeps the current handshake.
// CustomBaudRate is read (integer rules, default 9600) only when BaudRate
// reads "Custom"; a rate below 1 reads as 9600.
SerialParams LoadSerialParams(const IniFile &file, const SerialParams &current);

// Writes Port, BaudRate, CustomBaudRate (only when BaudRate is "Custom"),
// StopBits, DataBits, Parity and FlowControl, in that order, each at once.
// Throws AppError "Failed to store settings" at the first key that cannot be
// written; the keys before it stay written.
void StoreSerialParams(IniFile &file, const SerialParams &params);
