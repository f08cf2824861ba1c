/*
 * Drives the six alarm-limit line edits inside a plain window, offscreen, and checks what reaches
 * the AlarmMonitor they are built on. Each test builds a fresh LimitsFixture, which wires the
 * edits to a monitor, records their rangeMessage and failed signals, and fills them through
 * showLimits. Tests that type keys or move focus first make the window active and wait for focus
 * with QTRY, since focus changes arrive through the event loop; the other tests set texts or call
 * the leave handlers directly. Temperature limits are held in tenths of a degree and shown with a
 * comma, humidity limits as whole numbers.
 */
#include "core/alarm_monitor.h"
#include "core/app_error.h"
#include "ui/alarm_limit_edits.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

// The six alarm-limit edits as widgets, offscreen.
class TestAlarmLimitEdits : public QObject
{
    Q_OBJECT
private slots:
    void layoutAndNames();
    void typingFilters();
    void typingOverSelectionUpdatesLimitEachKey();
    void startUpTexts();
    void partialUpdate();
    void leavingByFocus();
    void leavingFailureIsReported();
    void leavingHumidity();
    void replacementFollowsTheMessage();
    void enterCyclesFocus();
};

namespace {

// Members are destroyed in reverse order, so window, and with it the edits created on it, goes
// before the monitor those edits were built on.
struct LimitsFixture
{
    AlarmMonitor monitor;
    QWidget window;
    AlarmLimitEdits *edits = nullptr;
    // Pointers into edits(), whose order is T1 upper, T1 lower, T2 upper, T2 lower, T3 upper, T3
    // lower; only the four the tests use are kept.
    QLineEdit *t1h = nullptr;
    QLineEdit *t1l = nullptr;
    QLineEdit *t2h = nullptr;
    QLineEdit *t3h = nullptr;
    // Texts of each rangeMessage and failed signal in emission order; tests clear messages
    // themselves between cases.
    QStringList messages;
    QStringList errors;

    LimitsFixture()
    {
        // The group boxes are found afterwards by object name, so the names checked in
        // layoutAndNames are also what this fixture depends on.
        edits = new AlarmLimitEdits(&window, monitor);
        QObject::connect(edits, &AlarmLimitEdits::rangeMessage, [this](const QString &text) { messages << text; });
        QObject::connect(edits, &AlarmLimitEdits::failed, [this](const QString &text) { errors << text; });
        // Groups sit 100 pixels apart in a 300 by 80 window so none overlaps another.
        group(1)->move(0, 0);
        group(2)->move(100, 0);
        group(3)->move(200, 0);
        window.resize(300, 80);
        // Starting limits: 390 and 350 show as 39,0 and 35,0 degrees for T1 and T2, humidity as 90
        // and 30; several tests compare against these six values.
        edits->showLimits({390, 350, 390, 350, 90, 30});
        const auto all = edits->edits();
        t1h = all[0];
        t1l = all[1];
        t2h = all[2];
        t3h = all[4];
    }

    // Looks the group box up by object name, GroupBox1 to GroupBox3, and gives null if none
    // matches.
    QGroupBox *group(int number) const
    {
        return window.findChild<QGroupBox *>(QStringLiteral("GroupBox%1").arg(number));
    }

    // Returns false if activation does not arrive within QTest's default wait; every caller wraps
    // it in QVERIFY.
    bool showActive()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

} // namespace

void TestAlarmLimitEdits::layoutAndNames()
{
    LimitsFixture f;
    const struct { QGroupBox *group; const char *name; QString title; } groups[] = {
        {f.group(1), "GroupBox1", QStringLiteral("\u04221 \u0422ревога")},
        {f.group(2), "GroupBox2", QStringLiteral("\u04222 \u0422ревога")},
        {f.group(3), "GroupBox3", QStringLiteral("Влажность")},
    };
    for (const auto &g : groups) {
        QCOMPARE(g.group->objectName(), QLatin1String(g.name));
        QCOMPARE(g.group->title(), g.title);   // Cyrillic Т
        QCOMPARE(g.group->size(), QSize(97, 73));
        QCOMPARE(g.group->parentWidget(), &f.window);
    }
    const QStringList names{"EditT1H", "EditT1L", "EditT2H", "EditT2L", "EditT3H", "EditT3L"};
    const auto edits = f.edits->edits();
    // Edit k sits in group k / 2; even k is the upper edit at y 16, odd k the lower at y 44, both
    // at x 48 and 37 by 21.
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(edits[k]->objectName(), names[k]);
        QCOMPARE(edits[k]->geometry(), k % 2 == 0 ? QRect(48, 16, 37, 21) : QRect(48, 44, 37, 21));
        QCOMPARE(edits[k]->parentWidget(), groups[k / 2].group);
    }
    const QStringList labels{"Label2", "Label3", "Label4", "Label5", "Label6", "Label7"};
    // Labels are numbered from 2, pairing Label2 to Label7 with the edits in the same order, each
    // placed 4 pixels below its edit's top.
    for (int k = 0; k < 6; ++k) {
        const auto *label = groups[k / 2].group->findChild<QLabel *>(labels[k]);
        QVERIFY(label);
        QCOMPARE(label->text(), k % 2 == 0 ? QStringLiteral("Выше") : QStringLiteral("Ниже"));
        QCOMPARE(label->pos(), k % 2 == 0 ? QPoint(12, 20) : QPoint(12, 48));
    }
}

void TestAlarmLimitEdits::typingFilters()
{
    LimitsFixture f;
    QVERIFY(f.showActive());
    QLineEdit *t = f.t1h;
    QLineEdit *h = f.t3h;

    // Letters and the minus sign are dropped and a typed point is stored as a comma: 3a-7.5 leaves
    // 37,5.
    t->clear();
    QTest::keyClicks(t, QStringLiteral("3a-7.5"));
    QCOMPARE(t->text(), QStringLiteral("37,5"));

    t->setText(QStringLiteral("39,0"));
    t->setCursorPosition(1);
    // With 39,0 and the cursor after the 3, the digit 5 and both separators are refused, so the
    // text stays as it was.
    QTest::keyClicks(t, QStringLiteral("5,."));
    QCOMPARE(t->text(), QStringLiteral("39,0"));
    QTest::keyClick(t, Qt::Key_Delete);   // types no character: not filtered
    QCOMPARE(t->text(), QStringLiteral("3,0"));
    t->setText(QStringLiteral("39,0"));
    QTest::keyClick(t, Qt::Key_Backspace);
    QCOMPARE(t->text(), QStringLiteral("39,"));
    t->setText(QStringLiteral("39,0"));
    // Typing over a one-character selection is accepted where inserting was not: the 9 becomes 8.
    t->setSelection(1, 1);
    QTest::keyClick(t, Qt::Key_8);
    QCOMPARE(t->text(), QStringLiteral("38,0"));

    h->clear();
    // The humidity edit keeps digits only, so both separators, the letter and the minus are
    // dropped from 8.a,-5.
    QTest::keyClicks(h, QStringLiteral("8.a,-5"));
    QCOMPARE(h->text(), QStringLiteral("85"));
    QTest::keyClick(h, Qt::Key_Backspace);
    QCOMPARE(h->text(), QStringLiteral("8"));
    // Each text change reaches the monitor at once, without leaving the edit: after Backspace the
    // humidity upper limit is already 8.
    QCOMPARE(f.monitor.limits().T3_HI, 8);

    // Pasted text is not filtered.
    t->selectAll();
    t->insert(QStringLiteral("1.5"));
    QCOMPARE(t->text(), QStringLiteral("1.5"));
}

void TestAlarmLimitEdits::typingOverSelectionUpdatesLimitEachKey()
{
    LimitsFixture f;
    QVERIFY(f.showActive());
    QCOMPARE(f.t1h->text(), QStringLiteral("39,0"));
    f.t1h->selectAll();
    QList<int> seen;
    // Keys 3, 8, comma and 5 replace the selected 39,0 one at a time, and the limit is read after
    // each key.
    for (QChar c : QStringLiteral("38,5")) {
        QTest::keyClick(f.t1h, c.toLatin1());
        seen << f.monitor.limits().T1_HI;
        if (seen.size() == 1) {
            // A frame while the text is "3" compares with 3.0 degrees.
            f.monitor.CheckAlarmLimits(375, 370, 50);
            QVERIFY(f.monitor.AlarmT1());
        }
    }
    // 3 reads as 30 tenths, 38 as 380, 38, keeps 380, and 38,5 gives 385.
    QCOMPARE(seen, (QList<int>{30, 380, 380, 385}));
}

void TestAlarmLimitEdits::startUpTexts()
{
    LimitsFixture f;
    // Temperatures show two integer digits and one decimal: -50 becomes -05,0, 55 becomes 05,5 and
    // 0 becomes 00,0; humidity shows as plain integers.
    f.edits->showLimits({395, -50, 55, 0, 85, 25});
    QStringList texts;
    for (const QLineEdit *edit : f.edits->edits())
        texts << edit->text();
    QCOMPARE(texts, (QStringList{"39,5", "-05,0", "05,5", "00,0", "85", "25"}));
    // showLimits also writes the six values into the monitor.
    QCOMPARE(f.monitor.limits(), (AlarmLimits{395, -50, 55, 0, 85, 25}));

    // Texts equal to the design texts raise no change of their own; the
    // limits must still come out right.
    AlarmMonitor monitor;
    QWidget window;
    auto *fresh = new AlarmLimitEdits(&window, monitor);
    QCOMPARE(monitor.limits(), AlarmLimits{});   // design texts never become limits
    fresh->showLimits({390, 390, 390, 390, 90, 40});
    QCOMPARE(monitor.limits(), (AlarmLimits{390, 390, 390, 390, 90, 40}));
}

void TestAlarmLimitEdits::partialUpdate()
{
    LimitsFixture f;
    // The expected limits show that after T1 lower is emptied, the humidity text 80 does not reach
    // the monitor either.
    f.t1l->setText(QString());
    f.t3h->setText(QStringLiteral("80"));
    QCOMPARE(f.monitor.limits(), (AlarmLimits{390, 350, 390, 350, 90, 30}));
    // A change to T1 upper still reaches the monitor while T1 lower stays empty.
    f.t1h->setText(QStringLiteral("38,0"));
    QCOMPARE(f.monitor.limits(), (AlarmLimits{380, 350, 390, 350, 90, 30}));
    // Once T1 lower reads again, 36 as 360 tenths, the humidity 80 arrives with it.
    f.t1l->setText(QStringLiteral("36"));
    QCOMPARE(f.monitor.limits(), (AlarmLimits{380, 360, 390, 350, 80, 30}));
}

void TestAlarmLimitEdits::leavingByFocus()
{
    LimitsFixture f;
    QVERIFY(f.showActive());
    QLineEdit *t1h = f.t1h;
    QLineEdit *t1l = f.t1l;

    // Leaving completes the text: empty or a bare comma becomes 0,0, a missing integer part
    // becomes 0 and a missing decimal ,0. Above 50,0 one range message follows and text and limit
    // reset to 0,0 and 0; the message quotes 50,1 as typed but 60 completed as 60,0.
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
        // Focus goes from T1 upper to T1 lower, which is what triggers the completion and check.
        t1h->setFocus();
        QTRY_VERIFY(t1h->hasFocus());
        t1h->setText(c.typed);
        t1l->setFocus();
        QTRY_VERIFY(t1l->hasFocus());
        QCOMPARE(t1h->text(), c.after);
        QCOMPARE(f.monitor.limits().T1_HI, c.limit);
        QCOMPARE(f.messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    // Out-of-range input goes to rangeMessage, never to failed.
    QVERIFY(f.errors.isEmpty());

    // Deactivating the window is not leaving the edit.
    t1h->setFocus();
    QTRY_VERIFY(t1h->hasFocus());
    t1h->setText(QStringLiteral("38"));
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // Still 38 rather than 38,0: no completion ran.
    QCOMPARE(t1h->text(), QStringLiteral("38"));
}

void TestAlarmLimitEdits::leavingFailureIsReported()
{
    LimitsFixture f;
    QVERIFY(f.showActive());
    QLineEdit *t1h = f.t1h;

    // Called directly, the handler throws and leaves the completed text.
    t1h->setText(QStringLiteral("3,85"));
    // 3,85 already reads as 38 while typed; the second decimal digit does not count.
    QCOMPARE(f.monitor.limits().T1_HI, 38);
    QVERIFY_THROWS_EXCEPTION(AppError, f.edits->leaveTemperatureEdit(t1h));
    QCOMPARE(t1h->text(), QStringLiteral("3,85"));
    QCOMPARE(f.monitor.limits().T1_HI, 38);

    // Through a focus change it reaches the error report, and the focus
    // change itself completes.
    t1h->setFocus();
    QTRY_VERIFY(t1h->hasFocus());
    // 3,, has two separators; leaving it by focus emits failed once and no range message.
    t1h->setText(QStringLiteral("3,,"));
    f.t2h->setFocus();
    QTRY_VERIFY(f.t2h->hasFocus());
    QCOMPARE(f.errors.size(), 1);
    // The report quotes 3, and is printed if the check fails.
    QVERIFY2(f.errors.first().contains(QStringLiteral("\"3,\"")), qPrintable(f.errors.first()));
    QCOMPARE(t1h->text(), QStringLiteral("3,,"));
    QCOMPARE(f.monitor.limits().T1_HI, 38);   // "3,," is unreadable: the last readable text stands
    QVERIFY(f.messages.isEmpty());
}

void TestAlarmLimitEdits::leavingHumidity()
{
    LimitsFixture f;
    QLineEdit *t3h = f.t3h;
    // Setting 100 already gives limit 100; the range check runs only on leaving.
    t3h->setText(QStringLiteral("100"));
    QCOMPARE(f.monitor.limits().T3_HI, 100);
    // A value above 99 raises the range message and resets text and limit to 50, where a
    // temperature resets to 0,0.
    f.edits->leaveHumidityEdit(t3h);
    QCOMPARE(f.messages, QStringList{QStringLiteral("Не в диапазоне (0..99)  \"100\"")});
    QCOMPARE(t3h->text(), QStringLiteral("50"));
    QCOMPARE(f.monitor.limits().T3_HI, 50);

    f.messages.clear();
    // 0 and 99, the ends of the range, stay exactly as typed.
    for (const QString &text : {QStringLiteral("99"), QStringLiteral("0")}) {
        t3h->setText(text);
        f.edits->leaveHumidityEdit(t3h);
        QCOMPARE(t3h->text(), text);
    }
    // An empty humidity text is left empty, where an empty temperature text becomes 0,0.
    t3h->setText(QString());
    f.edits->leaveHumidityEdit(t3h);
    QCOMPARE(t3h->text(), QString());
    QCOMPARE(f.monitor.limits().T3_HI, 0);   // the last readable text was "0"
    QVERIFY(f.messages.isEmpty());
}

// The receiver of a range message sees the text as the user left it; the
// replacement follows once it returns (a message box has been closed).
void TestAlarmLimitEdits::replacementFollowsTheMessage()
{
    LimitsFixture f;
    QString textWhileShown;
    // Connected after the fixture's handler; it runs while the signal is emitted and records the
    // text at that moment.
    connect(f.edits, &AlarmLimitEdits::rangeMessage, this, [&] { textWhileShown = f.t3h->text(); });
    f.t3h->setText(QStringLiteral("120"));
    f.edits->leaveHumidityEdit(f.t3h);
    QCOMPARE(f.messages, QStringList{QStringLiteral("Не в диапазоне (0..99)  \"120\"")});
    // 120 still stands during the signal, and the 50 replacement is in place once it returns.
    QCOMPARE(textWhileShown, QStringLiteral("120"));
    QCOMPARE(f.t3h->text(), QStringLiteral("50"));
}

void TestAlarmLimitEdits::enterCyclesFocus()
{
    LimitsFixture f;
    QVERIFY(f.showActive());
    const auto edits = f.edits->edits();

    // Return in the last edit, T3 lower, wraps focus round to the first.
    edits[5]->setFocus();
    QTRY_VERIFY(edits[5]->hasFocus());
    QTest::keyClick(edits[5], Qt::Key_Return);
    QTRY_VERIFY(edits[0]->hasFocus());

    // Leaving the T1 upper edit by Enter completes and checks its text.
    edits[0]->setText(QStringLiteral("38"));
    // Key_Enter, the keypad key, acts like Return.
    QTest::keyClick(edits[0], Qt::Key_Enter);
    QTRY_VERIFY(edits[1]->hasFocus());
    QCOMPARE(edits[0]->text(), QStringLiteral("38,0"));
    QCOMPARE(f.monitor.limits().T1_HI, 380);

    // k % 6 walks edits 1 to 5 and then 0, so six presses go once round, pass edit 0 a second time
    // and end with focus on edit 1.
    for (int k = 1; k <= 6; ++k) {
        QTest::keyClick(edits[k % 6], Qt::Key_Return);
        QTRY_VERIFY(edits[(k + 1) % 6]->hasFocus());
    }
    // The Enter character never lands in the text.
    QCOMPARE(edits[0]->text(), QStringLiteral("38,0"));
}

// QTEST_MAIN builds a QApplication, which the widgets need.
QTEST_MAIN(TestAlarmLimitEdits)
#include "tst_alarm_limit_edits.moc"
