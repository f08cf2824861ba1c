#pragma once

#include "core/app_error.h"
#include "core/telemetry.h"

#include <QByteArray>
#include <QString>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// Helpers shared by the tests.
namespace testsupport {
// Folder with the tests' sources.
QString sourceDir();

// A frame with the given outputs mask and raw temperatures and a right checksum.
TelemetryFrame MakeFrame(int outputs, int t1Raw, int t2Raw, int t3Raw);
QByteArray FrameBytes(const TelemetryFrame &frame);

// The whole content of a file; ifUnreadable when it cannot be read.
QByteArray ReadBytes(const QString &path, const QByteArray &ifUnreadable = {});
// Writes bytes as a whole new file (a failure fails the test).
void WriteBytes(const QString &path, const QByteArray &bytes);

// Runs the call and returns the AppError text it threw, or "no error".
template <typename Call>
QString ErrorOf(Call call)
{
    try {
        call();
    } catch (const AppError &error) {
        return error.message();
    }
    return QStringLiteral("no error");
}

#ifdef Q_OS_UNIX
// While it lives, no file of this process may grow beyond `bytes`. Unlike
// permissions this binds root too, and it lets the first writes succeed and a
// later one fail, the way a disk filling up would.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};
#endif
} // namespace testsupport
