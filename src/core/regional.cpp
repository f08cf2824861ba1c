#include "regional.h"

#include <QLocale>

RegionalFormat RegionalFormat::fromSystem()
{
    const QLocale locale = QLocale::system();
    RegionalFormat format;
    const QString point = locale.decimalPoint();
    if (!point.isEmpty())
        format.decimalPoint = point.at(0);
    // The time separator is the first character of the short time pattern
    // that is neither a pattern letter nor a blank.
    const QString pattern = locale.timeFormat(QLocale::ShortFormat);
    for (const QChar c : pattern) {
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\'')) {
            format.timeSeparator = c;
            break;
        }
    }
    return format;
}
