#pragma once

#include <QChar>

// The user's regional number and time symbols. Every number with a fraction
// that the program writes or reads for the user goes through these, so a log
// written under Russian settings carries commas and one written under English
// settings carries points. Read at start and again when the desktop announces
// a locale change; the program never sets them itself.
struct RegionalFormat
{
    QChar decimalPoint = QLatin1Char('.');
    QChar timeSeparator = QLatin1Char(':');

    static RegionalFormat fromSystem();
    static RegionalFormat russian() { return {QLatin1Char(','), QLatin1Char(':')}; }
    static RegionalFormat english() { return {QLatin1Char('.'), QLatin1Char(':')}; }
};
