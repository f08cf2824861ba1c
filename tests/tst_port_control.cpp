/*
 * Drives PortControl through its own widgets and signals against a pseudo-terminal made with
 * openpty, so the link opens a real device node. Each test builds the control under a throwaway
 * parent widget, finds the start button, lamp and settings button by object name, points the link
 * at a path with usePort, and records portStateChanged, statusMessage, statusCleared and
 * noticeRequested with QSignalSpy. The waiting cases depend on SerialLink::ReconnectInterval: a
 * missing path is retried, and a symlink made later at that path lets a retry succeed.
 * openFailureStatus is also checked directly, as a function of the failure kind and whether the
 * link waits.
 */
#include "platform/serial_link.h"
#include "ui/port_control.h"
#include "ui/port_lamp.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

// The port's controls over a real pseudo-terminal.
class TestPortControl : public QObject
{
    Q_OBJECT
private slots:
    void startStopFollowTheLink();
    void portThatCannotOpen();
    void lostDeviceIsTold();
    void portMissingAtStartIsAwaited();
    void givingUpTheWait();
    void openFailureStatus_data();
    void openFailureStatus();

private:
    // A raw pseudo-terminal; master is the controller's end, or -1.
    QString openTerminal(int &master)
    {
        // The slave end is used only to set raw mode and is closed before returning, while the
        // master descriptor stays open in master so the device keeps existing for the test. Every
        // caller starts master at -1 and checks it afterwards, so a failed openpty shows up there.
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return {};
        // Raw mode switches off the terminal's line handling (echo, canonical buffering, character
        // translation), so bytes pass through exactly as written.
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        ::close(slave);
        return QString::fromLocal8Bit(name);
    }
};

namespace {
// The port the control's link opens from now on.
void usePort(PortControl &port, const QString &path)
{
    // Copies the control's current parameters and changes only the port, so every other serial
    // setting keeps what the control already holds.
    SerialParams params = port.params();
    params.port = path;
    port.applyParams(params);
}

// Gives the arguments of the latest portStateChanged emission as (open flag, port path); with no
// emission yet it returns a default pair of false and an empty string, which never equals a real
// terminal path.
QPair<bool, QString> lastState(const QSignalSpy &states)
{
    if (states.isEmpty())
        return {};
    return {states.last().at(0).toBool(), states.last().at(1).toString()};
}
} // namespace

// The button is a toggle: each click emits startingOrStopping once, swaps its text, lights or
// darkens the lamp, and reports the new open state with the same path.
void TestPortControl::startStopFollowTheLink()
{
    int master = -1;
    const QString terminal = openTerminal(master);
    QVERIFY(master >= 0);
    QWidget parent;
    PortControl port(&parent);
    auto *button = parent.findChild<QPushButton *>(QStringLiteral("SpBtnOpenCom"));
    auto *lamp = parent.findChild<PortLamp *>(QStringLiteral("ComLed1"));
    auto *settings = parent.findChild<QPushButton *>(QStringLiteral("SpBtnSettingCom"));
    QVERIFY(button && lamp && settings);
    QCOMPARE(button->text(), QStringLiteral("Старт"));
    QVERIFY(settings->isHidden());
    QSignalSpy states(&port, &PortControl::portStateChanged);
    QSignalSpy presses(&port, &PortControl::startingOrStopping);

    usePort(port, terminal);
    // Applying parameters on their own already reports the port, as closed.
    QCOMPARE(lastState(states), qMakePair(false, terminal));

    button->click();
    QCOMPARE(presses.count(), 1);
    QCOMPARE(button->text(), QStringLiteral("Стоп"));
    QVERIFY(lamp->isLit());
    QCOMPARE(lastState(states), qMakePair(true, terminal));

    button->click();
    QCOMPARE(presses.count(), 2);
    QCOMPARE(button->text(), QStringLiteral("Старт"));
    QVERIFY(!lamp->isLit());
    QCOMPARE(lastState(states), qMakePair(false, terminal));
    ::close(master);
}

// A path inside a fresh temporary directory cannot exist, so the open fails: the button keeps its
// start text, the link stops wanting to be open, and exactly one notice comes with a title, the
// failing path and a third argument of 50.
void TestPortControl::portThatCannotOpen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QWidget parent;
    PortControl port(&parent);
    QSignalSpy notices(&port, &PortControl::noticeRequested);
    const QString missing = dir.filePath(QStringLiteral("no-such-port"));
    usePort(port, missing);
    parent.findChild<QPushButton *>(QStringLiteral("SpBtnOpenCom"))->click();
    QCOMPARE(parent.findChild<QPushButton *>(QStringLiteral("SpBtnOpenCom"))->text(), QStringLiteral("Старт"));
    QVERIFY(!port.link().isWantedOpen());
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.first().at(0).toString(), QStringLiteral("Внимание!"));
    QCOMPARE(notices.first().at(1).toString(), QStringLiteral("Не могу открыть порт: ") + missing);
    QCOMPARE(notices.first().at(2).toInt(), 50);
}

// A device that vanishes while open is named in the status text, in plain
// words rather than the system's, while the link waits for it.
void TestPortControl::lostDeviceIsTold()
{
    int master = -1;
    const QString terminal = openTerminal(master);
    QVERIFY(master >= 0);
    QWidget parent;
    PortControl port(&parent);
    QSignalSpy messages(&port, &PortControl::statusMessage);
    QSignalSpy states(&port, &PortControl::portStateChanged);
    usePort(port, terminal);
    // startOrStop is the action the button runs; after it the pseudo-terminal is connected.
    port.startOrStop();
    QVERIFY(port.link().isConnected());
    ::close(master);
    // Closing the master end takes the device away from the open link; the status message comes
    // later from the event loop, hence the polling check with a 10 s limit.
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 10000);
    QCOMPARE(messages.last().first().toString(),
             QStringLiteral("Порт ") + terminal + QStringLiteral(": устройство отключено, жду его подключения…"));
    QCOMPARE(lastState(states), qMakePair(false, terminal));
    // The link goes on waiting for the device, so it is closed here to stop its retries within the
    // test.
    port.close();
}

// OpenStart with the adapter not plugged in yet: one notice, the status text
// says what is awaited, the button offers to give up, the lamp stays dark
// until the port is there, and then frames flow.
void TestPortControl::portMissingAtStartIsAwaited()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString later = dir.filePath(QStringLiteral("ttyUSB0"));
    QWidget parent;
    PortControl port(&parent);
    QSignalSpy notices(&port, &PortControl::noticeRequested);
    QSignalSpy messages(&port, &PortControl::statusMessage);
    QSignalSpy cleared(&port, &PortControl::statusCleared);
    usePort(port, later);
    auto *button = parent.findChild<QPushButton *>(QStringLiteral("SpBtnOpenCom"));
    auto *lamp = parent.findChild<PortLamp *>(QStringLiteral("ComLed1"));

    // Unlike a button press, openAtStart leaves the link waiting on a missing port: the button
    // already offers to stop while the lamp stays dark.
    port.openAtStart();
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.first().at(1).toString(), QStringLiteral("Не могу открыть порт: ") + later);
    QCOMPARE(messages.last().first().toString(), QStringLiteral("Порт ") + later + QStringLiteral(" не найден, жду его подключения…"));
    QCOMPARE(button->text(), QStringLiteral("Стоп"));
    QVERIFY(!lamp->isLit());
    // Retries say nothing more.
    QTest::qWait(int(SerialLink::ReconnectInterval.count()) + 500);
    QCOMPARE(notices.count(), 1);

    int master = -1;
    const QString terminal = openTerminal(master);
    QVERIFY(master >= 0);
    // A symlink at the awaited path pointing to the real terminal lets the next retry find the
    // device; the limit allows a full interval plus 5 s.
    QVERIFY(QFile::link(terminal, later));
    QTRY_VERIFY_WITH_TIMEOUT(port.link().isConnected(), int(SerialLink::ReconnectInterval.count()) + 5000);
    QVERIFY(lamp->isLit());
    QVERIFY(!cleared.isEmpty());
    QCOMPARE(button->text(), QStringLiteral("Стоп"));
    QCOMPARE(notices.count(), 1);
    port.close();
    ::close(master);
}

// The button pressed while the port is awaited: no more waiting, nor its text.
void TestPortControl::givingUpTheWait()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QWidget parent;
    PortControl port(&parent);
    QSignalSpy cleared(&port, &PortControl::statusCleared);
    usePort(port, dir.filePath(QStringLiteral("ttyUSB0")));
    port.openAtStart();
    // Clicking while waiting cancels the wait: the link goes straight to Closed, and statusCleared
    // fires exactly once to remove the waiting text.
    QCOMPARE(port.link().state(), SerialLink::State::WaitingForDevice);
    parent.findChild<QPushButton *>(QStringLiteral("SpBtnOpenCom"))->click();
    QCOMPARE(port.link().state(), SerialLink::State::Closed);
    QCOMPARE(parent.findChild<QPushButton *>(QStringLiteral("SpBtnOpenCom"))->text(), QStringLiteral("Старт"));
    QCOMPARE(cleared.count(), 1);
}

// Rows pair a failure kind with whether the open came from openAtStart (waiting true) or a press.
// A rights problem gives the instructions either way; a missing or busy port gives text only while
// waiting; None gives nothing.
void TestPortControl::openFailureStatus_data()
{
    QTest::addColumn<SerialLink::OpenFailure>("why");
    QTest::addColumn<bool>("waiting");
    QTest::addColumn<QString>("expected");
    using F = SerialLink::OpenFailure;
    const QString rights = QStringLiteral("Нет прав на порт /dev/ttyUSB0: добавьте пользователя в группу dialout "
                                          "(sudo usermod -a -G dialout anna) и войдите в систему заново");
    QTest::newRow("no rights, pressed") << F::NoRights << false << rights;
    QTest::newRow("no rights, at start") << F::NoRights << true << rights;
    QTest::newRow("missing, pressed") << F::Missing << false << QString();
    QTest::newRow("missing, at start") << F::Missing << true
                                       << QStringLiteral("Порт /dev/ttyUSB0 не найден, жду его подключения…");
    QTest::newRow("busy, pressed") << F::Busy << false << QString();
    QTest::newRow("busy, at start") << F::Busy << true
                                    << QStringLiteral("Порт /dev/ttyUSB0 занят другой программой, жду его освобождения…");
    QTest::newRow("other, at start") << F::Other << true
                                     << QStringLiteral("Не могу открыть порт /dev/ttyUSB0, пробую снова…");
    QTest::newRow("opened") << F::None << true << QString();
}

// What the status bar says besides the notice: how to get the right to the
// port whenever that is what is missing, and what is awaited while waiting.
void TestPortControl::openFailureStatus()
{
    QFETCH(SerialLink::OpenFailure, why);
    QFETCH(bool, waiting);
    QFETCH(QString, expected);
    // The last argument is the user name put into the rights instructions.
    QCOMPARE(PortControl::openFailureStatus(why, QStringLiteral("/dev/ttyUSB0"), waiting, QStringLiteral("anna")), expected);
}

QTEST_MAIN(TestPortControl)
#include "tst_port_control.moc"
