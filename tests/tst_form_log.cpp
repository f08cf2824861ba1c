/*
 * Tests of TFormLog, the report window: it builds one report kind from a RecordLog into a LogView
 * memo with a store of its own, rebuilds it when a menu item is chosen, and writes that choice
 * back into the caller's `kind` variable, which the tests read after each step. The memo's font
 * comes from FormLogSettings callbacks: loadFont at opening, then chooseFont and storeFont from
 * the Font item. The helpers fill a small log, read the memo and the clipboard as "\n"-joined
 * text, find menu actions by object name, and record the font callbacks in FontCalls. Each test
 * builds its own log and form, and the expected text always comes from BuildReport and ReportText.
 */
#include "core/ini_file.h"
#include "core/record_log.h"
#include "core/reports.h"
#include "ui/form_log.h"
#include "ui/log_view.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QtTest>

// Lets ReportKind be a QTest data column and be read back with QFETCH in
// menuChoiceRebuildsAndSharesTheKind.
Q_DECLARE_METATYPE(ReportKind)

namespace {

// The arguments fill %1 = hm, %2 = outs and %3 = time, so rec("12______", "8:00:00") gives
// "T1=37,5  T2=37,4  T3=29,1  HM=60  OUT=12______  12.03.10 8:00:00". The humidity defaults to 60,
// so only the lines that pass hm carry another value.
QString rec(const QString &outs, const QString &time, const QString &hm = QStringLiteral("60"))
{
    return QStringLiteral("T1=37,5  T2=37,4  T3=29,1  HM=%1  OUT=%2  12.03.10 %3").arg(hm, outs, time);
}

// Trays and humidifier both switch in this log, so the two reports differ.
void fill(RecordLog &log)
{
    log.append(rec(QStringLiteral("12______"), QStringLiteral("8:00:00")));
    log.append(rec(QStringLiteral("12_4_6__"), QStringLiteral("8:00:03"), QStringLiteral("55")));
    // An empty line among the records, so every report in these tests is built over a log that
    // holds one.
    log.append(QString());
    log.append(rec(QStringLiteral("12__5___"), QStringLiteral("8:00:06"), QStringLiteral("58")));
}

// The memo's text as a memo would give it: the lines joined by "\n".
QString memoText(const TFormLog &form)
{
    // The memo's own store, not the main window's log; without it no test can go on, so the whole
    // run stops.
    const RecordLog *report = form.memo()->log();
    if (!report)
        qFatal("the memo shows no log");
    QStringList lines;
    for (int i = 0; i < report->count(); ++i)
        lines << report->line(i);
    return lines.join(QLatin1Char('\n'));
}

// The clipboard holds the platform's line breaks; compared with "\n" here.
QString clipboardText()
{
    return QGuiApplication::clipboard()->text().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QAction *item(const QWidget &form, const char *name)
{
    // Looked up by object name; a missing item stops the run at once instead of leaving a null
    // action to be triggered.
    auto *action = form.findChild<QAction *>(QLatin1String(name));
    if (!action)
        qFatal("no menu item %s", name);
    return action;
}

// Holds what the form gave the font callbacks: the design font passed to loadFont, and every
// (family, size) pair passed to storeFont, in call order.
struct FontCalls
{
    QFont loadedWith;
    QList<QPair<QString, int>> stored;
};

// loadFont always answers Courier 11 bold, so a test can tell the loaded font was applied.
// chooseFont answers `choice`, and nullopt stands for a cancelled dialog. The lambdas hold `calls`
// by reference, so it must outlive the form.
FormLogSettings settingsFor(FontCalls &calls, std::optional<QFont> choice = std::nullopt)
{
    FormLogSettings settings;
    settings.loadFont = [&calls](const QFont &design) {
        calls.loadedWith = design;
        QFont font(QStringLiteral("Courier"));
        font.setPointSize(11);
        font.setBold(true);
        return font;
    };
    settings.storeFont = [&calls](const QString &family, int size) { calls.stored.append({family, size}); };
    settings.chooseFont = [choice](const QFont &, QWidget *) { return choice; };
    return settings;
}

} // namespace

class TestFormLog : public QObject
{
    Q_OBJECT
private slots:
    void windowShape();
    void openingBuildsTheKindsReport();
    void menuChoiceRebuildsAndSharesTheKind_data();
    void menuChoiceRebuildsAndSharesTheKind();
    void rebuildReadsTheLogOfThatMoment();
    void unknownKindLeavesTheMemoEmpty();
    void copyAllKeepsSelection();
    void copyAllOfHeadingOnly();
    void longReportWholeOnClipboardAndRebuiltFromTop();
    void editsStayInTheReport();
    void fontChosenIsStored();
    void fontDialogCancelled();
    void fontRememberedInConfigFile();
    void exitCloses();
};

void TestFormLog::windowShape()
{
    RecordLog log;
    ReportKind kind = ReportKind::Trays;
    QWidget parent;
    // The parent is shown first, so the form has a visible window to be centred over.
    parent.setGeometry(60, 50, 700, 520); // inside the 800 x 600 offscreen screen
    parent.show();
    // Empty settings: no loadFont answer, so the memo keeps the design font checked below.
    TFormLog form(log, kind, {}, &parent);
    QCOMPARE(form.windowTitle(), QStringLiteral("Данные"));
    QVERIFY(form.isModal());
    QVERIFY(!form.testAttribute(Qt::WA_DeleteOnClose));

    auto *memo = form.findChild<LogView *>(QStringLiteral("Memo1"));
    QVERIFY(memo);
    QCOMPARE(memo, form.memo());
    QVERIFY(!memo->isReadOnly());
    // The report has a store of its own, never the main window's log.
    QVERIFY(memo->log());
    QVERIFY(memo->log() != &log);
    QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    auto *status = form.findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
    QVERIFY(status);
    QVERIFY(status->currentMessage().isEmpty());
    QCOMPARE(memo->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(memo->font().pointSize(), 8);

    const QList<QPair<const char *, QString>> captions{
        {"N2", QStringLiteral("Перевороты лотков")}, {"N3", QStringLiteral("Влажность")},
        {"N4", QStringLiteral("Разность T1 T2")},     {"N5", QStringLiteral("Включение нагрева")},
        {"N6", QStringLiteral("Звуковой сигнал")},    {"N7", QStringLiteral("Аварийное охлаждение")},
        {"N8", QStringLiteral("Аварийное реле")},     {"N10", QStringLiteral("Выход")},
        {"N12", QStringLiteral("Копировать все")},    {"N13", QStringLiteral("Шрифт")},
    };
    for (const auto &[name, caption] : captions)
        QCOMPARE(item(form, name)->text(), caption);
    auto *menuBar = form.findChild<QMenuBar *>();
    QVERIFY(menuBar);
    const QList<QAction *> menus = menuBar->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus.at(0)->text(), QStringLiteral("Анализ"));
    QCOMPARE(menus.at(1)->text(), QStringLiteral("Правка"));
    const QList<QAction *> analysis = menus.at(0)->menu()->actions();
    // The seven report items N2 to N8, then a separator at index 7, then Exit at index 8: 7 + 1 +
    // 1 = 9.
    QCOMPARE(analysis.size(), 9);
    QVERIFY(analysis.at(7)->isSeparator());
    QCOMPARE(analysis.at(8), item(form, "N10"));
    const QList<QAction *> edit = menus.at(1)->menu()->actions();
    QCOMPARE(edit.size(), 3);
    QVERIFY(edit.at(1)->isSeparator());

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Measured on the frame, so the title bar and borders count in the size.
    QCOMPARE(form.frameGeometry().size(), QSize(543, 455));
    const QPoint offset = form.frameGeometry().center() - parent.frameGeometry().center();
    // A few pixels of slack between the two centres.
    QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
}

void TestFormLog::openingBuildsTheKindsReport()
{
    RecordLog log;
    fill(log);
    ReportKind kind = ReportKind::Trays;
    FontCalls calls;
    TFormLog form(log, kind, settingsFor(calls), nullptr);

    QCOMPARE(memoText(form), ReportText(BuildReport(ReportKind::Trays, log)));
    // The heading plus two lines for the tray switching in fill's log: 3 lines in all.
    QCOMPARE(memoText(form).split(QLatin1Char('\n')).size(), 3);
    QVERIFY(memoText(form).startsWith(QStringLiteral("- Движение лотков -\n")));
    QCOMPARE(kind, ReportKind::Trays);

    // The remembered font is asked for with the design font as its default.
    QCOMPARE(calls.loadedWith.family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(calls.loadedWith.pointSize(), 8);
    QCOMPARE(form.memo()->font().family(), QStringLiteral("Courier"));
    QCOMPARE(form.memo()->font().pointSize(), 11);
    QVERIFY(calls.stored.isEmpty());
}

void TestFormLog::menuChoiceRebuildsAndSharesTheKind_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<ReportKind>("expected");
    QTest::newRow("N2") << "N2" << ReportKind::Trays;
    QTest::newRow("N3") << "N3" << ReportKind::Humidifier;
    QTest::newRow("N4") << "N4" << ReportKind::DiffT1T2;
    QTest::newRow("N5") << "N5" << ReportKind::Heater;
    QTest::newRow("N6") << "N6" << ReportKind::SoundAlarm;
    QTest::newRow("N7") << "N7" << ReportKind::Cooling;
    QTest::newRow("N8") << "N8" << ReportKind::Relay;
}

void TestFormLog::menuChoiceRebuildsAndSharesTheKind()
{
    QFETCH(QString, item);
    QFETCH(ReportKind, expected);
    RecordLog log;
    fill(log);
    // Opened as another report, so a choice that did nothing would show.
    ReportKind kind = expected == ReportKind::Trays ? ReportKind::Humidifier : ReportKind::Trays;
    TFormLog form(log, kind, {}, nullptr);
    const QString before = memoText(form);

    ::item(form, qPrintable(item))->trigger();
    QCOMPARE(kind, expected);
    QCOMPARE(memoText(form), ReportText(BuildReport(expected, log)));
    QVERIFY(memoText(form) != before);
}

void TestFormLog::rebuildReadsTheLogOfThatMoment()
{
    RecordLog log;
    fill(log);
    ReportKind kind = ReportKind::Humidifier;
    TFormLog form(log, kind, {}, nullptr);
    const QString opened = memoText(form);
    // The humidifier report ends with fill's last record: its time 8:00:06 and its humidity 58.
    QVERIFY(opened.endsWith(QStringLiteral("8:00:06    _Выключение  58%")));

    // The window shows a snapshot; filing goes on meanwhile and a new choice sees it.
    log.append(rec(QStringLiteral("___4____"), QStringLiteral("8:00:09"), QStringLiteral("61")));
    QCOMPARE(memoText(form), opened);
    // A rebuild of the same kind reads the log again, now holding the 8:00:09 record.
    form.N3Click();
    QVERIFY(memoText(form).endsWith(QStringLiteral("8:00:09    Увлажнение включено  61%")));
}

void TestFormLog::unknownKindLeavesTheMemoEmpty()
{
    RecordLog log;
    fill(log);
    // With a kind the form has no report for, the memo stays empty and `kind` is not rewritten.
    ReportKind kind = static_cast<ReportKind>('Q');
    TFormLog form(log, kind, {}, nullptr);
    QCOMPARE(memoText(form), QString());
    QCOMPARE(kind, static_cast<ReportKind>('Q'));
}

void TestFormLog::copyAllKeepsSelection()
{
    RecordLog log;
    fill(log);
    ReportKind kind = ReportKind::Trays;
    TFormLog form(log, kind, {}, nullptr);
    // The clipboard is preset, so a copy that did nothing would fail the comparison.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));

    item(form, "N12")->trigger();
    const QStringList expected = BuildReport(ReportKind::Trays, log);
    QCOMPARE(clipboardText(), ReportText(expected));
    LogView *memo = form.memo();
    QVERIFY(memo->hasSelection());
    QCOMPARE(memo->selectedText(), QGuiApplication::clipboard()->text());
    QCOMPARE(memo->caretLine(), int(expected.size()) - 1);
    QCOMPARE(memo->caretColumn(), int(expected.last().size()));
}

void TestFormLog::copyAllOfHeadingOnly()
{
    RecordLog log;
    ReportKind kind = ReportKind::Humidifier;
    TFormLog form(log, kind, {}, nullptr);
    // With an empty log the report is its heading alone.
    form.N12Click();
    QCOMPARE(clipboardText(), QStringLiteral("- Влажность -"));
}

// A heater pulsing on every record line gives a report as long as the log: all
// of it reaches the clipboard, not just what is on screen, and a rebuild shows
// the new report from its top.
void TestFormLog::longReportWholeOnClipboardAndRebuiltFromTop()
{
    RecordLog log;
    // OUT alternates between "1_______" and "12______", so the heater switches on every record.
    // The report therefore has one line per record plus the heading: 3001 lines.
    constexpr int records = 3000;
    for (int i = 0; i < records; ++i) {
        // Three seconds per record from 8:00:00, so i = 2 gives "8:00:06", the same format as
        // fill's times.
        const QString time = QTime(8, 0).addSecs(3 * i).toString(QStringLiteral("H:mm:ss"));
        log.append(rec(i % 2 ? QStringLiteral("1_______") : QStringLiteral("12______"), time));
    }
    ReportKind kind = ReportKind::Heater;
    TFormLog form(log, kind, {}, nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList expected = BuildReport(ReportKind::Heater, log);
    QCOMPARE(expected.size(), records + 1);

    LogView *memo = form.memo();
    // More lines than fit on screen, so the clipboard check covers text that is never drawn.
    QVERIFY(memo->visibleLineCount() < records);
    // Scrolled first, so the check below shows that copying all leaves the view where it was.
    memo->verticalScrollBar()->setValue(100);
    form.N12Click();
    QCOMPARE(clipboardText(), ReportText(expected));
    // The last index of the 3001 report lines.
    QCOMPARE(memo->caretLine(), records);
    QCOMPARE(memo->firstVisibleLine(), 100); // selecting all does not move the text

    // The view is moved away from the top first, so firstVisibleLine 0 afterwards shows the
    // rebuild reset it.
    memo->scrollToEnd();
    form.N5Click();
    QCOMPARE(memoText(form), ReportText(expected));
    QVERIFY(!memo->hasSelection());
    QCOMPARE(memo->caretLine(), 0);
    QCOMPARE(memo->caretColumn(), 0);
    QCOMPARE(memo->firstVisibleLine(), 0);
}

// The memo is editable; what the user types changes the report shown (and what
// "Копировать все" copies), never the record log, and a rebuild replaces it.
void TestFormLog::editsStayInTheReport()
{
    RecordLog log;
    fill(log);
    QStringList records;
    for (int i = 0; i < log.count(); ++i)
        records << log.line(i);
    ReportKind kind = ReportKind::Trays;
    TFormLog form(log, kind, {}, nullptr);
    const QString built = memoText(form);

    LogView *memo = form.memo();
    // The caret goes to the very start, so the typed "X" prefixes the whole text.
    memo->setCaret(0, 0);
    QTest::keyClicks(memo, QStringLiteral("X"));
    QCOMPARE(memoText(form), QStringLiteral("X") + built);
    form.N12Click();
    QCOMPARE(clipboardText(), QStringLiteral("X") + built);

    // The record log keeps the same count and every line, whatever was typed into the memo.
    QCOMPARE(log.count(), int(records.size()));
    for (int i = 0; i < log.count(); ++i)
        QCOMPARE(log.line(i), records.at(i));

    // A rebuild of the same kind discards the typed text.
    form.N2Click();
    QCOMPARE(memoText(form), built);
}

void TestFormLog::fontChosenIsStored()
{
    RecordLog log;
    ReportKind kind = ReportKind::Trays;
    FontCalls calls;
    QFont choice(QStringLiteral("Serif"));
    choice.setPointSize(14);
    choice.setItalic(true);
    TFormLog form(log, kind, settingsFor(calls, choice), nullptr);

    item(form, "N13")->trigger();
    // The choice is stored exactly once, with the chosen family and size.
    QCOMPARE(calls.stored.size(), 1);
    QCOMPARE(calls.stored.at(0).first, QStringLiteral("Serif"));
    QCOMPARE(calls.stored.at(0).second, 14);
    // Name and size are taken over; the rest of the memo font stays as it was.
    QCOMPARE(form.memo()->font().family(), QStringLiteral("Serif"));
    QCOMPARE(form.memo()->font().pointSize(), 14);
    // Bold comes from loadFont's Courier bold and is kept; the choice's italic is not taken over.
    QVERIFY(form.memo()->font().bold());
    QVERIFY(!form.memo()->font().italic());
}

void TestFormLog::fontDialogCancelled()
{
    RecordLog log;
    ReportKind kind = ReportKind::Trays;
    FontCalls calls;
    QFont offered;
    FormLogSettings settings = settingsFor(calls);
    settings.chooseFont = [&offered](const QFont &initial, QWidget *) -> std::optional<QFont> {
        offered = initial;
        return std::nullopt;
    };
    TFormLog form(log, kind, settings, nullptr);
    const QFont before = form.memo()->font();

    form.N13Click();
    // The dialog gets the memo's current font; on cancel nothing is stored and the font stays.
    QCOMPARE(offered, before); // the dialog is preset with the memo font
    QVERIFY(calls.stored.isEmpty());
    QCOMPARE(form.memo()->font(), before);
}

// The chosen font reaches the file and the next opening; the main window's own
// font keys stay untouched.
void TestFormLog::fontRememberedInConfigFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("incumon.ini"));
    RecordLog log;
    ReportKind kind = ReportKind::Trays;
    {
        TFormLog form(log, kind, FormLogSettings::fromConfigFile(path), nullptr);
        QCOMPARE(form.memo()->font().family(), QStringLiteral("MS Sans Serif")); // no file yet
        QCOMPARE(form.memo()->font().pointSize(), 8);
        // A second form whose chooser answers Monospace 12 stores through the storeFont of
        // fromConfigFile, which writes into the file at `path`.
        FormLogSettings settings = FormLogSettings::fromConfigFile(path);
        settings.chooseFont = [](const QFont &, QWidget *) -> std::optional<QFont> {
            QFont font(QStringLiteral("Monospace"));
            font.setPointSize(12);
            return font;
        };
        TFormLog chooser(log, kind, settings, nullptr);
        chooser.N13Click();
    }
    // The file is read only after both forms in the block are destroyed.
    const IniFile ini(path);
    // The report font has keys of its own, NameLog and SizeLog in section Font, and the plain Name
    // and Size keys are not created.
    QCOMPARE(ini.readString(QStringLiteral("Font"), QStringLiteral("NameLog"), QString()), QStringLiteral("Monospace"));
    QCOMPARE(ini.readInteger(QStringLiteral("Font"), QStringLiteral("SizeLog"), 0), 12);
    QVERIFY(!ini.hasKey(QStringLiteral("Font"), QStringLiteral("Name")));
    QVERIFY(!ini.hasKey(QStringLiteral("Font"), QStringLiteral("Size")));

    TFormLog reopened(log, kind, FormLogSettings::fromConfigFile(path), nullptr);
    QCOMPARE(reopened.memo()->font().family(), QStringLiteral("Monospace"));
    QCOMPARE(reopened.memo()->font().pointSize(), 12);
}

void TestFormLog::exitCloses()
{
    RecordLog log;
    ReportKind kind = ReportKind::Trays;
    TFormLog form(log, kind, {}, nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    item(form, "N10")->trigger();
    // Polls for up to 10 seconds, so a close that takes effect through the event loop still
    // passes.
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
}

QTEST_MAIN(TestFormLog)
#include "tst_form_log.moc"
