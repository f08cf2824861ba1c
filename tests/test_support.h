#pragma once

#include "core/app_error.h"
#include "core/telemetry.h"

#include <QApplication>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtTest>

#include <optional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

class QAction;
class QWidget;
class Notifier;
class SerialLink;
class TrayIcon;

// Helpers shared by the tests.
namespace testsupport {
// An environment variable as it was before, put back when the object goes:
// kept as it is, or set to a value (removed for none) for the object's life.
class ScopedEnv
{
public:
    explicit ScopedEnv(const char *name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
    }
    ScopedEnv(const char *name, const std::optional<QString> &value)
        : ScopedEnv(name)
    {
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// Before the application object exists: while the tests run on the offscreen
// platform, give it one screen of this size (its own is 800 × 800, too small
// for the main window's designed place and size).
void UseOffscreenScreen(int width, int height);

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

// The main window's serial link, tray icon and notices.
SerialLink *SerialLinkOf(const QWidget &window);
TrayIcon *TrayIconOf(const QWidget &window);
Notifier *NotifierOf(const QWidget &window);

// Without a desktop (the offscreen platform) there is no notification area;
// tests of what the program does with one stand in for it here. While an
// instance lives, every tray icon finds an area exactly when `present` says so.
class NotificationAreaStandIn
{
public:
    explicit NotificationAreaStandIn(bool present = true);
    ~NotificationAreaStandIn();
    NotificationAreaStandIn(const NotificationAreaStandIn &) = delete;
    NotificationAreaStandIn &operator=(const NotificationAreaStandIn &) = delete;
    // The area appears or goes away; `tray` notices it at once.
    void setPresent(bool present, TrayIcon *tray = nullptr);
};
// The item with this caption of a menu of the main window's menu bar (by
// title), or of the tray menu when menu is "PopupMenu1".
QAction *MenuItem(const QWidget &window, const QString &menu, const QString &caption);
// Bytes arriving at the main window's serial link, as one delivery.
void Deliver(const QWidget &window, const QByteArray &bytes);
// The desktop session ends (SIGTERM, SIGHUP or logout).
void EndSession(const QWidget &window);

// What the fonts at hand do not show whole in a window built and laid out:
// a label, check box, radio or push button whose text is wider than the
// control, a word-wrapped label whose lines need more height than it has, a
// read-only line edit whose text is wider than its room, a group box whose
// title is wider than the box, a label shortened with an ellipsis without its
// whole text as tooltip, a control reaching out of its parent, and labels
// whose texts overlap. Each as "<object name or text>: <what>".
QStringList UnreadableTexts(const QWidget &window);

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
// Permissions bind every user but root, and CI runs the tests as root. The
// command that runs a program as nobody (setpriv, from util-linux), to put in
// front of it; empty when this process is not root and nothing need change.
QStringList AsNobody();

// For a check of what a read-only file or folder does. As root: runs the
// current test function (and row) again as nobody, in a copy of this test
// program that nobody may run, checks that it passed there and was not
// skipped, and returns true: the caller returns at once. Otherwise false: the
// caller goes on and checks it here.
bool RanAsNobody();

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

// QTEST_MAIN with a widget application of type App on an offscreen screen of
// width × height.
#define INCUMON_TEST_MAIN(App, TestObject, width, height)                                                   \
    int main(int argc, char *argv[])                                                                        \
    {                                                                                                       \
        testsupport::UseOffscreenScreen(width, height);                                                     \
        App app(argc, argv);                                                                                \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                            \
        TestObject tc;                                                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                                                          \
        return QTest::qExec(&tc, argc, argv);                                                               \
    }
