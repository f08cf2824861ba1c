#pragma once

#include <QDateTime>

#include <limits>

// The local date and time to the second, worked out once per second.
//
// Turning an instant into local time makes glibc look at the system's time
// zone file again (it does so on every conversion while TZ is unset), which at
// sixty frames a second was a tenth of the program's work with its window
// hidden. Every instant of one UTC second falls in the same local second:
// offsets and their changes come in whole seconds. So the local time of a
// second is kept and given out again for every instant in it; a new second,
// or the clock set back, asks the system again, so a change of zone or of
// summer time shows from the next second on.
class LocalSecondClock
{
public:
    // The local date and time of the second that holds the instant
    // (milliseconds since 1970-01-01 UTC); its milliseconds are 0.
    QDateTime at(qint64 msecsSinceEpoch);
    QDateTime now();

private:
    qint64 m_second = std::numeric_limits<qint64>::min();
    QDateTime m_local;
};
