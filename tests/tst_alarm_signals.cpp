/*
 * Exercises AlarmSignals, which turns AlarmMonitor state into panel colours, notice balloons,
 * flash requests and sound plays, with a counting player in place of audio. The fixture gives it
 * three sunken labels as Panel1 to Panel3, records the noticeRequested and flashRequested signals,
 * and reads each panel's Window colour back as R, N or ?. The blink and sound timers already run
 * once the fixture is built, so most tests stop them and call blink or playSoundIfDue by hand, one
 * tick per call; others watch the timers start and stop as monitor state changes.
 */
#include "core/alarm_monitor.h"
#include "platform/alarm_sound.h"
#include "ui/alarm_signals.h"

#include <QLabel>
#include <QtTest>

// The alarm signalling over three panels, offscreen.
class TestAlarmSignals : public QObject
{
    Q_OBJECT
private slots:
    void timersRunFromStart();
    void blinkTimerRestsWhileNothingToShow();
    void blinkBalloonsAndFlash();
    void doubleClickResetsOnePanel();
    void menuResetKeepsNoDataAlarm();
    void soundTicks();
    void timeSoundZeroNeverFires();
};

namespace {

// Records each path it is asked to play, so tests count sound starts without producing sound.
class CountingPlayer : public AlarmSoundPlayer
{
public:
    void play(const QString &path) override { plays << path; }
    QStringList plays;
};

struct SignalsFixture
{
    AlarmMonitor monitor;
    CountingPlayer player;
    QWidget window;
    QLabel *panels[3] = {};
    AlarmSignals *alarms = nullptr;
    QStringList balloons;   // "title|text|seconds"
    int flashes = 0;

    // hasNoDataSound goes straight to the monitor; false is the edition where no data never
    // sounds.
    explicit SignalsFixture(bool hasNoDataSound = true)
        : monitor(hasNoDataSound)
    {
        for (int k = 0; k < 3; ++k) {
            panels[k] = new QLabel(&window);
            panels[k]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // Panels 70 pixels apart, each 65 by 68, inside a 230 by 90 window.
            panels[k]->setGeometry(10 + 70 * k, 10, 65, 68);
        }
        monitor.setLimits({390, 350, 390, 350, 90, 30});
        // Panels are handed over as Panel1, Panel2, Panel3, the same order phases() reads them.
        alarms = new AlarmSignals(monitor, player, &window);
        alarms->setPanels(panels[0], panels[1], panels[2]);
        QObject::connect(alarms, &AlarmSignals::noticeRequested, [this](const QString &title, const QString &text, int seconds) {
            balloons << title + QLatin1Char('|') + text + QLatin1Char('|') + QString::number(seconds);
        });
        QObject::connect(alarms, &AlarmSignals::flashRequested, [this] { ++flashes; });
        window.resize(230, 90);
    }

    // Afterwards only explicit calls advance blink and sound.
    void stopTimers() { alarms->stop(); }

    QString phases() const
    {
        QString s;
        for (QLabel *panel : panels) {
            const QColor c = panel->palette().color(QPalette::Window);
            // Pure red reads R, AlarmSignals::normalColour reads N and any other colour ?, so an
            // unexpected colour shows in the failed comparison.
            s += c == QColor(255, 0, 0) ? QLatin1Char('R') : c == AlarmSignals::normalColour() ? QLatin1Char('N') : QLatin1Char('?');
        }
        return s;
    }
};

const QString OutOfRange = QStringLiteral("За пределами допустимых значений!");

} // namespace

void TestAlarmSignals::timersRunFromStart()
{
    SignalsFixture f;
    // Blink every 700 ms and sound every 3000 ms from the start, with all panels normal.
    QVERIFY(f.alarms->blinkTimer().isActive());
    QCOMPARE(f.alarms->blinkTimer().interval(), 700);
    QVERIFY(f.alarms->soundTimer().isActive());
    QCOMPARE(f.alarms->soundTimer().interval(), 3000);
    QCOMPARE(f.phases(), QStringLiteral("NNN"));
}

// The blink timer runs while an enabled alarm stands or a panel is not in
// its normal colour, and starts again from whatever can change that.
void TestAlarmSignals::blinkTimerRestsWhileNothingToShow()
{
    SignalsFixture f;
    auto ticking = [&f] { return f.alarms->blinkTimer().isActive(); };
    // Nothing latched and every panel normal: one blink stops its own timer.
    f.alarms->blink();
    QVERIFY(!ticking());

    f.monitor.CheckAlarmLimits(370, 370, 60); // in range: nothing goes up
    QVERIFY(!ticking());
    // A flag going up in the monitor restarts the timer with no blink call.
    f.monitor.CheckAlarmLimits(400, 370, 60);
    QVERIFY(ticking());
    f.alarms->blink();
    QCOMPARE(f.phases(), QStringLiteral("RNN"));
    f.alarms->resetAllAlarms();
    f.alarms->blink(); // back to normal, which is still something shown this tick
    QCOMPARE(f.phases(), QStringLiteral("NNN"));
    // This blink finds nothing to show, so the timer stops.
    f.alarms->blink();
    QVERIFY(!ticking());

    // A flag that goes up while its alarm is disabled shows nothing until
    // the alarm is enabled again.
    AlarmEnables enables;
    enables.AlarmEnabledT2 = false;
    f.monitor.setEnables(enables);
    f.alarms->blink();
    // T2 latches while disabled; the blink after it leaves the timer stopped.
    f.monitor.CheckAlarmLimits(370, 400, 60);
    f.alarms->blink();
    QVERIFY(!ticking());
    QCOMPARE(f.phases(), QStringLiteral("NNN"));
    // Enabling restarts the timer at once.
    f.monitor.setEnables(AlarmEnables{});
    QVERIFY(ticking());
    f.alarms->blink();
    QCOMPARE(f.phases(), QStringLiteral("NRN"));

    // Stopped timers stay stopped whatever goes up.
    f.stopTimers();
    f.monitor.CheckAlarmLimits(400, 400, 95);
    QVERIFY(!ticking());
}

void TestAlarmSignals::blinkBalloonsAndFlash()
{
    SignalsFixture f;
    f.stopTimers();
    f.monitor.CheckAlarmLimits(400, 370, 95);   // T1 and humidity
    const QString t1 = QStringLiteral("Температура T1|") + OutOfRange + QStringLiteral("|10");
    const QString hm = QStringLiteral("Влажность|") + OutOfRange + QStringLiteral("|10");

    // First tick: both latched panels red, one flash, and balloons for humidity first, then T1.
    f.alarms->blink();
    QCOMPARE(f.phases(), QStringLiteral("RNR"));
    QCOMPARE(f.flashes, 1);
    QCOMPARE(f.balloons, (QStringList{hm, t1}));
    // Second tick turns them normal with no flash.
    f.alarms->blink();
    QCOMPARE(f.phases(), QStringLiteral("NNN"));
    QCOMPARE(f.flashes, 1);
    f.alarms->blink();
    QCOMPARE(f.phases(), QStringLiteral("RNR"));
    QCOMPARE(f.flashes, 2);
    // Two balloons per tick, one per latched alarm whether red or normal: six after three ticks,
    // T1's last.
    QCOMPARE(f.balloons.size(), 6);
    QCOMPARE(f.balloons.last(), t1);

    // Humidity disabled but latched: T1 blinks without flashing.
    AlarmEnables enables;
    enables.AlarmEnabledHM = false;
    f.monitor.setEnables(enables);
    // Four ticks with humidity disabled add no flash.
    for (int k = 0; k < 4; ++k)
        f.alarms->blink();
    QCOMPARE(f.flashes, 2);
    QCOMPARE(f.balloons.last(), t1);

    // The real timer drives the same handler.
    f.alarms->start();
    const QString before = f.phases();
    // Waits up to 10 s for the 700 ms timer to change a colour.
    QTRY_VERIFY_WITH_TIMEOUT(f.phases() != before, 10000);
}

void TestAlarmSignals::doubleClickResetsOnePanel()
{
    SignalsFixture f;
    f.stopTimers();
    f.window.show();
    // Shown so the double click reaches the panel.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.monitor.CheckAlarmLimits(400, 400, 95);
    f.alarms->blink();
    QCOMPARE(f.phases(), QStringLiteral("RRR"));

    // A double click on Panel2 resets T2 alone.
    QTest::mouseDClick(f.panels[1], Qt::LeftButton);
    QVERIFY(f.monitor.AlarmT1());
    QVERIFY(!f.monitor.AlarmT2());
    QVERIFY(f.monitor.AlarmHM());
    QCOMPARE(f.phases(), QStringLiteral("RRR"));   // nothing changes before the next tick
    f.alarms->blink();
    // All three were red, so the next tick sets all normal; Panel2 then stays normal.
    QCOMPARE(f.phases(), QStringLiteral("NNN"));
    f.alarms->blink();
    QCOMPARE(f.phases(), QStringLiteral("RNR"));

    // resetAlarmOf resets by panel without any mouse event.
    f.alarms->resetAlarmOf(f.panels[0]);
    QVERIFY(!f.monitor.AlarmT1());
    QVERIFY(f.monitor.AlarmHM());
}

void TestAlarmSignals::menuResetKeepsNoDataAlarm()
{
    SignalsFixture f;
    f.stopTimers();
    AlarmEnables enables;
    enables.NoDataSignal = true;
    enables.NoDataSound = true;
    f.monitor.setEnables(enables);
    f.monitor.CheckAlarmLimits(400, 400, 95);
    f.monitor.watchdogTick(false, QStringLiteral("COM1")); // the line went silent
    QVERIFY(f.monitor.NoDataAlarm());

    // Clears the three limit flags but leaves the no-data alarm.
    f.alarms->resetAllAlarms();
    QVERIFY(!f.monitor.AlarmT1() && !f.monitor.AlarmT2() && !f.monitor.AlarmHM());
    QVERIFY(f.monitor.NoDataAlarm());
    f.alarms->playSoundIfDue();
    QCOMPARE(f.player.plays.size(), 1);   // the watchdog's sound goes on
    f.monitor.bytesDelivered();
    QVERIFY(!f.monitor.NoDataAlarm());
    f.alarms->playSoundIfDue();
    QCOMPARE(f.player.plays.size(), 1);
}

void TestAlarmSignals::soundTicks()
{
    // Each edition runs the same steps; only the no-data step differs.
    for (const bool tall : {false, true}) {
        SignalsFixture f(!tall);
        f.stopTimers();
        f.alarms->setAlarmSound(QStringLiteral("beep.wav"));

        // Nothing due: no play.
        f.alarms->playSoundIfDue();
        QCOMPARE(f.player.plays.size(), 0);

        // Two alarms standing still give one start per tick.
        f.monitor.CheckAlarmLimits(400, 400, 50);
        f.alarms->playSoundIfDue();
        QCOMPARE(f.player.plays, QStringList{QStringLiteral("beep.wav")});

        // Only humidity enabled, and humidity is in range: not due.
        f.monitor.setEnables({false, false, true, false, false});
        f.alarms->playSoundIfDue();
        QCOMPARE(f.player.plays.size(), 1);

        f.monitor.setEnables({false, false, true, true, true});
        // Port closed with no-data signal and sound on: one more play in the edition with no-data
        // sound, none in the other.
        f.monitor.watchdogTick(false, QStringLiteral("COM1"));
        f.alarms->playSoundIfDue();
        QCOMPARE(f.player.plays.size(), tall ? 1 : 2);

        // The new path is used from the next play; default enables make the latched T1 and T2 due
        // again.
        f.alarms->setAlarmSound(QStringLiteral("other.wav"));
        f.monitor.setEnables({});
        f.alarms->playSoundIfDue();
        QCOMPARE(f.player.plays.last(), QStringLiteral("other.wav"));
    }
}

void TestAlarmSignals::timeSoundZeroNeverFires()
{
    SignalsFixture f;
    f.alarms->stop();
    f.monitor.CheckAlarmLimits(400, 370, 50);

    // Interval 0 stops the sound timer and reads back as 0; nothing plays in 1.5 s although T1 is
    // latched.
    f.alarms->setSoundInterval(0);
    QVERIFY(!f.alarms->soundTimer().isActive());
    QCOMPARE(f.alarms->soundInterval(), 0);
    QTest::qWait(1500);
    QCOMPARE(f.player.plays.size(), 0);

    // Intervals are in seconds: 1 gives a 1000 ms timer, which runs even after stop().
    f.alarms->setSoundInterval(1);
    QVERIFY(f.alarms->soundTimer().isActive());
    QCOMPARE(f.alarms->soundTimer().interval(), 1000);
    // Allows up to 20 s for two plays.
    QTRY_VERIFY_WITH_TIMEOUT(f.player.plays.size() >= 2, 20000);
}

// QLabel panels need a full QApplication.
QTEST_MAIN(TestAlarmSignals)
#include "tst_alarm_signals.moc"
