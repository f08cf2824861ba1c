/*
 * Holds the chart panel's arithmetic and text that need no widgets: the Y range from the two
 * vertical bars, the history hint, and the reading and writing of temperatures. ParseTemperature
 * reads back the regional decimal symbol that FormatTemperature00 writes, so a formatted value
 * parses again under the same RegionalFormat.
 */
#include "chart_panel_logic.h"

#include "record_line.h"

#include <charconv>
#include <algorithm>
#include <cmath>

namespace chartpanel {

YRange YRangeOf(int posY, int gainY, int posYMaximum)
{
    const double a = (posYMaximum - posY) / 10.0;
    const double g = gainY / 10.0;
    // Example: posY 200 and gainY 120 give A = 20 and G = 12, so the range runs from 12 to 38;
    // more gain narrows both ends toward A + 5.
    return {a - 20.0 + g, a + 30.0 - g};
}

QString HistoryHint(const QString &linePText, int position, int lineCount)
{
    return linePText + QStringLiteral("\r\nстрока ") + QString::number(position) + QStringLiteral(", всего ")
         + QString::number(lineCount);
}

std::optional<double> ParseTemperature(QStringView text, const RegionalFormat &format)
{
    // Fields are a handful of characters; anything long is not a temperature.
    constexpr int maxLength = 64;
    text = text.trimmed();
    if (text.isEmpty() || text.size() > maxLength)
        return std::nullopt;

    // The field is rebuilt as ASCII with the regional symbol turned into '.', because
    // std::from_chars ignores the locale; each input character adds at most one byte, so 64
    // characters fit.
    char buffer[maxLength + 1];
    int length = 0;
    int i = 0;
    const int size = int(text.size());
    auto isDigit = [&](int at) { return at < size && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'); };

    // A leading '+' is dropped, since from_chars rejects it; '-' is copied.
    if (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')) {
        if (text[i] == QLatin1Char('-'))
            buffer[length++] = '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (isDigit(i)) {
        buffer[length++] = char(text[i++].unicode());
        ++mantissaDigits;
    }
    if (i < size && text[i] == format.decimalPoint) {
        buffer[length++] = '.';
        ++i;
        while (isDigit(i)) {
            buffer[length++] = char(text[i++].unicode());
            ++mantissaDigits;
        }
    }
    // Digits on either side of the decimal symbol count, so ",5" and "5," pass, but a lone sign or
    // symbol does not.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < size && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        buffer[length++] = 'e';
        ++i;
        if (i < size && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            buffer[length++] = char(text[i++].unicode());
        // An exponent marker needs at least one digit after its optional sign, so "1e" and "1e+"
        // are rejected.
        if (!isDigit(i))
            return std::nullopt;
        while (isDigit(i))
            buffer[length++] = char(text[i++].unicode());
    }
    // Any leftover character, such as a second decimal symbol or a letter, fails the whole field.
    if (i != size)
        return std::nullopt;

    double value = 0.0;
    const auto result = std::from_chars(buffer, buffer + length, value);
    if (result.ec != std::errc() || result.ptr != buffer + length || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString FormatTemperature00(double value, const RegionalFormat &format)
{
    if (!std::isfinite(value))
        return QString();
    // Half away from zero, as the picture formatting has always rounded; far
    // outside any temperature the value is held where whole tenths still fit.
    constexpr double Limit = 1e17;
    // Example: 3.25 becomes 32.5 tenths and rounds to 33, and -3.25 to -33; the clamp keeps the
    // product within qint64.
    const double tenths = std::round(std::clamp(value * 10.0, -Limit, Limit));
    return FormatTenths(static_cast<qint64>(tenths), format.decimalPoint);
}

} // namespace chartpanel
