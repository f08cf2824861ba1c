/*
 * Exercises the alarm-limit edit boxes and the alarm signalling as real widgets, with a real
 * AlarmMonitor behind them. LimitsFixture puts the three group boxes on a plain window, sends
 * message boxes and error reports into string lists, and seeds the limits from config values,
 * where temperatures are in tenths of a degree and humidity is whole numbers. SignalsFixture
 * builds three panels, a player that only records paths, and counters for balloons and flashes.
 * Most signalling tests stop both timers and call the tick handlers directly, so the effect of
 * each tick can be checked one step at a time. A few tests run the real timers to show that they
 * drive the same handlers.
 */
#include "core/alarm_monitor.h"
#include "core/app_error.h"
#include "platform/alarm_sound.h"
#include "ui/alarm_limits.h"
#include "ui/alarm_signals.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>

#include <memory>

// The limit edits and the alarm signalling as widgets, offscreen.
class TestAlarmUi : public QObject
{
    Q_OBJECT
private slots:
    // The display name is set once here so that defaultMessageBoxDoesNotBlockTests can compare the
    // real message box's title with it.
    void initTestCase();

    // AlarmLimitEdits
    void layoutAndNames();
    void typingFilters();
    void typingOverSelectionUpdatesLimitEachKey();
    void startUpTexts();
    void partialUpdate();
    void exitByFocus();
    void exitFailureGoesToErrorReport();
    void humidityExit();
    void defaultMessageBoxDoesNotBlockTests();
    void enterCyclesFocus();

    // AlarmSignals
    void timersRunFromStart();
    void blinkBalloonsAndFlash();
    void doubleClickResetsOnePanel();
    void menuResetKeepsNoDataAlarm();
    void soundTicks();
    void timeSoundZeroNeverFires();
};

namespace {

// The monitor is declared before the window, so the language destroys it after the window and the
// widgets the window owns.
struct LimitsFixture
{
    AlarmMonitor monitor;
    QWidget window;
    AlarmLimitEdits *edits = nullptr;
    // These collect what would otherwise be modal dialogs, so a test can check the exact text and
    // never waits for a click.
    QStringList messages;
    QStringList errors;

    LimitsFixture()
    {
        edits = new AlarmLimitEdits(&window, monitor);
        // Replacing both hooks before any limit is set means that no exit handler run by these
        // tests can open a real dialog.
        edits->setMessageBox([this](const QString &text) { messages << text; });
        edits->setErrorReporter([this](const QString &text) { errors << text; });
        // The groups sit side by side, each 97 wide as layoutAndNames checks, inside the 300 by 80
        // window.
        edits->GroupBox1->move(0, 0);
        edits->GroupBox2->move(100, 0);
        edits->GroupBox3->move(200, 0);
        window.resize(300, 80);
        // Sets T1 and T2 to 39.0 high and 35.0 low, and humidity to 90 high and 30 low. The tests
        // rely on EditT1H starting as "39,0" and on the limits starting as {390, 350, 390, 350,
        // 90, 30}.
        edits->setLimitsFromConfig(390, 350, 390, 350, 90, 30);
    }

    // Key clicks and focus moves only arrive in an active window. A false result means activation
    // did not come before qWaitForWindowActive timed out, and every caller wraps this in QVERIFY.
    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

// Records each path it is asked to play, so plays.size() counts sound starts and plays.last()
// shows which file was used.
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

    // soundTicks builds this fixture with false to show that a no-data alarm then starts no sound.
    explicit SignalsFixture(bool hasNoDataSound = true)
        : monitor(hasNoDataSound)
    {
        for (int k = 0; k < 3; ++k) {
            panels[k] = new QLabel(&window);
            panels[k]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // Three 65 by 68 sunken panels at x 10, 80 and 150, in the order T1, T2, humidity,
            // which is the order phases() reports them in.
            panels[k]->setGeometry(10 + 70 * k, 10, 65, 68);
        }
        // These are the same limits LimitsFixture seeds, so a value of 400 is above the T1 and T2
        // high limits and 95 is above the humidity high limit.
        monitor.setLimits({390, 350, 390, 350, 90, 30});
        // The limits are set before AlarmSignals is built, because its constructor already starts
        // both timers (see timersRunFromStart).
        alarms = new AlarmSignals(monitor, player, &window);
        alarms->setPanels(panels[0], panels[1], panels[2]);
        alarms->setBalloonHandler([this](const QString &title, const QString &text, int seconds) {
            balloons << title + QLatin1Char('|') + text + QLatin1Char('|') + QString::number(seconds);
        });
        alarms->setFlashHandler([this] { ++flashes; });
        window.resize(230, 90);
    }

    // With both timers stopped, only direct calls to the tick handlers change the panels or play
    // sounds, so counts of flashes and plays are exact.
    void stopTimers()
    {
        alarms->TimerAlarm.stop();
        alarms->TimerAlarmSound.stop();
    }

    // Gives one letter per panel: R for pure red, N for the normal colour, and ? for anything
    // else. For example, a T1 alarm plus a humidity alarm in the red phase gives "RNR".
    QString phases() const
    {
        QString s;
        for (QLabel *panel : panels) {
            const QColor c = panel->palette().color(QPalette::Window);
            s += c == QColor(255, 0, 0) ? QLatin1Char('R') : c == AlarmSignals::normalColour() ? QLatin1Char('N') : QLatin1Char('?');
        }
        return s;
    }
};

// The balloon text used for any value outside its limits. Expected balloon strings are built from
// it.
const QString OutOfRange = QStringLiteral("За пределами допустимых значений!");

} // namespace

void TestAlarmUi::initTestCase()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Монитор инкубатора"));
}

void TestAlarmUi::layoutAndNames()
{
    LimitsFixture f;
    // Expected object name and title for each group box, in the same order as the three pairs
    // returned by edits().
    const struct { QGroupBox *group; const char *name; QString title; } groups[] = {
        {f.edits->GroupBox1, "GroupBox1", QStringLiteral("\u04221 \u0422ревога")},
        {f.edits->GroupBox2, "GroupBox2", QStringLiteral("\u04222 \u0422ревога")},
        {f.edits->GroupBox3, "GroupBox3", QStringLiteral("Влажность")},
    };
    for (const auto &g : groups) {
        QCOMPARE(g.group->objectName(), QLatin1String(g.name));
        QCOMPARE(g.group->title(), g.title);   // Cyrillic Т
        QCOMPARE(g.group->size(), QSize(97, 73));
        QCOMPARE(g.group->parentWidget(), &f.window);
    }
    const QStringList names{"EditT1H", "EditT1L", "EditT2H", "EditT2L", "EditT3H", "EditT3L"};
    const auto edits = f.edits->edits();
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(edits[k]->objectName(), names[k]);
        // Even indices are the high-limit edits, on the upper row at y 16, and odd indices are the
        // low-limit edits at y 44. Each pair k/2 shares one group box.
        QCOMPARE(edits[k]->geometry(), k % 2 == 0 ? QRect(48, 16, 37, 21) : QRect(48, 44, 37, 21));
        QCOMPARE(edits[k]->parentWidget(), groups[k / 2].group);
    }
    QCOMPARE(f.edits->Label2->text(), QStringLiteral("Выше"));
    QCOMPARE(f.edits->Label7->text(), QStringLiteral("Ниже"));
    QCOMPARE(f.edits->Label6->pos(), QPoint(12, 20));
    QCOMPARE(f.edits->Label7->pos(), QPoint(12, 48));
}

void TestAlarmUi::typingFilters()
{
    LimitsFixture f;
    QVERIFY(f.showActive());
    QLineEdit *t = f.edits->EditT1H;
    QLineEdit *h = f.edits->EditT3H;

    t->clear();
    // Starting from empty, the letter and the minus after the first digit are dropped and the dot
    // is turned into a comma, which leaves "37,5".
    QTest::keyClicks(t, QStringLiteral("3a-7.5"));
    QCOMPARE(t->text(), QStringLiteral("37,5"));

    t->setText(QStringLiteral("39,0"));
    t->setCursorPosition(1);
    // With the cursor after the first character of "39,0", none of the three typed characters gets
    // into the text.
    QTest::keyClicks(t, QStringLiteral("5,."));
    QCOMPARE(t->text(), QStringLiteral("39,0"));
    QTest::keyClick(t, Qt::Key_Delete);   // types no character: not filtered
    QCOMPARE(t->text(), QStringLiteral("3,0"));
    t->setText(QStringLiteral("39,0"));
    QTest::keyClick(t, Qt::Key_Backspace);
    // After setText the cursor is at the end, so Backspace removes the last digit.
    QCOMPARE(t->text(), QStringLiteral("39,"));
    t->setText(QStringLiteral("39,0"));
    t->setSelection(1, 1);
    // A typed digit replaces a one-character selection, just as in a plain line edit.
    QTest::keyClick(t, Qt::Key_8);
    QCOMPARE(t->text(), QStringLiteral("38,0"));

    h->clear();
    // The humidity edit keeps digits only: the dot, letter, comma and minus all fail to get in.
    QTest::keyClicks(h, QStringLiteral("8.a,-5"));
    QCOMPARE(h->text(), QStringLiteral("85"));
    QTest::keyClick(h, Qt::Key_Backspace);
    QCOMPARE(h->text(), QStringLiteral("8"));
    // Each keystroke updates the limit at once, and humidity is stored as a whole number, so "8"
    // gives 8.
    QCOMPARE(f.monitor.limits().T3_HI, 8);

    // Pasted text is not filtered.
    t->selectAll();
    // insert() goes around the key filter, so the dot stays as typed.
    t->insert(QStringLiteral("1.5"));
    QCOMPARE(t->text(), QStringLiteral("1.5"));
}

void TestAlarmUi::typingOverSelectionUpdatesLimitEachKey()
{
    LimitsFixture f;
    QVERIFY(f.showActive());
    QCOMPARE(f.edits->EditT1H->text(), QStringLiteral("39,0"));
    f.edits->EditT1H->selectAll();
    QList<int> seen;
    // Typing over the selected "39,0" one key at a time gives "3", "38", "38," and "38,5". Each of
    // these is read at once as 30, 380, 380 and 385 tenths.
    for (QChar c : QStringLiteral("38,5")) {
        QTest::keyClick(f.edits->EditT1H, c.toLatin1());
        seen << f.monitor.limits().T1_HI;
        if (seen.size() == 1) {
            // A frame while the text is "3" compares with 3.0 degrees.
            f.monitor.CheckAlarmLimits(375, 370, 50);
            // 375 tenths is above the high limit of 30 taken from the partial text "3", so T1
            // alarms.
            QVERIFY(f.monitor.AlarmT1());
        }
    }
    QCOMPARE(seen, (QList<int>{30, 380, 380, 385}));
}

void TestAlarmUi::startUpTexts()
{
    LimitsFixture f;
    // Temperatures come out with at least two integer digits and one decimal after a comma: -50
    // gives "-05,0", 55 gives "05,5" and 0 gives "00,0". Humidity values are plain integers.
    f.edits->setLimitsFromConfig(395, -50, 55, 0, 85, 25);
    QCOMPARE(f.edits->EditT1H->text(), QStringLiteral("39,5"));
    QCOMPARE(f.edits->EditT1L->text(), QStringLiteral("-05,0"));
    QCOMPARE(f.edits->EditT2H->text(), QStringLiteral("05,5"));
    QCOMPARE(f.edits->EditT2L->text(), QStringLiteral("00,0"));
    QCOMPARE(f.edits->EditT3H->text(), QStringLiteral("85"));
    QCOMPARE(f.edits->EditT3L->text(), QStringLiteral("25"));
    QCOMPARE(f.edits->limits(), (AlarmLimits{395, -50, 55, 0, 85, 25}));

    // Texts equal to the design texts raise no change of their own; the
    // limits must still come out right.
    AlarmMonitor monitor;
    QWidget window;
    auto *fresh = new AlarmLimitEdits(&window, monitor);
    // A freshly built AlarmLimitEdits leaves the monitor at default limits until
    // setLimitsFromConfig is called.
    QCOMPARE(monitor.limits(), AlarmLimits{});   // design texts never become limits
    fresh->setLimitsFromConfig(390, 390, 390, 390, 90, 40);
    QCOMPARE(monitor.limits(), (AlarmLimits{390, 390, 390, 390, 90, 40}));
}

void TestAlarmUi::partialUpdate()
{
    LimitsFixture f;
    f.edits->EditT1L->setText(QString());
    // An empty T1L holds back the limits after it. The 80 typed into T3H is not taken here, and
    // the next step shows it is still pending.
    f.edits->EditT3H->setText(QStringLiteral("80"));
    QCOMPARE(f.monitor.limits(), (AlarmLimits{390, 350, 390, 350, 90, 30}));
    f.edits->EditT1H->setText(QStringLiteral("38,0"));
    // T1H comes before the empty T1L, so its change is taken, while T3H still reads 90.
    QCOMPARE(f.monitor.limits(), (AlarmLimits{380, 350, 390, 350, 90, 30}));
    f.edits->EditT1L->setText(QStringLiteral("36"));
    // Once T1L is readable again, the pending T3H value of 80 is taken together with it.
    QCOMPARE(f.monitor.limits(), (AlarmLimits{380, 360, 390, 350, 80, 30}));
}

void TestAlarmUi::exitByFocus()
{
    LimitsFixture f;
    QVERIFY(f.showActive());
    QLineEdit *t1h = f.edits->EditT1H;
    QLineEdit *t1l = f.edits->EditT1L;

    // Each case gives the text typed, the text after focus leaves, the resulting T1_HI and the
    // message if any. Completion runs before the range check, which is why "60" is quoted as
    // "60,0" and then reset to "0,0" with limit 0.
    const struct { QString typed; QString after; int limit; QString message; } cases[] = {
        {"", "0,0", 0, {}},
        {",", "0,0", 0, {}},
        {",5", "0,5", 5, {}},
        {"38", "38,0", 380, {}},
        {"50,0", "50,0", 500, {}},
        {"50,1", "0,0", 0, QStringLiteral("Не в диапазоне (0..50.0)  \"50,1\"")},
        {"60", "0,0", 0, QStringLiteral("Не в диапазоне (0..50.0)  \"60,0\"")},
    };
    for (const auto &c : cases) {
        f.messages.clear();
        t1h->setFocus();
        // Focus changes arrive through the event loop, so each wait polls until the edit really
        // has focus.
        QTRY_VERIFY(t1h->hasFocus());
        t1h->setText(c.typed);
        t1l->setFocus();
        QTRY_VERIFY(t1l->hasFocus());
        QCOMPARE(t1h->text(), c.after);
        QCOMPARE(f.monitor.limits().T1_HI, c.limit);
        // An exit gives at most one message, and only for a text outside 0..50.0.
        QCOMPARE(f.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    QVERIFY(f.errors.isEmpty());

    // Deactivating the window is not leaving the edit.
    t1h->setFocus();
    QTRY_VERIFY(t1h->hasFocus());
    t1h->setText(QStringLiteral("38"));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // The text is not completed to "38,0", so the exit handler did not run when the window lost
    // activation.
    QCOMPARE(t1h->text(), QStringLiteral("38"));
}

void TestAlarmUi::exitFailureGoesToErrorReport()
{
    LimitsFixture f;
    QVERIFY(f.showActive());
    QLineEdit *t1h = f.edits->EditT1H;

    // Called directly, the handler throws and leaves the completed text.
    t1h->setText(QStringLiteral("3,85"));
    // The live update reads 38 from "3,85" while it is being typed.
    QCOMPARE(f.monitor.limits().T1_HI, 38);
    // The exit handler throws AppError when it is called directly. Neither the text nor the limit
    // changes.
    QVERIFY_THROWS_EXCEPTION(AppError, f.edits->EditT1HExit(t1h));
    QCOMPARE(t1h->text(), QStringLiteral("3,85"));
    QCOMPARE(f.monitor.limits().T1_HI, 38);

    // Through a focus change it reaches the error report, and the focus
    // change itself completes.
    t1h->setFocus();
    QTRY_VERIFY(t1h->hasFocus());
    // "3,," cannot be read. When focus moves, the exit handler's error goes to the error reporter
    // and focus still reaches EditT2H.
    t1h->setText(QStringLiteral("3,,"));
    f.edits->EditT2H->setFocus();
    QTRY_VERIFY(f.edits->EditT2H->hasFocus());
    QCOMPARE(f.errors.size(), 1);
    // The reported text quotes "3," and not the whole edit text.
    QVERIFY2(f.errors.first().contains(QStringLiteral("\"3,\"")), qPrintable(f.errors.first()));
    QCOMPARE(t1h->text(), QStringLiteral("3,,"));
    QCOMPARE(f.monitor.limits().T1_HI, 38);   // "3,," is unreadable: the last readable text stands
    QVERIFY(f.messages.isEmpty());
}

void TestAlarmUi::humidityExit()
{
    LimitsFixture f;
    QLineEdit *t3h = f.edits->EditT3H;
    // The humidity edit is never shown here, and the exit handler is called directly. Typing 100
    // is taken live as the limit before any range check.
    t3h->setText(QStringLiteral("100"));
    QCOMPARE(f.monitor.limits().T3_HI, 100);
    f.edits->EditT3HExit(t3h);
    QCOMPARE(f.messages, QStringList{QStringLiteral("Не в диапазоне (0..99)  \"100\"")});
    // An out-of-range humidity is reset to "50" with a limit of 50, whereas an out-of-range
    // temperature is reset to "0,0".
    QCOMPARE(t3h->text(), QStringLiteral("50"));
    QCOMPARE(f.monitor.limits().T3_HI, 50);

    f.messages.clear();
    // Both ends of 0..99 are accepted and left as typed.
    for (const QString &text : {QStringLiteral("99"), QStringLiteral("0")}) {
        t3h->setText(text);
        f.edits->EditT3HExit(t3h);
        QCOMPARE(t3h->text(), text);
    }
    t3h->setText(QString());
    f.edits->EditT3HExit(t3h);
    // An empty humidity text stays empty on exit and raises no message, unlike a temperature edit,
    // which becomes "0,0".
    QCOMPARE(t3h->text(), QString());
    QCOMPARE(f.monitor.limits().T3_HI, 0);   // the last readable text was "0"
    QVERIFY(f.messages.isEmpty());
}

void TestAlarmUi::defaultMessageBoxDoesNotBlockTests()
{
    AlarmMonitor monitor;
    QWidget window;
    // No setMessageBox call is made here, so the exit handler opens a real modal QMessageBox.
    auto *edits = new AlarmLimitEdits(&window, monitor);
    window.show();
    QString seenTitle;
    QString seenText;
    QTimer closer;
    // The modal box runs its own event loop, so this 50 ms timer still fires. It records the box's
    // title and text, clicks OK and stops itself, which lets the exit call return.
    connect(&closer, &QTimer::timeout, &closer, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seenTitle = box->windowTitle();
            seenText = box->text();
            box->button(QMessageBox::Ok)->click();
            closer.stop();
        }
    });
    closer.start(50);
    edits->EditT3H->setText(QStringLiteral("120"));
    // Returns only after the timer has closed the box.
    edits->EditT3HExit(edits->EditT3H);
    QCOMPARE(seenText, QStringLiteral("Не в диапазоне (0..99)  \"120\""));
    QCOMPARE(seenTitle, QApplication::applicationDisplayName());
    QCOMPARE(edits->EditT3H->text(), QStringLiteral("50"));
}

void TestAlarmUi::enterCyclesFocus()
{
    LimitsFixture f;
    QVERIFY(f.showActive());
    const auto edits = f.edits->edits();

    edits[5]->setFocus();
    QTRY_VERIFY(edits[5]->hasFocus());
    // Return on the last edit wraps around to the first one.
    QTest::keyClick(edits[5], Qt::Key_Return);
    QTRY_VERIFY(edits[0]->hasFocus());

    // Leaving EditT1H by Enter runs its exit handler.
    edits[0]->setText(QStringLiteral("38"));
    // Enter on the keypad acts like Return and also runs the exit handler, which completes "38" to
    // "38,0".
    QTest::keyClick(edits[0], Qt::Key_Enter);
    QTRY_VERIFY(edits[1]->hasFocus());
    QCOMPARE(edits[0]->text(), QStringLiteral("38,0"));
    QCOMPARE(f.monitor.limits().T1_HI, 380);

    // For k from 1 to 6, Return moves focus from edit k%6 to edit (k+1)%6. This goes round the
    // full ring, from EditT1L back to EditT1L.
    for (int k = 1; k <= 6; ++k) {
        QTest::keyClick(edits[k % 6], Qt::Key_Return);
        QTRY_VERIFY(edits[(k + 1) % 6]->hasFocus());
    }
    // The Enter character never lands in the text.
    QCOMPARE(edits[0]->text(), QStringLiteral("38,0"));
}

void TestAlarmUi::timersRunFromStart()
{
    SignalsFixture f;
    QVERIFY(f.alarms->TimerAlarm.isActive());
    // The blink timer ticks every 700 ms and the sound timer every 3000 ms. Both run from
    // construction, with all panels in the normal colour.
    QCOMPARE(f.alarms->TimerAlarm.interval(), 700);
    QVERIFY(f.alarms->TimerAlarmSound.isActive());
    QCOMPARE(f.alarms->TimerAlarmSound.interval(), 3000);
    QCOMPARE(f.phases(), QStringLiteral("NNN"));
}

void TestAlarmUi::blinkBalloonsAndFlash()
{
    SignalsFixture f;
    f.stopTimers();
    // 400 is above T1's 390, 370 is inside T2's 350..390 and 95 is above humidity's 90, so T1 and
    // humidity alarm.
    f.monitor.CheckAlarmLimits(400, 370, 95);   // T1 and humidity
    const QString t1 = QStringLiteral("Температура T1|") + OutOfRange + QStringLiteral("|10");
    const QString hm = QStringLiteral("Влажность|") + OutOfRange + QStringLiteral("|10");

    // The first tick is a red phase. It gives one flash and both balloons, humidity's first.
    f.alarms->TimerAlarmTimer();
    QCOMPARE(f.phases(), QStringLiteral("RNR"));
    QCOMPARE(f.flashes, 1);
    QCOMPARE(f.balloons, (QStringList{hm, t1}));
    // The next tick turns all panels to normal and gives no flash.
    f.alarms->TimerAlarmTimer();
    QCOMPARE(f.phases(), QStringLiteral("NNN"));
    QCOMPARE(f.flashes, 1);
    f.alarms->TimerAlarmTimer();
    QCOMPARE(f.phases(), QStringLiteral("RNR"));
    QCOMPARE(f.flashes, 2);
    // Six balloons after three ticks means both balloons come on every tick, the normal phase
    // included, while flashes come only with red phases.
    QCOMPARE(f.balloons.size(), 6);
    QCOMPARE(f.balloons.last(), t1);

    // Humidity disabled but latched: T1 blinks without flashing.
    AlarmEnables enables;
    enables.AlarmEnabledHM = false;
    f.monitor.setEnables(enables);
    // These four ticks include two red phases, yet the flash count stays at 2.
    for (int k = 0; k < 4; ++k)
        f.alarms->TimerAlarmTimer();
    QCOMPARE(f.flashes, 2);
    QCOMPARE(f.balloons.last(), t1);

    // The real timer drives the same handler.
    f.alarms->TimerAlarm.start();
    const QString before = f.phases();
    QTRY_VERIFY_WITH_TIMEOUT(f.phases() != before, 10000);
}

void TestAlarmUi::doubleClickResetsOnePanel()
{
    SignalsFixture f;
    f.stopTimers();
    // A mouse double click needs a window that is exposed on screen.
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.monitor.CheckAlarmLimits(400, 400, 95);
    f.alarms->TimerAlarmTimer();
    QCOMPARE(f.phases(), QStringLiteral("RRR"));

    // Double-clicking the T2 panel clears the T2 alarm only. The T1 and humidity alarms stay set.
    QTest::mouseDClick(f.panels[1], Qt::LeftButton);
    QVERIFY(f.monitor.AlarmT1());
    QVERIFY(!f.monitor.AlarmT2());
    QVERIFY(f.monitor.AlarmHM());
    QCOMPARE(f.phases(), QStringLiteral("RRR"));   // nothing changes before the next tick
    f.alarms->TimerAlarmTimer();
    // The panels follow the normal/red blink. The red phase after this one leaves T2's panel
    // normal.
    QCOMPARE(f.phases(), QStringLiteral("NNN"));
    f.alarms->TimerAlarmTimer();
    QCOMPARE(f.phases(), QStringLiteral("RNR"));

    // Calling the handler directly with the first panel clears the T1 alarm only, and the humidity
    // alarm stays set.
    f.alarms->Panel1DblClick(f.panels[0]);
    QVERIFY(!f.monitor.AlarmT1());
    QVERIFY(f.monitor.AlarmHM());
}

void TestAlarmUi::menuResetKeepsNoDataAlarm()
{
    SignalsFixture f;
    f.stopTimers();
    // Turns on the no-data signal and its sound, so that the watchdog alarm can sound by itself.
    AlarmEnables enables;
    enables.NoDataSignal = true;
    enables.NoDataSound = true;
    f.monitor.setEnables(enables);
    f.monitor.CheckAlarmLimits(400, 400, 95);
    f.monitor.watchdogTick(false, QStringLiteral("COM1")); // the line went silent
    QVERIFY(f.monitor.NoDataAlarm());

    // The menu reset clears all three limit alarms but leaves the no-data alarm standing.
    f.alarms->N21Click();
    QVERIFY(!f.monitor.AlarmT1() && !f.monitor.AlarmT2() && !f.monitor.AlarmHM());
    QVERIFY(f.monitor.NoDataAlarm());
    f.alarms->TimerAlarmSoundTimer();
    QCOMPARE(f.player.plays.size(), 1);   // the watchdog's sound goes on
    // Delivered bytes clear the no-data alarm, so the next sound tick finds no alarm at all.
    f.monitor.bytesDelivered();
    QVERIFY(!f.monitor.NoDataAlarm());
    f.alarms->TimerAlarmSoundTimer();
    QCOMPARE(f.player.plays.size(), 1);
}

void TestAlarmUi::soundTicks()
{
    for (const bool tall : {false, true}) {
        // tall selects a monitor built without the no-data sound.
        SignalsFixture f(!tall);
        f.stopTimers();
        f.alarms->setAlarmSound(QStringLiteral("beep.wav"));

        f.alarms->TimerAlarmSoundTimer();
        QCOMPARE(f.player.plays.size(), 0);

        // Two alarms standing still give one start per tick.
        f.monitor.CheckAlarmLimits(400, 400, 50);
        f.alarms->TimerAlarmSoundTimer();
        QCOMPARE(f.player.plays, QStringList{QStringLiteral("beep.wav")});

        // With this set of enables, the same standing alarms start no sound.
        f.monitor.setEnables({false, false, true, false, false});
        f.alarms->TimerAlarmSoundTimer();
        QCOMPARE(f.player.plays.size(), 1);

        f.monitor.setEnables({false, false, true, true, true});
        f.monitor.watchdogTick(false, QStringLiteral("COM1"));
        f.alarms->TimerAlarmSoundTimer();
        // The no-data alarm adds a play only when the monitor was built with the no-data sound.
        QCOMPARE(f.player.plays.size(), tall ? 1 : 2);

        // A new sound path takes effect on the next tick.
        f.alarms->setAlarmSound(QStringLiteral("other.wav"));
        f.monitor.setEnables({});
        f.alarms->TimerAlarmSoundTimer();
        QCOMPARE(f.player.plays.last(), QStringLiteral("other.wav"));
    }
}

void TestAlarmUi::timeSoundZeroNeverFires()
{
    SignalsFixture f;
    // Only the blink timer is stopped. The real sound timer keeps running.
    f.alarms->TimerAlarm.stop();
    f.monitor.CheckAlarmLimits(400, 370, 50);

    // An interval of 0 stops the sound timer, and 1.5 s without any play shows that nothing else
    // starts a sound.
    f.alarms->setSoundInterval(0);
    QVERIFY(!f.alarms->TimerAlarmSound.isActive());
    QCOMPARE(f.alarms->soundInterval(), 0);
    QTest::qWait(1500);
    QCOMPARE(f.player.plays.size(), 0);

    f.alarms->setSoundInterval(1);
    QVERIFY(f.alarms->TimerAlarmSound.isActive());
    // The interval is given in seconds, so 1 becomes a 1000 ms timer.
    QCOMPARE(f.alarms->TimerAlarmSound.interval(), 1000);
    // At least two plays within 20 s show that the restarted timer keeps firing.
    QTRY_VERIFY_WITH_TIMEOUT(f.player.plays.size() >= 2, 20000);
}

// The widgets need a full QApplication, so the GUI form of the test main is used.
QTEST_MAIN(TestAlarmUi)
#include "tst_alarm_ui.moc"
