#include "platform/taskbar_attention.h"

#include <QElapsedTimer>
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

    // Sampled about five times a tick (700 ms) for over four flashes (one each
    // 1400 ms). Each sample keeps when it was taken, so a slow machine that
    // samples less often still measures how long the state lasted.
    struct Sample
    {
        qint64 ms;
        bool asking;
    };
    QList<Sample> samples;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 6000) {
        // Two properties cannot be read at once: a sample read across a flash
        // (the state differs before and after the hints) says nothing of them.
        const auto demandsAttention = [&] {
            return desktop.property(window, QStringLiteral("_NET_WM_STATE"))
                .contains(QStringLiteral("_NET_WM_STATE_DEMANDS_ATTENTION"));
        };
        const qint64 at = clock.elapsed();
        const bool asking = demandsAttention();
        const QString hints = desktop.property(window, QStringLiteral("WM_HINTS"));
        if (demandsAttention() == asking)
            QCOMPARE(hints.contains(QStringLiteral("urgency hint bit is set")), asking);
        samples.append({at, asking});
        QTest::qWait(140);
    }
    // How long each run of "on" lasted, from its first sample to the first
    // "off" after it; a run already on when sampling began is left out.
    QList<qint64> onRuns;
    QStringList seen;
    bool partial = !samples.isEmpty() && samples.constFirst().asking;
    qint64 runStart = -1;
    for (const Sample &sample : std::as_const(samples)) {
        seen << QStringLiteral("%1:%2").arg(sample.ms).arg(sample.asking ? "on" : "off");
        if (sample.asking) {
            if (runStart < 0)
                runStart = sample.ms;
        } else if (runStart >= 0) {
            if (!partial)
                onRuns << sample.ms - runStart;
            partial = false;
            runStart = -1;
        } else {
            partial = false;
        }
    }
    const QByteArray trace = seen.join(QLatin1Char(' ')).toLatin1();
    QVERIFY2(onRuns.size() >= 1, trace.constData()); // on, then off by the next flash
    for (qint64 length : std::as_const(onRuns))
        QVERIFY2(length >= 500, trace.constData()); // it lasts from one flash to the next, not a moment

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
