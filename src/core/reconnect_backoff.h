#pragma once

#include "core/broker_outcome.h"

#include <algorithm>
#include <chrono>

// The waits between attempts to reach a broker: 1 s after the first failure,
// doubling up to 60 s, and back to 1 s once a connection has been made.
// Failures that need the user (a wrong password, a certificate not trusted)
// wait the longest at once: trying them again sooner only fills the broker's log.
class ReconnectBackoff
{
public:
    static constexpr std::chrono::seconds Shortest{1};
    static constexpr std::chrono::seconds Longest{60};

    // The wait before the next attempt after a failure with this outcome.
    std::chrono::seconds next(BrokerOutcome outcome)
    {
        if (needsUserAction(outcome))
            return Longest;
        const std::chrono::seconds wait = m_wait;
        m_wait = std::min(m_wait * 2, Longest);
        return wait;
    }
    // A connection was made.
    void reset() { m_wait = Shortest; }

private:
    std::chrono::seconds m_wait = Shortest;
};
