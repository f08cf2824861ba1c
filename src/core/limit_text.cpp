/*
 * Turns what the user types into the six alarm-limit edits into accepted characters, completed
 * texts, range messages and stored limits. The key filters judge each keystroke.
 * CompleteTemperatureText and then CheckCompletedTemperature run on a temperature text, and
 * CheckHumidityText on a humidity text. ApplyLimitTexts reads all six texts into an AlarmLimits,
 * using ReadTemperatureTenths for the four temperatures and ReadLimitInteger for the two
 * humidities. No state is kept between calls.
 */
#include "limit_text.h"

#include "record_line.h"

#include "core/app_error.h"

#include <cstdint>
#include <limits>

namespace {

constexpr QChar Comma = QLatin1Char(',');

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool fitsInt(std::int64_t v)
{
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

void skipBlanks(const QString &text, int &i)
{
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
}

} // namespace

QString TemperatureRangeMessage(const QString &text)
{
    return QStringLiteral("Не в диапазоне (0..50.0)  \"") + text + QStringLiteral("\"");
}

QString HumidityRangeMessage(const QString &text)
{
    return QStringLiteral("Не в диапазоне (0..99)  \"") + text + QStringLiteral("\"");
}

std::optional<QChar> FilterTemperatureKey(QChar typed, const QString &text, bool hasSelection)
{
    std::optional<QChar> result = typed;
    if (typed == QLatin1Char('.'))
        result = Comma;
    // Any character other than backspace, comma or an ASCII digit is refused, so a minus sign
    // cannot be typed. The next test refuses even an accepted character once the text is like
    // "37,5" (a comma second from the end) and nothing is selected. A typed backspace always
    // passes.
    if (*result != KeyBackspace && *result != Comma && !isAsciiDigit(*result))
        result.reset();
    // One decimal at most: the whole text is judged, not the caret's place.
    if (text.size() >= 2 && text.at(text.size() - 2) == Comma && !hasSelection && typed != KeyBackspace)
        result.reset();
    return result;
}

std::optional<QChar> FilterHumidityKey(QChar typed)
{
    if (typed == KeyBackspace || isAsciiDigit(typed))
        return typed;
    return std::nullopt;
}

QString CompleteTemperatureText(const QString &text)
{
    QString t = text;
    if (t.isEmpty() || t == QStringLiteral(","))
        t = QStringLiteral("0");
    else if (t.startsWith(Comma))
        t.prepend(QLatin1Char('0'));
    if (!t.contains(Comma))
        t += QStringLiteral(",0");
    return t;
}

std::optional<QString> CheckCompletedTemperature(const QString &completed)
{
    QString shortened = completed;
    // Removing the character before the last drops the comma of a one-decimal text, so "37,5"
    // becomes "375", the limit in tenths. Texts shorter than two characters are read as they are.
    if (shortened.size() >= 2)
        shortened.remove(shortened.size() - 2, 1);
    const std::optional<int> tenths = ReadLimitInteger(shortened);
    if (!tenths)
        throw AppError(QStringLiteral("\"%1\" не является целым числом (предел \"%2\" не распознан)")
                           .arg(shortened, completed));
    // Only the upper bound is checked here. 500 tenths is 50,0 degrees, so "50,0" passes and
    // "50,1" gets the message.
    if (*tenths > 500)
        return TemperatureRangeMessage(completed);
    return std::nullopt;
}

std::optional<QString> CheckHumidityText(const QString &text)
{
    const std::optional<int> percent = ReadLimitInteger(text);
    if (percent && *percent >= 100)
        return HumidityRangeMessage(text);
    return std::nullopt;
}

std::optional<int> ReadLimitInteger(const QString &text)
{
    int i = 0;
    skipBlanks(text, i);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    const int firstDigit = i;
    std::int64_t value = 0;
    while (i < text.size() && isAsciiDigit(text.at(i))) {
        value = value * 10 + text.at(i).digitValue();
        // The bound is one above the largest int, so "-2147483648" can still be read; a positive
        // 2147483648 is refused by fitsInt below. Stopping once the bound is passed keeps a long
        // digit string from overflowing the 64-bit sum.
        if (value > std::int64_t(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
        ++i;
    }
    if (i == firstDigit)
        return std::nullopt;
    skipBlanks(text, i);
    if (i != text.size())
        return std::nullopt;
    if (negative)
        value = -value;
    if (!fitsInt(value))
        return std::nullopt;
    return int(value);
}

std::optional<int> ReadTemperatureTenths(const QString &text)
{
    // Read as digits and a decimal exponent, never through a double, so that
    // 3,85 and 0,7 land exactly where a person expects after times ten.
    int i = 0;
    skipBlanks(text, i);
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    QString digits;
    int fractionDigits = 0;
    bool sawComma = false;
    while (i < text.size() && isAsciiDigit(text.at(i)))
        digits += text.at(i++);
    if (i < text.size() && text.at(i) == Comma) {
        sawComma = true;
        ++i;
        while (i < text.size() && isAsciiDigit(text.at(i))) {
            digits += text.at(i++);
            ++fractionDigits;
        }
    }
    // A lone comma, with or without a sign, goes on with no digits and reads as 0 below. A text
    // with no digits and no comma is unreadable.
    if (digits.isEmpty() && !sawComma)
        return std::nullopt;
    std::int64_t exponent = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
            negativeExponent = text.at(i) == QLatin1Char('-');
            ++i;
        }
        const int firstDigit = i;
        while (i < text.size() && isAsciiDigit(text.at(i))) {
            // The exponent stops growing past 100000, so it cannot overflow, but its remaining
            // digits are still consumed. An exponent that large already puts the result out of
            // range, or rounds it to 0 or -1.
            if (exponent < 100000)
                exponent = exponent * 10 + text.at(i).digitValue();
            ++i;
        }
        if (i == firstDigit)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    skipBlanks(text, i);
    if (i != text.size())
        return std::nullopt;

    // Leading zeros are stripped so that the length limits below count significant digits only. A
    // text of zeros alone reads as 0 whatever its sign.
    int lead = 0;
    while (lead < digits.size() && digits.at(lead) == QLatin1Char('0'))
        ++lead;
    digits = digits.mid(lead);
    if (digits.isEmpty())
        return 0;

    // value * 10 = digits * 10^power
    const std::int64_t power = exponent + 1 - fractionDigits;
    // Trace of "3,85": digits "385", two fraction digits and exponent 0 give power -1. One digit,
    // "5", is dropped, leaving 38 with a non-zero remainder. Trace of "38,": power 1, so the text
    // becomes "380".
    QString whole = digits;
    bool remainder = false;
    if (power >= 0) {
        if (digits.size() + power > 10)
            return std::nullopt;
        whole += QString(int(power), QLatin1Char('0'));
    } else {
        const std::int64_t drop = -power;
        // Here every digit is dropped, so the whole part is 0. Because the zeros were stripped,
        // something non-zero is lost. For "-0,05", digits "5" give whole 0 with the remainder set,
        // so the result is -1.
        if (drop >= digits.size()) {
            whole.clear();
            remainder = true;   // digits holds a non-zero digit
        } else {
            const QString tail = digits.right(int(drop));
            whole = digits.left(digits.size() - int(drop));
            for (QChar c : tail)
                remainder = remainder || c != QLatin1Char('0');
        }
        if (whole.size() > 10)
            return std::nullopt;
    }
    std::int64_t value = 0;
    for (QChar c : whole)
        value = value * 10 + c.digitValue();
    if (negative)
        value = -value - (remainder ? 1 : 0);   // rounded down, also below zero
    if (!fitsInt(value))
        return std::nullopt;
    return int(value);
}

int ApplyLimitTexts(const std::array<QString, 6> &texts, AlarmLimits &limits)
{
    // The pointer tables follow the order of texts, so index k picks its field. Fields before a
    // failing text are already written: a bad texts[2] returns 2 with T1_HI and T1_LOW updated.
    int *const temperatures[4] = {&limits.T1_HI, &limits.T1_LOW, &limits.T2_HI, &limits.T2_LOW};
    int *const humidities[2] = {&limits.T3_HI, &limits.T3_LOW};
    for (int k = 0; k < 6; ++k) {
        const std::optional<int> value = k < 4 ? ReadTemperatureTenths(texts[k]) : ReadLimitInteger(texts[k]);
        if (!value)
            return k;
        *(k < 4 ? temperatures[k] : humidities[k - 4]) = *value;
    }
    return 6;
}

QString FormatTemperatureLimit(int tenths)
{
    // The limit edits always use a comma, whatever the desktop's own symbol.
    return FormatTenths(tenths, QLatin1Char(','));
}

QString FormatHumidityLimit(int percent)
{
    return QString::number(percent);
}
