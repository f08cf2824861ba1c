#pragma once

#include "regional.h"
#include "telemetry.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

// The text line kept for every filed reading, for example
// "T1=37,5  T2=37,4  T3=29,1  HM=60  OUT=12_4____  14.12.24 9:05:07".
// Temperatures use the picture "00.0" with the regional decimal symbol, the date
// "dd.mm.yy" with literal points, the time "h:mm:ss" with the regional separator.
QString BuildRecordLine(const Reading &reading, const QDateTime &filedAt, const RegionalFormat &format);

// Whole tenths in the picture "00.0": at least two digits before the decimal
// symbol, exactly one after it (53 -> "05,3", -50 -> "-05,0"). The record line,
// the limit edits and the chart's readout all write temperatures this way.
QString FormatTenths(qint64 tenths, QChar decimalPoint);

// Field readers: each takes any text and never fails. They skip n separators
// (trimming blanks and control characters before each skip) and return at most
// c characters, exactly as record lines have always been read back.
QString get_date(QStringView line); // 5 blanks, 8 characters
QString get_time(QStringView line); // 6 blanks, 8 characters
QString get_T1(QStringView line);   // 1 "=", 4 characters
QString get_T2(QStringView line);   // 2 "=", 4 characters
QString get_T3(QStringView line);   // 3 "=", 4 characters
QString get_HM(QStringView line);   // 4 "=", 2 characters, 3 when the third is a digit
QString get_outs(QStringView line); // 5 "=", 8 characters

// The steps the readers are made of, as views into the line (nothing is
// copied), for code that reads millions of lines at a time. Skipping n
// separators one NextRecordField at a time gives what a reader's n skips give.
// The Latin-1 forms read a line as the record log stores it, without making
// a QString of it; they give what the others give on the same characters.
QStringView TrimRecordText(QStringView text); // blanks and control characters off both ends
QLatin1StringView TrimRecordText(QLatin1StringView text);
QStringView NextRecordField(QStringView rest, QChar separator);
QLatin1StringView NextRecordField(QLatin1StringView rest, char separator);
// What `count` NextRecordField steps give, in one pass over the line.
QStringView SkipRecordFields(QStringView line, int count, QChar separator);
QLatin1StringView SkipRecordFields(QLatin1StringView line, int count, char separator);
// The outputs field of a line, as get_outs reads it.
QStringView OutputsFieldOf(QStringView line);
QLatin1StringView OutputsFieldOf(QLatin1StringView line);
// The humidity field from the text after the fourth "=": 2 characters, 3 when
// the third is a digit.
QStringView HumidityFieldOf(QStringView afterFourthEquals);
QLatin1StringView HumidityFieldOf(QLatin1StringView afterFourthEquals);

// The four "=" fields one copies to the clipboard, numbered by the "=" they
// follow: what get_T1, get_T2, get_T3 and get_HM read.
enum class RecordField { T1 = 1, T2 = 2, T3 = 3, HM = 4 };
QStringView RecordFieldOf(QStringView line, RecordField field);
QLatin1StringView RecordFieldOf(QLatin1StringView line, RecordField field);
