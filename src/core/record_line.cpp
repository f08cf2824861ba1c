/*
 * Builds record lines and reads fields back out of them, for QString views and Latin-1 views
 * through shared templates. A line is "T1=..  T2=..  T3=..  HM=..  OUT=..  date time". A field is
 * found by skipping a given number of '=' or ' ' separators with blanks trimmed, then taking a
 * fixed number of characters. Values are whole tenths, so building a line never rounds.
 */
#include "record_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

void appendTwoDigits(QString &out, int value)
{
    // Only the last two decimal digits are written; the caller reduces the year first, so 2025
    // gives "25".
    out += QLatin1Char(char('0' + value / 10 % 10));
    out += QLatin1Char(char('0' + value % 10));
}

// tenths / 10 in the picture "00.0": at least two digits before the point,
// exactly one after it. Tenths are whole, so nothing is ever rounded.
void appendTenths(QString &out, qint64 tenths, QChar decimalPoint)
{
    const qint64 value = tenths;
    // The magnitude is taken first so the sign is written once: -53 tenths gives "-05.3", 7 gives
    // "00.7" and 1234 gives "123.4".
    const qint64 magnitude = value < 0 ? -value : value;
    if (value < 0)
        out += QLatin1Char('-');
    const qint64 whole = magnitude / 10;
    if (whole < 10)
        out += QLatin1Char('0');
    out += QString::number(whole);
    out += decimalPoint;
    out += QLatin1Char(char('0' + magnitude % 10));
}

template <typename View>
View firstChars(View s, qsizetype count)
{
    // The count is clamped, so a short field gives what there is and never reads out of range.
    return s.first(std::min(count, s.size()));
}

// Everything up to U+0020 counts as blank or control character.
template <typename View>
View trimmed(View text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Blanks here are anything up to U+0020, so tabs and CR LF are trimmed too.
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.sliced(begin, end - begin);
}

template <typename View>
View trimmedFront(View text)
{
    qsizetype begin = 0;
    while (begin < text.size() && text[begin].unicode() <= 0x20)
        ++begin;
    return text.sliced(begin);
}

qsizetype separatorAt(QStringView text, QChar separator)
{
    return text.indexOf(separator);
}

qsizetype separatorAt(QLatin1StringView text, char separator)
{
    // A null data pointer must not reach memchr even with size zero, so an empty view is answered
    // without calling it.
    const void *at = text.isEmpty() ? nullptr : std::memchr(text.data(), separator, size_t(text.size()));
    return at ? static_cast<const char *>(at) - text.data() : -1;
}

// What `count` NextRecordField steps give, in one pass: the end, trimmed
// first, never moves again, so only the start is trimmed before each search.
template <typename View, typename Separator>
View skipFields(View line, int count, Separator separator)
{
    line = trimmed(line);
    for (int k = 0; k < count; ++k) {
        const qsizetype at = separatorAt(line, separator);
        // With no separator left, the rest of the line is returned as it is, so asking for a field
        // too far gives the tail.
        if (at < 0)
            break;
        line = trimmedFront(line.sliced(at + 1));
    }
    return line;
}

template <typename View>
View humidityField(View rest)
{
    // "100" is the one humidity with three digits.
    const bool threeDigits = rest.size() >= 3 && rest[2].unicode() >= '0' && rest[2].unicode() <= '9';
    return firstChars(rest, threeDigits ? 3 : 2);
}

template <typename View>
View recordField(View line, RecordField field)
{
    // The field's enum value is used as the number of '=' to skip; temperatures then take four
    // characters, as in "23.5".
    line = skipFields(line, static_cast<int>(field), '=');
    return field == RecordField::HM ? humidityField(line) : firstChars(line, 4);
}

} // namespace

QString BuildRecordLine(const Reading &reading, const QDateTime &filedAt, const RegionalFormat &format)
{
    QString out;
    out.reserve(72);
    out += QLatin1String("T1=");
    appendTenths(out, reading.t1, format.decimalPoint);
    out += QLatin1String("  T2=");
    appendTenths(out, reading.t2, format.decimalPoint);
    out += QLatin1String("  T3=");
    appendTenths(out, reading.t3, format.decimalPoint);
    out += QLatin1String("  HM=");
    out += QString::number(reading.hm);
    out += QLatin1String("  OUT=");
    out += reading.outputs;
    out += QLatin1String("  ");

    const QDate date = filedAt.date();
    appendTwoDigits(out, date.day());
    out += QLatin1Char('.');
    appendTwoDigits(out, date.month());
    out += QLatin1Char('.');
    // Adding 100 before the second modulo keeps the result in 0..99 whatever the sign of the year.
    appendTwoDigits(out, (date.year() % 100 + 100) % 100);
    out += QLatin1Char(' ');

    const QTime time = filedAt.time();
    // Unlike the other parts, the hour has no leading zero: 9:05:07.
    out += QString::number(time.hour());
    out += format.timeSeparator;
    appendTwoDigits(out, time.minute());
    out += format.timeSeparator;
    appendTwoDigits(out, time.second());
    return out;
}

QStringView TrimRecordText(QStringView text)
{
    return trimmed(text);
}

QLatin1StringView TrimRecordText(QLatin1StringView text)
{
    return trimmed(text);
}

QStringView NextRecordField(QStringView rest, QChar separator)
{
    // With no separator, the trimmed rest is returned rather than an empty view.
    rest = TrimRecordText(rest);
    const qsizetype at = rest.indexOf(separator);
    if (at >= 0)
        rest = rest.sliced(at + 1);
    return TrimRecordText(rest);
}

QLatin1StringView NextRecordField(QLatin1StringView rest, char separator)
{
    rest = TrimRecordText(rest);
    const void *at = rest.isEmpty() ? nullptr : std::memchr(rest.data(), separator, size_t(rest.size()));
    if (at)
        rest = rest.sliced(static_cast<const char *>(at) - rest.data() + 1);
    return TrimRecordText(rest);
}

QStringView SkipRecordFields(QStringView line, int count, QChar separator)
{
    return skipFields(line, count, separator);
}

QLatin1StringView SkipRecordFields(QLatin1StringView line, int count, char separator)
{
    return skipFields(line, count, separator);
}

QStringView OutputsFieldOf(QStringView line)
{
    // Skipping five '=' lands on the outputs, of which eight characters are kept.
    return firstChars(skipFields(line, 5, '='), 8);
}

QLatin1StringView OutputsFieldOf(QLatin1StringView line)
{
    return firstChars(skipFields(line, 5, '='), 8);
}

QStringView HumidityFieldOf(QStringView rest)
{
    return humidityField(rest);
}

QLatin1StringView HumidityFieldOf(QLatin1StringView rest)
{
    return humidityField(rest);
}

QStringView RecordFieldOf(QStringView line, RecordField field)
{
    return recordField(line, field);
}

QLatin1StringView RecordFieldOf(QLatin1StringView line, RecordField field)
{
    return recordField(line, field);
}

QString FormatTenths(qint64 tenths, QChar decimalPoint)
{
    QString out;
    appendTenths(out, tenths, decimalPoint);
    return out;
}

QString get_date(QStringView line)
{
    // The split is on spaces; the double blanks after each field are trimmed away, so five skips
    // reach a date such as "01.02.25".
    return firstChars(skipFields(line, 5, QLatin1Char(' ')), 8).toString();
}

QString get_time(QStringView line)
{
    // A sixth skip reaches the time; eight characters hold "hh:mm:ss", and a one-digit hour leaves
    // seven.
    return firstChars(skipFields(line, 6, QLatin1Char(' ')), 8).toString();
}

QString get_T1(QStringView line)
{
    return RecordFieldOf(line, RecordField::T1).toString();
}

QString get_T2(QStringView line)
{
    return RecordFieldOf(line, RecordField::T2).toString();
}

QString get_T3(QStringView line)
{
    return RecordFieldOf(line, RecordField::T3).toString();
}

QString get_HM(QStringView line)
{
    return RecordFieldOf(line, RecordField::HM).toString();
}

QString get_outs(QStringView line)
{
    return OutputsFieldOf(line).toString();
}
