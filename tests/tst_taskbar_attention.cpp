#include "platform/taskbar_attention.h"

#include <QWidget>
#include <QtTest>

#include "desktop_session.h"

using testsupport::DesktopSession;
using testsupport::ProgramOnDesktop;

class TestTaskbarAttention : public QObject
{
    Q_OBJECT
private slots:
    void eachFlashInverts();
    void lookedAtOrHiddenNeverAsks();
    void lastsBetweenTicksOnTheDesktop();
};

// Each flash inverts the state; activating the window ends it.
void TestTaskbarAttention::eachFlashInverts()
{
    QWidget window;
    window.showMinimized();
    QVERIFY(QTest::qWaitForWindowExposed(&window) || window.isMinimized());
    TaskbarAttention attention(window);
    QVERIFY(!attention.isOn());
    attention.invert();
    QVERIFY(attention.isOn());
    attention.invert();
    QVERIFY(!attention.isOn());
    attention.invert();
    QVERIFY(attention.isOn());

    QEvent activated(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activated);
    QVERIFY(!attention.isOn());
}

// A window the user is looking at, or a hidden one, has nothing to flash.
void TestTaskbarAttention::lookedAtOrHiddenNeverAsks()
{
    QWidget window;
    TaskbarAttention attention(window);
    attention.invert(); // hidden
    QVERIFY(!attention.isOn());

    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    attention.invert();
    QVERIFY(!attention.isOn());
}

// The real program with a standing humidity alarm, minimised: the window
// manager's attention state (and the urgency hint) stands between the alarm
// ticks until the next flash turns it off, and stays off while the user has
// the window active.
void TestTaskbarAttention::lastsBetweenTicksOnTheDesktop()
{
    DesktopSession desktop(DesktopSession::WindowManager);
    START_DESKTOP(desktop);
    ProgramOnDesktop program(desktop, QStringLiteral(INCUMON_BIN));
    QVERIFY(program.connectController());
    program.ini().writeInteger(QStringLiteral("Alarm"), QStringLiteral("T3_HI"), 20);
    program.ini().writeInteger(QStringLiteral("Alarm"), QStringLiteral("T3_LOW"), 10);
    QVERIFY(program.start());
    QVERIFY(DesktopSession::waitFor([&] { return !program.mainWindow(true).isEmpty(); }));
    const QString window = program.mainWindow(true);
    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window});

    // Sampled five times a tick (700 ms) for over four flashes (one each 1400 ms).
    QStringList samples;
    for (int i = 0; i < 40; ++i) {
        const QString state = desktop.property(window, QStringLiteral("_NET_WM_STATE"));
        const QString hints = desktop.property(window, QStringLiteral("WM_HINTS"));
        const bool asking = state.contains(QStringLiteral("_NET_WM_STATE_DEMANDS_ATTENTION"));
        QCOMPARE(hints.contains(QStringLiteral("urgency hint bit is set")), asking);
        samples << (asking ? QStringLiteral("on") : QStringLiteral("off"));
        QTest::qWait(140);
    }
    // Runs of one state, e.g. "off off on on on on on off ...".
    QList<int> onRuns;
    int run = 0;
    for (const QString &sample : std::as_const(samples)) {
        if (sample == QLatin1String("on")) {
            ++run;
        } else if (run > 0) {
            onRuns << run;
            run = 0;
        }
    }
    if (samples.constFirst() == QLatin1String("on") && !onRuns.isEmpty())
        onRuns.removeFirst(); // begun before the sampling
    const QString seen = samples.join(QLatin1Char(' '));
    QVERIFY2(onRuns.size() >= 1 && samples.count(QStringLiteral("on")) > onRuns.constFirst(), qPrintable(seen)); // on, off by the next flash, on again
    for (int length : std::as_const(onRuns))
        QVERIFY2(length >= 4, qPrintable(seen)); // it lasts from one flash to the next, not a moment

    desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QVERIFY(DesktopSession::waitFor([&] {
        return desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed() == window.toLatin1();
    }));
    QTest::qWait(300);
    for (int i = 0; i < 15; ++i) {
        QVERIFY2(!desktop.property(window, QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("DEMANDS_ATTENTION")),
                 "the user has the window; nothing to ask for");
        QTest::qWait(200);
    }
    QVERIFY(program.stop());
}

QTEST_MAIN(TestTaskbarAttention)
#include "tst_taskbar_attention.moc"
