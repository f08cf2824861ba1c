/*
 * Counts decimation and gathers pending daily-file text; both helpers change their reference
 * argument in place.
 */
#include "record_filing.h"

#include <limits>

bool DecimationFiles(int &skipCounter, int skipData)
{
    if (skipCounter < std::numeric_limits<int>::max())
        ++skipCounter;
    if (skipCounter < skipData)
        return false;
    skipCounter = 0;
    return true;
}

void AppendPending(QString &pendingStats, const QString &line)
{
    pendingStats += QLatin1String("\r\n");
    pendingStats += line;
}
