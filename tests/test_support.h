#pragma once

#include "core/app_error.h"
#include "core/telemetry.h"

#include <QApplication>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

class QAction;
class QWidget;
class SerialLink;
class TrayIcon;

// Helpers shared by the tests.
namespace testsupport {
// Folder with the tests' sources.
QString sourceDir();

// A frame with the given outputs mask and raw temperatures and a right checksum.
TelemetryFrame MakeFrame(int outputs, int t1Raw, int t2Raw, int t3Raw);
QByteArray FrameBytes(const TelemetryFrame &frame);

// Record lines as a user may leave them after editing the log: well-formed
// ones mixed with lines where blanks, tabs, control characters, "=", digits,
// Latin-1 and Cyrillic letters were put in or characters taken out, and empty
// lines; none holds a line break. The same seed gives the same lines.
QStringList EditedRecordLines(int count, quint32 seed);

// The whole content of a file; ifUnreadable when it cannot be read.
QByteArray ReadBytes(const QString &path, const QByteArray &ifUnreadable = {});
// Writes bytes as a whole new file (a failure fails the test).
void WriteBytes(const QString &path, const QByteArray &bytes);

// A part of a window found by its object name (its designed control name);
// a missing part fails the test at the next check that uses it.
template <typename Part>
Part *PartOf(const QObject &window, const char *name)
{
    return window.findChild<Part *>(QLatin1String(name));
}

// Runs `act` on the modal dialog of type Dialog that the next call opens, once
// it is up.
template <typename Dialog, typename Act>
void OnNextModal(QObject *context, Act act)
{
    QTimer::singleShot(0, context, [act] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<Dialog *>(QApplication::activeModalWidget()), 5000);
        act(qobject_cast<Dialog *>(QApplication::activeModalWidget()));
    });
}

// The main window's serial link and tray icon.
SerialLink *SerialLinkOf(const QWidget &window);
TrayIcon *TrayIconOf(const QWidget &window);
// The item with this caption of a menu of the main window's menu bar (by
// title), or of the tray menu when menu is "PopupMenu1".
QAction *MenuItem(const QWidget &window, const QString &menu, const QString &caption);
// Bytes arriving at the main window's serial link, as one delivery.
void Deliver(const QWidget &window, const QByteArray &bytes);
// The desktop session ends (SIGTERM, SIGHUP or logout).
void EndSession(const QWidget &window);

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
