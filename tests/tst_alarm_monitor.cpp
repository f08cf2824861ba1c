/*
 * Tests AlarmMonitor without widgets: which frames latch the T1, T2 and humidity flags, what each
 * blink tick asks the panels to do, when sound is due and what the watchdog reports. Temperature
 * limits are tenths of a degree and humidity whole numbers, and a set flag stays until reset. tick
 * runs on a const monitor and reads the panel phases passed in, so runTick writes each SetPanel
 * change back into those phases and the next tick alternates from them. A monitor constructed with
 * false is the tall edition, where no data never sounds.
 */
#include "core/alarm_monitor.h"

#include <QtTest>

// The alarm rules: latching, the blink tick, the sound tick and the watchdog.
class TestAlarmMonitor : public QObject
{
    Q_OBJECT
private slots:
    void limitCheck_data();
    void limitCheck();
    void flagsLatchWhateverTheEnables();
    void tickSequences_data();
    void tickSequences();
    void enableSwitchedOnLater();
    void resetReturnsPanelAtNextTick();
    void soundDue_data();
    void soundDue();
    void watchdog_data();
    void watchdog();
    void resets();
};

namespace {

// Order is T1 upper, T1 lower, T2 upper, T2 lower, humidity upper, humidity lower: 39,0 and 35,0
// degrees, humidity 90 and 30.
constexpr AlarmLimits Limits{390, 350, 390, 350, 90, 30};

// The switch covers every Watched value; the final return only serves a value outside them.
QString shortName(Watched w)
{
    switch (w) {
    case Watched::T1: return QStringLiteral("T1");
    case Watched::T2: return QStringLiteral("T2");
    case Watched::Humidity: return QStringLiteral("HM");
    }
    return {};
}

// Runs one tick on phases and applies its panel changes. The trace reads, in
// order: "B:<quantity>" a balloon, "F" a flash, "1R"/"1N" Panel1 set red/normal.
QString runTick(const AlarmMonitor &monitor, PanelPhases &phases, QString *lastBalloonTitle = nullptr)
{
    QStringList trace;
    for (const AlarmTickAction &a : monitor.tick(phases)) {
        switch (a.kind) {
        case AlarmTickAction::Kind::Balloon: {
            Watched w = Watched::T1;
            // The quantity is found by matching the balloon title against AlarmBalloonTitle of
            // each; a title that matches none is traced as T1.
            for (Watched q : {Watched::T1, Watched::T2, Watched::Humidity}) {
                if (a.balloon.title == AlarmBalloonTitle(q))
                    w = q;
            }
            trace << QStringLiteral("B:") + shortName(w);
            // Other text or a duration other than 10 seconds adds bad balloon to the trace, so the
            // comparison fails.
            if (a.balloon.text != QStringLiteral("За пределами допустимых значений!") || a.balloon.seconds != 10)
                trace << QStringLiteral("bad balloon");
            if (lastBalloonTitle)
                *lastBalloonTitle = a.balloon.title;
            break;
        }
        case AlarmTickAction::Kind::Flash:
            trace << QStringLiteral("F");
            break;
        case AlarmTickAction::Kind::SetPanel:
            // Written back so the next tick sees the new phase; the trace numbers panels as the
            // enum value plus 1.
            phases[static_cast<int>(a.panel)] = a.phase;
            trace << QString::number(static_cast<int>(a.panel) + 1) + (a.phase == PanelPhase::Red ? "R" : "N");
            break;
        }
    }
    return trace.join(QLatin1Char(' '));
}

// One frame sets each requested flag: 400 is above the 390 upper limits and 370 inside, humidity
// 95 above 90 and 50 inside. Enables not given are a default AlarmEnables.
AlarmMonitor withFlags(bool t1, bool t2, bool hm, AlarmEnables enables = {})
{
    AlarmMonitor m;
    m.setLimits(Limits);
    m.setEnables(enables);
    m.CheckAlarmLimits(t1 ? 400 : 370, t2 ? 400 : 370, hm ? 95 : 50);
    return m;
}

} // namespace

void TestAlarmMonitor::limitCheck_data()
{
    QTest::addColumn<int>("t1");
    QTest::addColumn<int>("t2");
    QTest::addColumn<int>("hm");
    QTest::addColumn<bool>("alarmT1");
    QTest::addColumn<bool>("alarmT2");
    QTest::addColumn<bool>("alarmHM");
    // 389 and 351 lie inside the limits; a value equal to either limit already raises the alarm,
    // as 390 and 350 show.
    QTest::newRow("all inside") << 389 << 351 << 50 << false << false << false;
    QTest::newRow("T1 equal to upper") << 390 << 370 << 50 << true << false << false;
    QTest::newRow("T1 equal to lower") << 350 << 370 << 50 << true << false << false;
    QTest::newRow("T2 equal to upper") << 370 << 390 << 50 << false << true << false;
    QTest::newRow("T2 equal to lower") << 370 << 350 << 50 << false << true << false;
    QTest::newRow("HM equal to upper") << 370 << 370 << 90 << false << false << true;
    QTest::newRow("HM equal to lower") << 370 << 370 << 30 << false << false << true;
    QTest::newRow("HM just inside") << 370 << 370 << 89 << false << false << false;
    QTest::newRow("HM outside the table") << 370 << 370 << -1 << false << false << true;
    QTest::newRow("HM at the table top") << 370 << 370 << 100 << false << false << true;
}

void TestAlarmMonitor::limitCheck()
{
    QFETCH(int, t1);
    QFETCH(int, t2);
    QFETCH(int, hm);
    QFETCH(bool, alarmT1);
    QFETCH(bool, alarmT2);
    QFETCH(bool, alarmHM);
    AlarmMonitor m;
    m.setLimits(Limits);
    m.CheckAlarmLimits(t1, t2, hm);
    QCOMPARE(m.AlarmT1(), alarmT1);
    QCOMPARE(m.AlarmT2(), alarmT2);
    QCOMPARE(m.AlarmHM(), alarmHM);
    // A frame never sets the no-data alarm.
    QVERIFY(!m.NoDataAlarm());

    // Any humidity limits the edits accept (0..99) latch on -1 and on 100.
    for (int low = 0; low <= 99; low += 33) {
        AlarmMonitor edge;
        edge.setLimits({390, 350, 390, 350, 99, low});
        edge.CheckAlarmLimits(370, 370, -1);
        QVERIFY(edge.AlarmHM());
    }
}

void TestAlarmMonitor::flagsLatchWhateverTheEnables()
{
    AlarmMonitor m;
    m.setLimits(Limits);
    // All five enables off, yet the out-of-range T1 still latches.
    m.setEnables({false, false, false, false, false});
    m.CheckAlarmLimits(400, 370, 50);
    QVERIFY(m.AlarmT1());
    m.CheckAlarmLimits(370, 370, 50);   // back in range: still latched
    QVERIFY(m.AlarmT1());
    QVERIFY(!m.AlarmT2());

    // Upper limit at or below lower + 1: every value is out of range.
    AlarmMonitor narrow;
    narrow.setLimits({370, 369, 390, 350, 90, 30});
    // With upper 370 and lower 369, 369 equals the lower limit and 370 the upper, so both latch.
    narrow.CheckAlarmLimits(369, 370, 50);
    QVERIFY(narrow.AlarmT1());
    AlarmMonitor narrow2;
    narrow2.setLimits({370, 369, 390, 350, 90, 30});
    narrow2.CheckAlarmLimits(370, 370, 50);
    QVERIFY(narrow2.AlarmT1());
}

void TestAlarmMonitor::tickSequences_data()
{
    QTest::addColumn<bool>("t1");
    QTest::addColumn<bool>("t2");
    QTest::addColumn<bool>("hm");
    QTest::addColumn<bool>("enabledHM");
    QTest::addColumn<QStringList>("ticks");
    // Each string is one tick's trace, panels listed 3, 2, 1; a latched enabled alarm gets a
    // balloon before its step and swaps the phase its panel had, while other panels are set
    // normal.
    QTest::newRow("quiet") << false << false << false << true
                           << QStringList{"3N 2N 1N", "3N 2N 1N"};
    QTest::newRow("T1 alone flashes as it turns red")
        << true << false << false << true
        << QStringList{"3N 2N B:T1 F 1R", "3N 2N B:T1 1N", "3N 2N B:T1 F 1R"};
    // At most one flash per tick: Panel3 takes it when humidity turns red, otherwise Panel2 if T2
    // does, otherwise Panel1.
    QTest::newRow("humidity and T1: flash only with Panel3")
        << true << false << true << true
        << QStringList{"B:HM F 3R 2N B:T1 1R", "B:HM 3N 2N B:T1 1N", "B:HM F 3R 2N B:T1 1R"};
    QTest::newRow("T2 and T1: flash only with Panel2")
        << true << true << false << true
        << QStringList{"3N B:T2 F 2R B:T1 1R", "3N B:T2 2N B:T1 1N"};
    QTest::newRow("all three")
        << true << true << true << true
        << QStringList{"B:HM F 3R B:T2 2R B:T1 1R", "B:HM 3N B:T2 2N B:T1 1N"};
    // Panel3 stays normal and no humidity balloon appears.
    QTest::newRow("humidity latched but disabled suppresses T1's flash")
        << true << false << true << false
        << QStringList{"3N 2N B:T1 1R", "3N 2N B:T1 1N", "3N 2N B:T1 1R"};
}

void TestAlarmMonitor::tickSequences()
{
    QFETCH(bool, t1);
    QFETCH(bool, t2);
    QFETCH(bool, hm);
    QFETCH(bool, enabledHM);
    QFETCH(QStringList, ticks);
    AlarmEnables enables;
    enables.AlarmEnabledHM = enabledHM;
    // Called through a const monitor; the blink state lives only in phases.
    const AlarmMonitor m = withFlags(t1, t2, hm, enables);
    PanelPhases phases{PanelPhase::Normal, PanelPhase::Normal, PanelPhase::Normal};
    QString lastTitle;
    for (const QString &expected : ticks)
        QCOMPARE(runTick(m, phases, &lastTitle), expected);
    // Each balloon replaces the one before: T1's stays on screen.
    if (t1)
        QCOMPARE(lastTitle, QStringLiteral("Температура T1"));
}

void TestAlarmMonitor::enableSwitchedOnLater()
{
    AlarmEnables off;
    off.AlarmEnabledT2 = false;
    // T2 latched while disabled: its panel stays normal and no sound is due.
    AlarmMonitor m = withFlags(false, true, false, off);
    PanelPhases phases{PanelPhase::Normal, PanelPhase::Normal, PanelPhase::Normal};
    QCOMPARE(runTick(m, phases), QStringLiteral("3N 2N 1N"));
    QVERIFY(!m.soundDue());
    // Default enables switch T2 on, and the very next tick shows the latched flag with balloon,
    // flash and red panel, and sound becomes due.
    m.setEnables({});
    QCOMPARE(runTick(m, phases), QStringLiteral("3N B:T2 F 2R 1N"));
    QVERIFY(m.soundDue());
}

void TestAlarmMonitor::resetReturnsPanelAtNextTick()
{
    AlarmMonitor m = withFlags(true, true, false);
    PanelPhases phases{PanelPhase::Normal, PanelPhase::Normal, PanelPhase::Normal};
    QCOMPARE(runTick(m, phases), QStringLiteral("3N B:T2 F 2R B:T1 1R"));
    // Clears T2 alone.
    m.resetAlarm(Watched::T2);
    QVERIFY(m.AlarmT1());
    QVERIFY(!m.AlarmT2());
    // T2 gone: Panel2 back to normal; T1 continues its blink without a new flash.
    QCOMPARE(runTick(m, phases), QStringLiteral("3N 2N B:T1 1N"));
    QCOMPARE(runTick(m, phases), QStringLiteral("3N 2N B:T1 F 1R"));
}

void TestAlarmMonitor::soundDue_data()
{
    QTest::addColumn<bool>("tallEdition");
    QTest::addColumn<bool>("t1");
    QTest::addColumn<bool>("enabledT1");
    QTest::addColumn<bool>("hm");
    QTest::addColumn<bool>("enabledHM");
    QTest::addColumn<bool>("noDataSignal");
    QTest::addColumn<bool>("noDataSound");
    QTest::addColumn<bool>("due");
    // tallEdition builds the monitor with false. Sound is due for a latched enabled alarm, or,
    // outside the tall edition, for no data when NoDataSignal and NoDataSound are both on.
    QTest::newRow("quiet") << false << false << true << false << true << false << false << false;
    QTest::newRow("T1 enabled") << false << true << true << false << true << false << false << true;
    QTest::newRow("T1 disabled") << false << true << false << false << true << false << false << false;
    QTest::newRow("HM enabled") << false << false << true << true << true << false << false << true;
    QTest::newRow("HM disabled") << false << false << true << true << false << false << false << false;
    QTest::newRow("no data with sound") << false << false << true << false << true << true << true << true;
    QTest::newRow("no data without sound") << false << false << true << false << true << true << false << false;
    // The tall edition gives no sound for no data, but a latched enabled T1 still sounds.
    QTest::newRow("tall ignores no data") << true << false << true << false << true << true << true << false;
    QTest::newRow("tall T1") << true << true << true << false << true << true << true << true;
}

void TestAlarmMonitor::soundDue()
{
    QFETCH(bool, tallEdition);
    QFETCH(bool, t1);
    QFETCH(bool, enabledT1);
    QFETCH(bool, hm);
    QFETCH(bool, enabledHM);
    QFETCH(bool, noDataSignal);
    QFETCH(bool, noDataSound);
    QFETCH(bool, due);
    AlarmMonitor m(!tallEdition);
    m.setLimits(Limits);
    // Enables in order T1, T2, humidity, NoDataSignal, NoDataSound.
    m.setEnables({enabledT1, true, enabledHM, noDataSignal, noDataSound});
    m.CheckAlarmLimits(t1 ? 400 : 370, 370, hm ? 95 : 50);
    // Even with the port open, this tick raises the no-data alarm when signal and sound are both
    // on.
    m.watchdogTick(true, QStringLiteral("COM1"));
    QCOMPARE(m.soundDue(), due);
    QCOMPARE(m.NoDataAlarm(), !tallEdition && noDataSignal && noDataSound);
    // The tall edition reports NoDataSound off even though it was set.
    if (tallEdition)
        QVERIFY(!m.enables().NoDataSound);
}

void TestAlarmMonitor::watchdog_data()
{
    QTest::addColumn<bool>("tallEdition");
    QTest::addColumn<bool>("noDataSignal");
    QTest::addColumn<bool>("noDataSound");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("text");   // empty: no balloon
    QTest::addColumn<bool>("noDataAlarm");
    // The closed-port text adds a carriage return and the quoted port name to the open-port text.
    const QString silent = QStringLiteral("Нет данных от инкубатора.");
    const QString closed = silent + QStringLiteral("\rНе открыт ком порт \"COM1\".");
    // A balloon needs NoDataSignal; the no-data alarm needs NoDataSignal and NoDataSound both and
    // never comes in the tall edition.
    QTest::newRow("open, signal") << false << true << false << true << silent << false;
    QTest::newRow("closed, signal") << false << true << false << false << closed << false;
    QTest::newRow("closed, signal and sound") << false << true << true << false << closed << true;
    QTest::newRow("no signal, sound on") << false << false << true << false << QString() << false;
    QTest::newRow("no signal") << false << false << false << true << QString() << false;
    QTest::newRow("tall, open") << true << true << true << true << silent << false;
    QTest::newRow("tall, closed") << true << true << true << false << closed << false;
}

void TestAlarmMonitor::watchdog()
{
    QFETCH(bool, tallEdition);
    QFETCH(bool, noDataSignal);
    QFETCH(bool, noDataSound);
    QFETCH(bool, portOpen);
    QFETCH(QString, text);
    QFETCH(bool, noDataAlarm);
    AlarmMonitor m(!tallEdition);
    AlarmEnables enables;
    enables.NoDataSignal = noDataSignal;
    enables.NoDataSound = noDataSound;
    m.setEnables(enables);
    const std::optional<AlarmBalloon> balloon = m.watchdogTick(portOpen, QStringLiteral("COM1"));
    // An empty expected text means no balloon.
    QCOMPARE(balloon.has_value(), !text.isEmpty());
    if (balloon) {
        QCOMPARE(balloon->title, QStringLiteral("Внимание!"));
        QCOMPARE(balloon->text, text);
        QCOMPARE(balloon->seconds, 10);
        QVERIFY(!balloon->text.contains(QLatin1Char('\n')));   // a lone carriage return
    }
    QCOMPARE(m.NoDataAlarm(), noDataAlarm);
}

void TestAlarmMonitor::resets()
{
    AlarmMonitor m;
    m.setLimits(Limits);
    m.setEnables({true, true, true, true, true});
    m.CheckAlarmLimits(400, 400, 95);
    // A tick with the port closed raises the no-data alarm, all enables being on.
    m.watchdogTick(false, QStringLiteral("COM3"));
    QVERIFY(m.NoDataAlarm());

    m.resetAlarm(Watched::T2);
    QVERIFY(m.AlarmT1() && !m.AlarmT2() && m.AlarmHM());
    // Clears all three limit flags in one call.
    m.resetAllAlarms();
    QVERIFY(!m.AlarmT1() && !m.AlarmT2() && !m.AlarmHM());
    QVERIFY(m.NoDataAlarm());   // only arriving bytes clear it
    QVERIFY(m.soundDue());
    // Arriving bytes clear no-data, and with no flag left sound is no longer due.
    m.bytesDelivered();
    QVERIFY(!m.NoDataAlarm());
    QVERIFY(!m.soundDue());

    // A reset while the value is still out of range lasts until the next frame.
    m.CheckAlarmLimits(400, 370, 50);
    QVERIFY(m.AlarmT1());
}

// Only core types are used, so no widget application is built.
QTEST_GUILESS_MAIN(TestAlarmMonitor)
#include "tst_alarm_monitor.moc"
