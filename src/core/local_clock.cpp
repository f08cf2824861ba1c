/*
 * Caches the local date and time of the last whole second asked for.
 */
#include "local_clock.h"

QDateTime LocalSecondClock::at(qint64 msecsSinceEpoch)
{
    // Rounded down, instants before 1970 included.
    qint64 second = msecsSinceEpoch / 1000;
    // Division truncates toward zero, so -1500 ms gives -1 here, and this step makes it -2.
    if (msecsSinceEpoch % 1000 < 0)
        --second;
    if (second != m_second) {
        m_local = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime);
        m_second = second;
    }
    return m_local;
}

QDateTime LocalSecondClock::now()
{
    return at(QDateTime::currentMSecsSinceEpoch());
}
