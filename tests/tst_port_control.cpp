#include "platform/serial_link.h"
#include "ui/port_control.h"
#include "ui/port_lamp.h"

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

private:
    // A raw pseudo-terminal; master is the controller's end, or -1.
    QString openTerminal(int &master)
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return {};
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        ::close(slave);
        return QString::fromLocal8Bit(name);
    }
};

namespace {
QPair<bool, QString> lastState(const QSignalSpy &states)
{
    if (states.isEmpty())
        return {};
    return {states.last().at(0).toBool(), states.last().at(1).toString()};
}
} // namespace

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

    SerialParams params = port.params();
    params.port = terminal;
    port.applyParams(params);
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

void TestPortControl::portThatCannotOpen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QWidget parent;
    PortControl port(&parent);
    QSignalSpy notices(&port, &PortControl::noticeRequested);
    SerialParams params = port.params();
    params.port = dir.filePath(QStringLiteral("no-such-port"));
    port.applyParams(params);
    parent.findChild<QPushButton *>(QStringLiteral("SpBtnOpenCom"))->click();
    QCOMPARE(parent.findChild<QPushButton *>(QStringLiteral("SpBtnOpenCom"))->text(), QStringLiteral("Старт"));
    QVERIFY(!port.link().isWantedOpen());
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.first().at(0).toString(), QStringLiteral("Внимание!"));
    QCOMPARE(notices.first().at(1).toString(), QStringLiteral("Не могу открыть порт: ") + params.port);
    QCOMPARE(notices.first().at(2).toInt(), 50);
}

// A device that vanishes while open is named in the status text while the
// link waits for it.
void TestPortControl::lostDeviceIsTold()
{
    int master = -1;
    const QString terminal = openTerminal(master);
    QVERIFY(master >= 0);
    QWidget parent;
    PortControl port(&parent);
    QSignalSpy messages(&port, &PortControl::statusMessage);
    QSignalSpy states(&port, &PortControl::portStateChanged);
    SerialParams params = port.params();
    params.port = terminal;
    port.applyParams(params);
    port.startOrStop();
    QVERIFY(port.link().isConnected());
    ::close(master);
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 10000);
    QVERIFY2(messages.last().first().toString().startsWith(QStringLiteral("Связь с портом ") + terminal + QStringLiteral(" потеряна (")),
             qPrintable(messages.last().first().toString()));
    QCOMPARE(lastState(states), qMakePair(false, terminal));
    port.close();
}

QTEST_MAIN(TestPortControl)
#include "tst_port_control.moc"
