#include "record_line.h"

#include <algorithm>
#include <cstdlib>

namespace {

void appendTwoDigits(QString &out, int value)
{
    out += QLatin1Char(char('0' + value / 10 % 10));
    out += QLatin1Char(char('0' + value % 10));
}

// tenths / 10 in the picture "00.0": at least two digits before the point,
// exactly one after it. Tenths are whole, so nothing is ever rounded.
void appendTenths(QString &out, int tenths, QChar decimalPoint)
{
    const qint64 value = tenths;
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

// Delphi's Trim: everything up to U+0020 counts as blank or control character.
constexpr bool isTrimmed(QChar c)
{
    return c.unicode() <= 0x20;
}

QStringView trimmedView(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isTrimmed(s[begin]))
        ++begin;
    while (end > begin && isTrimmed(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

// Skips `count` separators, trimming before each skip and once at the end. The
// result is a view into line, so reading a field allocates only its result.
QStringView skipFields(QStringView line, int count, QChar separator)
{
    for (int k = 0; k < count; ++k) {
        line = trimmedView(line);
        const qsizetype at = line.indexOf(separator);
        if (at >= 0)
            line = line.sliced(at + 1);
    }
    return trimmedView(line);
}

QString firstChars(QStringView s, qsizetype count)
{
    return s.first(std::min(count, s.size())).toString();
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
    appendTwoDigits(out, (date.year() % 100 + 100) % 100);
    out += QLatin1Char(' ');

    const QTime time = filedAt.time();
    out += QString::number(time.hour());
    out += format.timeSeparator;
    appendTwoDigits(out, time.minute());
    out += format.timeSeparator;
    appendTwoDigits(out, time.second());
    return out;
}

QString get_date(QStringView line)
{
    return firstChars(skipFields(line, 5, QLatin1Char(' ')), 8);
}

QString get_time(QStringView line)
{
    return firstChars(skipFields(line, 6, QLatin1Char(' ')), 8);
}

QString get_T1(QStringView line)
{
    return firstChars(skipFields(line, 1, QLatin1Char('=')), 4);
}

QString get_T2(QStringView line)
{
    return firstChars(skipFields(line, 2, QLatin1Char('=')), 4);
}

QString get_T3(QStringView line)
{
    return firstChars(skipFields(line, 3, QLatin1Char('=')), 4);
}

QString get_HM(QStringView line)
{
    const QStringView rest = skipFields(line, 4, QLatin1Char('='));
    // "100" is the one humidity with three digits.
    const bool threeDigits = rest.size() >= 3 && rest[2] >= QLatin1Char('0') && rest[2] <= QLatin1Char('9');
    return firstChars(rest, threeDigits ? 3 : 2);
}

QString get_outs(QStringView line)
{
    return firstChars(skipFields(line, 5, QLatin1Char('=')), 8);
}
