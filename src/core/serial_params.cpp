/*
 * Reads and writes the serial line's parameters in the "ComPort1" section of an IniFile, and turns
 * the text of each setting into its canonical spelling. LoadSerialParams starts from the caller's
 * current values and replaces only the fields whose keys are present. Each text is matched against
 * the choice lists of SerialParams, and the flow control text is mapped onto the Flow enum.
 * StoreSerialParams writes the same keys in a fixed order and turns any failure into one message.
 * bitsPerSecond turns the stored rate text back into a number.
 */
#include "serial_params.h"

#include "app_error.h"
#include "ini_file.h"

namespace {

// Load and store share this one section name, so whatever StoreSerialParams writes is what
// LoadSerialParams reads back.
const QString kSection = QStringLiteral("ComPort1");

// The canonical spelling of text among choices, or fallback when it is none of them.
QString Choose(const QString &text, const QStringList &choices, const QString &fallback)
{
    // The first choice that matches regardless of case wins: "none" gives "None", and "4801"
    // matches nothing, so the fallback is returned.
    for (const QString &choice : choices) {
        if (text.compare(choice, Qt::CaseInsensitive) == 0)
            return choice;
    }
    return fallback;
}

bool IsCustom(const QString &baudRate)
{
    return baudRate.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0;
}

} // namespace

SerialParams LoadSerialParams(const IniFile &file, const SerialParams &current)
{
    SerialParams params = current;
    if (const auto port = file.readStringIfPresent(kSection, QStringLiteral("Port")))
        params.port = *port;
    if (const auto rate = file.readStringIfPresent(kSection, QStringLiteral("BaudRate"))) {
        // An unknown rate becomes "9600", not the current rate. Choose hands back the exact
        // spelling "Custom", so the IsCustom test below also catches "custom".
        params.baudRate = Choose(*rate, SerialParams::baudRateChoices(), QStringLiteral("9600"));
        if (IsCustom(params.baudRate)) {
            // When the rate is not "Custom", customBaudRate keeps the value from current. A stored
            // 0 or a negative value turns into 9600 here.
            const int custom = file.readInteger(kSection, QStringLiteral("CustomBaudRate"), 9600);
            params.customBaudRate = custom > 0 ? custom : 9600;
        }
    }
    if (const auto stopBits = file.readStringIfPresent(kSection, QStringLiteral("StopBits")))
        params.stopBits = Choose(*stopBits, SerialParams::stopBitsChoices(), QStringLiteral("1"));
    if (const auto dataBits = file.readStringIfPresent(kSection, QStringLiteral("DataBits")))
        params.dataBits = Choose(*dataBits, SerialParams::dataBitsChoices(), QStringLiteral("8"));
    if (const auto parity = file.readStringIfPresent(kSection, QStringLiteral("Parity")))
        params.parity = Choose(*parity, SerialParams::parityChoices(), QStringLiteral("None"));
    if (const auto flow = file.readStringIfPresent(kSection, QStringLiteral("FlowControl"))) {
        // "Custom" names whatever handshake is set now, so it changes nothing.
        const QString choice = Choose(*flow, SerialParams::flowChoices(), QStringLiteral("Custom"));
        if (choice == QLatin1String("Hardware"))
            params.flow = SerialParams::Flow::Hardware;
        else if (choice == QLatin1String("Software"))
            params.flow = SerialParams::Flow::Software;
        else if (choice == QLatin1String("None"))
            params.flow = SerialParams::Flow::None;
    }
    return params;
}

void StoreSerialParams(IniFile &file, const SerialParams &params)
{
    // Nothing is rolled back. The keys written before a failure stay in the file.
    try {
        file.writeString(kSection, QStringLiteral("Port"), params.port);
        file.writeString(kSection, QStringLiteral("BaudRate"), params.baudRate);
        // For any other rate the file keeps whatever CustomBaudRate it already held.
        if (IsCustom(params.baudRate))
            file.writeInteger(kSection, QStringLiteral("CustomBaudRate"), params.customBaudRate);
        file.writeString(kSection, QStringLiteral("StopBits"), params.stopBits);
        file.writeString(kSection, QStringLiteral("DataBits"), params.dataBits);
        file.writeString(kSection, QStringLiteral("Parity"), params.parity);
        // flowText never returns "Custom", so loading this key back always sets flow.
        file.writeString(kSection, QStringLiteral("FlowControl"), SerialParams::flowText(params.flow));
    } catch (const AppError &) {
        // The port's own store reports its failure in its own words.
        throw AppError(QStringLiteral("Failed to store settings"));
    }
}

int SerialParams::bitsPerSecond() const
{
    // The custom rate is returned as it is, with no check of its range.
    if (baudRate.compare(QLatin1String("Custom"), Qt::CaseInsensitive) == 0)
        return customBaudRate;
    bool ok = false;
    // Text that is not an integer falls back to 9600; for example "115200" gives 115200, while an
    // empty text gives 9600.
    const int rate = baudRate.toInt(&ok);
    return ok ? rate : 9600;
}

QStringList SerialParams::baudRateChoices()
{
    return {QStringLiteral("Custom"), QStringLiteral("110"), QStringLiteral("300"), QStringLiteral("600"),
            QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
            QStringLiteral("14400"), QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("56000"),
            QStringLiteral("57600"), QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000")};
}

QStringList SerialParams::dataBitsChoices()
{
    return {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")};
}

QStringList SerialParams::stopBitsChoices()
{
    return {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
}

QStringList SerialParams::parityChoices()
{
    return {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"), QStringLiteral("Mark"),
            QStringLiteral("Space")};
}

QStringList SerialParams::flowChoices()
{
    // "Custom" is listed so that LoadSerialParams recognises it, even though no Flow value stands
    // for it.
    return {QStringLiteral("Hardware"), QStringLiteral("Software"), QStringLiteral("None"), QStringLiteral("Custom")};
}

QString SerialParams::flowText(Flow flow)
{
    // Flow::None and any value outside the enum both reach the "None" below.
    switch (flow) {
    case Flow::Hardware:
        return QStringLiteral("Hardware");
    case Flow::Software:
        return QStringLiteral("Software");
    case Flow::None:
        break;
    }
    return QStringLiteral("None");
}

bool SerialParams::operator==(const SerialParams &other) const
{
    // customBaudRate is compared even when baudRate is not "Custom", so two settings that differ
    // only in an unused custom rate count as different.
    return port == other.port && baudRate == other.baudRate && customBaudRate == other.customBaudRate
        && stopBits == other.stopBits && dataBits == other.dataBits && parity == other.parity
        && flow == other.flow;
}
