#pragma once

#include "edition.h"
#include "regional.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// One controller frame: outputs bit mask, T1, T2, T3 raw (unsigned 16-bit
// little-endian sixteenths of a degree) and the XOR of the first seven bytes.
using TelemetryFrame = std::array<std::uint8_t, 8>;

// The values of one accepted frame. Temperatures are whole tenths of a degree,
// HM a whole percent or -1 outside the humidity table.
struct Reading
{
    int t1 = 0;
    int t2 = 0;
    int t3 = 0;
    int hm = -1;
    QString outputs; // eight characters, digit n or '_' for output n
};

std::uint8_t FrameChecksum(const TelemetryFrame &frame);
bool FrameChecksumOk(const TelemetryFrame &frame);

// floor((5 * raw + 2) / 8): rounds up only from 6/8 of a tenth on, exactly as
// the controller's own display does.
int ScaleToTenths(unsigned raw);
QString OutputsText(std::uint8_t mask);

// Decodes a frame; nothing when its checksum does not match.
std::optional<Reading> DecodeFrame(const TelemetryFrame &frame);

// tenths / 10 in the general number format: shortest form, no trailing zeros,
// no separator for whole values (375 -> "37,5", 380 -> "38").
QString FormatGeneralTenths(int tenths, QChar decimalPoint);

struct PanelTexts
{
    QString panel1;
    QString panel2;
    QString panel3;
};
PanelTexts MakePanelTexts(const Reading &reading, const RegionalFormat &format);
// The tray icon's tooltip over the three panel texts: "T1=", "T2=" and "T3="
// before them, each on its own line (a lone CR between).
QString TrayHintText(const PanelTexts &texts);

// The legend of the eight output bits, joined by CR LF.
QString OutputLegendText();

// A random frame that always passes the checksum. random(low, high) returns a
// uniformly drawn integer in [low, high]; it is called for bytes 0, 2, 1, 4, 3, 5
// in this order (byte 6 and the checksum are not drawn).
TelemetryFrame MakeTestFrame(const Edition &edition, const std::function<int(int, int)> &random);

namespace texts {
inline const QString ChecksumBalloonTitle = QStringLiteral("Ошибка в данных!");
inline const QString ChecksumBalloonText = QStringLiteral("Не совпадает контрольная сумма.");
constexpr int ChecksumBalloonSeconds = 20;
} // namespace texts
