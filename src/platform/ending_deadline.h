#pragma once

#include <QString>

#include <chrono>

// The program must be gone soon after the system told it to end (SIGTERM,
// SIGHUP, the session ending), whatever holds it up: a disk that hangs, a
// dialog left open, the user-interface thread busy elsewhere. Once started,
// the deadline cannot be called off: when it runs out, a line goes to standard
// error and the process ends at once with status 1.
//
// The watch runs on a thread of its own that sleeps until the ending starts,
// so start() may be called from a signal handler.
class EndingDeadline
{
public:
    static constexpr std::chrono::milliseconds Limit{4000};

    // Makes start() effective for this process (the real program only: a test
    // process must not be ended by it). program names the lines written.
    static void enable(const QString &program);
    // The ending began. Async-signal-safe; later calls change nothing.
    static void start();
};
