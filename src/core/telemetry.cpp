/*
 * Turns the controller's 8-byte frames into readings and readings into display texts. DecodeFrame
 * checks the XOR checksum, scales the three raw temperatures to tenths, looks up the humidity and
 * spells out the outputs mask. MakePanelTexts formats a Reading with the regional decimal point,
 * and TrayHintText joins those panel texts for the tray icon. MakeTestFrame builds random frames
 * that DecodeFrame accepts.
 */
#include "telemetry.h"

#include "humidity.h"

#include <QStringList>

std::uint8_t FrameChecksum(const TelemetryFrame &frame)
{
    std::uint8_t sum = 0;
    // A frame passes when byte 7 equals the XOR of bytes 0 to 6, so the XOR of all eight bytes is
    // zero.
    for (int i = 0; i < 7; ++i)
        sum ^= frame[i];
    return sum;
}

bool FrameChecksumOk(const TelemetryFrame &frame)
{
    return FrameChecksum(frame) == frame[7];
}

int ScaleToTenths(unsigned raw)
{
    // Example: raw 600 (37.5 degrees) gives (3000 + 2) >> 3 = 375, and raw 601 gives 3007 >> 3 =
    // 375 too. The largest raw value, 65535, gives 40959, which fits in an int.
    return static_cast<int>((raw * 5u + 2u) >> 3);
}

QString OutputsText(std::uint8_t mask)
{
    QString text(8, QLatin1Char('_'));
    // Bit n sets character n to digit n+1, so mask 0x11 gives "1___5___".
    for (int n = 0; n < 8; ++n) {
        if (mask & (1u << n))
            text[n] = QLatin1Char(static_cast<char>('1' + n));
    }
    return text;
}

std::optional<Reading> DecodeFrame(const TelemetryFrame &frame)
{
    if (!FrameChecksumOk(frame))
        return std::nullopt;
    const unsigned t1Raw = frame[1] + 256u * frame[2];
    const unsigned t2Raw = frame[3] + 256u * frame[4];
    const unsigned t3Raw = frame[5] + 256u * frame[6];
    Reading reading;
    reading.outputs = OutputsText(frame[0]);
    // The humidity is looked up from the raw sixteenths of T1 and T3, before they are scaled to
    // tenths.
    reading.hm = LookupHumidity(static_cast<int>(t1Raw), static_cast<int>(t3Raw));
    reading.t1 = ScaleToTenths(t1Raw);
    reading.t2 = ScaleToTenths(t2Raw);
    reading.t3 = ScaleToTenths(t3Raw);
    return reading;
}

QString FormatGeneralTenths(int tenths, QChar decimalPoint)
{
    // The text of tenths / 10 in the shortest general form ("37,5", "38"),
    // made from the integer: the floating-point formatter gives the same for
    // every int but costs a library's code and tables on every reading.
    const qint64 magnitude = tenths < 0 ? -qint64(tenths) : qint64(tenths);
    QString text;
    if (tenths < 0)
        text += QLatin1Char('-');
    text += QString::number(magnitude / 10);
    if (magnitude % 10 != 0) {
        text += decimalPoint;
        text += QChar(char16_t(u'0' + magnitude % 10));
    }
    return text;
}

PanelTexts MakePanelTexts(const Reading &reading, const RegionalFormat &format)
{
    const QString degrees = QStringLiteral("°C");
    PanelTexts texts;
    texts.panel1 = FormatGeneralTenths(reading.t1, format.decimalPoint) + degrees;
    texts.panel2 = FormatGeneralTenths(reading.t2, format.decimalPoint) + degrees;
    // The humidity follows two spaces. A value outside the table is printed as "-1".
    texts.panel3 = FormatGeneralTenths(reading.t3, format.decimalPoint) + degrees
        + QStringLiteral("  ") + QString::number(reading.hm);
    return texts;
}

QString TrayHintText(const PanelTexts &texts)
{
    return QStringLiteral("T1=") + texts.panel1 + QLatin1Char('\r') + QStringLiteral("T2=") + texts.panel2
        + QLatin1Char('\r') + QStringLiteral("T3=") + texts.panel3;
}

QString OutputLegendText()
{
    return QStringList{
        QStringLiteral("1 - Звуковая сигнализация"),
        QStringLiteral("2 - Включение вывода НАГРЕВ"),
        QStringLiteral("3 - Разность между Т1 и Т2"),
        QStringLiteral("4 - Увлажнение включено"),
        QStringLiteral("5 - Движение"),
        QStringLiteral("6 - Реверс"),
        QStringLiteral("7 - Включение вывода аварийного охлаждения"),
        QStringLiteral("8 - Включение вывода аварийного реле"),
    }.join(QStringLiteral("\r\n"));
}

TelemetryFrame MakeTestFrame(const Edition &edition, const std::function<int(int, int)> &random)
{
    TelemetryFrame frame{};
    // This order fixes the order in which random is drawn.
    for (const int index : {0, 2, 1, 4, 3, 5}) {
        const ByteRange range = edition.testFrame[index];
        frame[index] = static_cast<std::uint8_t>(random(range.low, range.high));
    }
    // Byte 6 is not drawn: it always takes its range's low value. The checksum is computed last,
    // over the six bytes already filled.
    frame[6] = static_cast<std::uint8_t>(edition.testFrame[6].low);
    frame[7] = FrameChecksum(frame);
    return frame;
}
