/*
 * Gives the process a hard time limit once its ending begins. enable() makes a pipe and a detached
 * thread that blocks reading from it. start() writes one byte, after which the thread sleeps for
 * Limit, writes a timestamped line naming the program to standard error and calls _exit(1).
 */
#include "ending_deadline.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_started = 0;
char g_program[64] = "incumon";

[[noreturn]] void watch()
{
    char byte = 0;
    // Retries only reads interrupted by a signal. Any other result, a byte or a failure, starts
    // the countdown.
    while (::read(g_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(EndingDeadline::Limit);
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(stderr, "%s %s: завершение не уложилось в %lld мс, программа завершена принудительно\n", stamp,
                 g_program, static_cast<long long>(EndingDeadline::Limit.count()));
    std::fflush(stderr);
    ::_exit(1);
}

} // namespace

void EndingDeadline::enable(const QString &program)
{
    // A second call, or a failed pipe(), leaves things as they are. start() then does nothing
    // while g_pipe[1] is -1.
    if (g_pipe[0] >= 0 || ::pipe(g_pipe) != 0)
        return;
    std::snprintf(g_program, sizeof g_program, "%s", program.toLocal8Bit().constData());
    // Blocked in read() for the whole run, so it costs nothing; the process
    // ending takes it along.
    std::thread(watch).detach();
}

void EndingDeadline::start()
{
    if (g_started || g_pipe[1] < 0)
        return;
    g_started = 1;
    const char byte = 1;
    // The result is ignored; g_started already keeps a second call from writing.
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
}
