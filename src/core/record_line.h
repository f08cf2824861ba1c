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
QStringView TrimRecordText(QStringView text); // blanks and control characters off both ends
QStringView NextRecordField(QStringView rest, QChar separator);
// The humidity field from the text after the fourth "=": 2 characters, 3 when
// the third is a digit.
QStringView HumidityFieldOf(QStringView afterFourthEquals);
