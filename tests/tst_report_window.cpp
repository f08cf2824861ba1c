#include "core/ini_file.h"
#include "core/record_log.h"
#include "core/reports.h"
#include "ui/report_window.h"
#include "ui/log_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include "test_support.h"

Q_DECLARE_METATYPE(ReportKind)

namespace {

QString rec(const QString &outs, const QString &time, const QString &hm = QStringLiteral("60"))
{
    return QStringLiteral("T1=37,5  T2=37,4  T3=29,1  HM=%1  OUT=%2  12.03.10 %3").arg(hm, outs, time);
}

// Trays and humidifier both switch in this log, so the two reports differ.
void fill(RecordLog &log)
{
    log.append(rec(QStringLiteral("12______"), QStringLiteral("8:00:00")));
    log.append(rec(QStringLiteral("12_4_6__"), QStringLiteral("8:00:03"), QStringLiteral("55")));
    log.append(QString());
    log.append(rec(QStringLiteral("12__5___"), QStringLiteral("8:00:06"), QStringLiteral("58")));
}

LogView *viewOf(const ReportWindow &form)
{
    auto *view = form.findChild<LogView *>(QStringLiteral("Memo1"));
    if (!view)
        qFatal("the report window has no view");
    return view;
}

// The view's text as a memo would give it: the lines joined by "\n".
QString viewText(const ReportWindow &form)
{
    const RecordLog *report = viewOf(form)->log();
    if (!report)
        qFatal("the view shows no log");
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

// The menu item with this caption (each caption occurs once in the window).
QAction *item(const QWidget &form, const QString &caption)
{
    for (QAction *action : form.findChildren<QAction *>()) {
        if (action->text() == caption)
            return action;
    }
    qFatal("no menu item %s", qPrintable(caption));
}

// Answers the font dialog that opens next: the font given (what the dialog
// makes of it goes to *chosen), or Cancel; *offered receives the font it
// opened with.
void answerFontDialog(QObject *context, std::optional<QFont> answer, QFont *chosen = nullptr, QFont *offered = nullptr)
{
    testsupport::OnNextModal<QFontDialog>(context, [=](QFontDialog *dialog) {
        if (offered)
            *offered = dialog->currentFont();
        if (!answer) {
            dialog->reject();
            return;
        }
        dialog->setCurrentFont(*answer);
        if (chosen)
            *chosen = dialog->currentFont();
        dialog->accept();
    });
}

} // namespace

class TestReportWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void windowShape();
    void openingBuildsTheKindsReport();
    void menuChoiceRebuilds_data();
    void menuChoiceRebuilds();
    void rebuildReadsTheLogOfThatMoment();
    void unknownKindLeavesTheViewEmpty();
    void copyAllKeepsSelection();
    void copyAllOfHeadingOnly();
    void longReportWholeOnClipboardAndRebuiltFromTop();
    void editsStayInTheReport();
    void fontChosenIsRemembered();
    void fontDialogCancelled();
    void exitCloses();

private:
    QString iniPath() const { return m_dir->filePath(QStringLiteral("incumon.ini")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestReportWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestReportWindow::windowShape()
{
    RecordLog log;
    QWidget parent;
    parent.setGeometry(60, 50, 700, 520); // inside the 800 x 600 offscreen screen
    parent.show();
    ReportWindow form(log, ReportKind::Trays, iniPath(), &parent);
    QCOMPARE(form.windowTitle(), QStringLiteral("Данные"));
    QVERIFY(form.isModal());
    QVERIFY(!form.testAttribute(Qt::WA_DeleteOnClose));

    LogView *view = viewOf(form);
    QVERIFY(!view->isReadOnly());
    // The report has a store of its own, never the main window's log.
    QVERIFY(view->log());
    QVERIFY(view->log() != &log);
    QCOMPARE(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    auto *status = form.findChild<QStatusBar *>(QStringLiteral("StatusBar1"));
    QVERIFY(status);
    QVERIFY(status->currentMessage().isEmpty());
    QCOMPARE(view->font().family(), QStringLiteral("MS Sans Serif")); // no file yet
    QCOMPARE(view->font().pointSize(), 8);

    auto *menuBar = form.findChild<QMenuBar *>();
    QVERIFY(menuBar);
    QStringList shown;
    for (const QAction *menu : menuBar->actions()) {
        shown << menu->text() + QLatin1Char(':');
        for (const QAction *a : menu->menu()->actions())
            shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    // "Разность T1 T2" with Latin letters T.
    QCOMPARE(shown, (QStringList{"Анализ:", "Перевороты лотков", "Влажность", "Разность T1 T2", "Включение нагрева",
                                 "Звуковой сигнал", "Аварийное охлаждение", "Аварийное реле", "-", "Выход",
                                 "Правка:", "Копировать все", "-", "Шрифт"}));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.frameGeometry().size(), QSize(543, 455));
    const QPoint offset = form.frameGeometry().center() - parent.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 4, qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));
}

void TestReportWindow::openingBuildsTheKindsReport()
{
    RecordLog log;
    fill(log);
    IniFile ini(iniPath());
    ini.writeString(QStringLiteral("Font"), QStringLiteral("NameLog"), QStringLiteral("Courier"));
    ini.writeInteger(QStringLiteral("Font"), QStringLiteral("SizeLog"), 11);
    ReportWindow form(log, ReportKind::Trays, iniPath(), nullptr);

    QCOMPARE(viewText(form), ReportText(BuildReport(ReportKind::Trays, log)));
    QCOMPARE(viewText(form).split(QLatin1Char('\n')).size(), 3);
    QVERIFY(viewText(form).startsWith(QStringLiteral("- Движение лотков -\n")));
    QCOMPARE(form.reportKind(), ReportKind::Trays);

    // The remembered font, over the design font.
    QCOMPARE(viewOf(form)->font().family(), QStringLiteral("Courier"));
    QCOMPARE(viewOf(form)->font().pointSize(), 11);
}

void TestReportWindow::menuChoiceRebuilds_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<ReportKind>("expected");
    QTest::newRow("trays") << "Перевороты лотков" << ReportKind::Trays;
    QTest::newRow("humidifier") << "Влажность" << ReportKind::Humidifier;
    QTest::newRow("T1-T2") << "Разность T1 T2" << ReportKind::DiffT1T2;
    QTest::newRow("heater") << "Включение нагрева" << ReportKind::Heater;
    QTest::newRow("sound") << "Звуковой сигнал" << ReportKind::SoundAlarm;
    QTest::newRow("cooling") << "Аварийное охлаждение" << ReportKind::Cooling;
    QTest::newRow("relay") << "Аварийное реле" << ReportKind::Relay;
}

void TestReportWindow::menuChoiceRebuilds()
{
    QFETCH(QString, item);
    QFETCH(ReportKind, expected);
    RecordLog log;
    fill(log);
    // Opened as another report, so a choice that did nothing would show.
    const ReportKind opened = expected == ReportKind::Trays ? ReportKind::Humidifier : ReportKind::Trays;
    ReportWindow form(log, opened, iniPath(), nullptr);
    const QString before = viewText(form);

    ::item(form, item)->trigger();
    QCOMPARE(form.reportKind(), expected);
    QCOMPARE(viewText(form), ReportText(BuildReport(expected, log)));
    QVERIFY(viewText(form) != before);
}

void TestReportWindow::rebuildReadsTheLogOfThatMoment()
{
    RecordLog log;
    fill(log);
    ReportWindow form(log, ReportKind::Humidifier, iniPath(), nullptr);
    const QString opened = viewText(form);
    QVERIFY(opened.endsWith(QStringLiteral("8:00:06    _Выключение  58%")));

    // The window shows a snapshot; filing goes on meanwhile and a new choice sees it.
    log.append(rec(QStringLiteral("___4____"), QStringLiteral("8:00:09"), QStringLiteral("61")));
    QCOMPARE(viewText(form), opened);
    item(form, QStringLiteral("Влажность"))->trigger();
    QVERIFY(viewText(form).endsWith(QStringLiteral("8:00:09    Увлажнение включено  61%")));
}

void TestReportWindow::unknownKindLeavesTheViewEmpty()
{
    RecordLog log;
    fill(log);
    ReportWindow form(log, static_cast<ReportKind>('Q'), iniPath(), nullptr);
    QCOMPARE(viewText(form), QString());
    QCOMPARE(form.reportKind(), static_cast<ReportKind>('Q'));
}

void TestReportWindow::copyAllKeepsSelection()
{
    RecordLog log;
    fill(log);
    ReportWindow form(log, ReportKind::Trays, iniPath(), nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));

    item(form, QStringLiteral("Копировать все"))->trigger();
    const QStringList expected = BuildReport(ReportKind::Trays, log);
    QCOMPARE(clipboardText(), ReportText(expected));
    LogView *view = viewOf(form);
    QVERIFY(view->hasSelection());
    QCOMPARE(view->selectedText(), QGuiApplication::clipboard()->text());
    QCOMPARE(view->caretLine(), int(expected.size()) - 1);
    QCOMPARE(view->caretColumn(), int(expected.last().size()));
}

void TestReportWindow::copyAllOfHeadingOnly()
{
    RecordLog log;
    ReportWindow form(log, ReportKind::Humidifier, iniPath(), nullptr);
    form.copyAll();
    QCOMPARE(clipboardText(), QStringLiteral("- Влажность -"));
}

// A heater pulsing on every record line gives a report as long as the log: all
// of it reaches the clipboard, not just what is on screen, and a rebuild shows
// the new report from its top.
void TestReportWindow::longReportWholeOnClipboardAndRebuiltFromTop()
{
    RecordLog log;
    constexpr int records = 3000;
    for (int i = 0; i < records; ++i) {
        const QString time = QTime(8, 0).addSecs(3 * i).toString(QStringLiteral("H:mm:ss"));
        log.append(rec(i % 2 ? QStringLiteral("1_______") : QStringLiteral("12______"), time));
    }
    ReportWindow form(log, ReportKind::Heater, iniPath(), nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList expected = BuildReport(ReportKind::Heater, log);
    QCOMPARE(expected.size(), records + 1);

    LogView *view = viewOf(form);
    QVERIFY(view->visibleLineCount() < records);
    view->verticalScrollBar()->setValue(100);
    form.copyAll();
    QCOMPARE(clipboardText(), ReportText(expected));
    QCOMPARE(view->caretLine(), records);
    QCOMPARE(view->firstVisibleLine(), 100); // selecting all does not move the text

    view->scrollToEnd();
    form.showReport(ReportKind::Heater);
    QCOMPARE(viewText(form), ReportText(expected));
    QVERIFY(!view->hasSelection());
    QCOMPARE(view->caretLine(), 0);
    QCOMPARE(view->caretColumn(), 0);
    QCOMPARE(view->firstVisibleLine(), 0);
}

// The view is editable; what the user types changes the report shown (and what
// "Копировать все" copies), never the record log, and a rebuild replaces it.
void TestReportWindow::editsStayInTheReport()
{
    RecordLog log;
    fill(log);
    QStringList records;
    for (int i = 0; i < log.count(); ++i)
        records << log.line(i);
    ReportWindow form(log, ReportKind::Trays, iniPath(), nullptr);
    const QString built = viewText(form);

    LogView *view = viewOf(form);
    view->setCaret(0, 0);
    QTest::keyClicks(view, QStringLiteral("X"));
    QCOMPARE(viewText(form), QStringLiteral("X") + built);
    form.copyAll();
    QCOMPARE(clipboardText(), QStringLiteral("X") + built);

    QCOMPARE(log.count(), int(records.size()));
    for (int i = 0; i < log.count(); ++i)
        QCOMPARE(log.line(i), records.at(i));

    item(form, QStringLiteral("Перевороты лотков"))->trigger();
    QCOMPARE(viewText(form), built);
}

// The chosen font's name and size reach the view, the file and the next
// opening; the rest of the view's font stays, and the main window's own font
// keys are left alone.
void TestReportWindow::fontChosenIsRemembered()
{
    RecordLog log;
    QFont chosen;
    {
        ReportWindow form(log, ReportKind::Trays, iniPath(), nullptr);
        QFont answer(QStringLiteral("DejaVu Serif"), 14);
        answer.setItalic(true);
        answerFontDialog(this, answer, &chosen);
        item(form, QStringLiteral("Шрифт"))->trigger();
        QCOMPARE(viewOf(form)->font().family(), chosen.family());
        QCOMPARE(viewOf(form)->font().pointSize(), 14);
        QVERIFY(chosen.italic());
        QVERIFY(!viewOf(form)->font().italic());
        QVERIFY(!viewOf(form)->font().bold());
    }
    const IniFile ini(iniPath());
    QCOMPARE(ini.readString(QStringLiteral("Font"), QStringLiteral("NameLog"), QString()), chosen.family());
    QCOMPARE(ini.readInteger(QStringLiteral("Font"), QStringLiteral("SizeLog"), 0), 14);
    QVERIFY(!ini.hasKey(QStringLiteral("Font"), QStringLiteral("Name")));
    QVERIFY(!ini.hasKey(QStringLiteral("Font"), QStringLiteral("Size")));

    ReportWindow reopened(log, ReportKind::Trays, iniPath(), nullptr);
    QCOMPARE(viewOf(reopened)->font().family(), chosen.family());
    QCOMPARE(viewOf(reopened)->font().pointSize(), 14);
}

void TestReportWindow::fontDialogCancelled()
{
    RecordLog log;
    ReportWindow form(log, ReportKind::Trays, iniPath(), nullptr);
    const QFont before = viewOf(form)->font();
    QFont offered;
    answerFontDialog(this, std::nullopt, nullptr, &offered);
    form.chooseFont();
    QCOMPARE(offered.pointSize(), before.pointSize()); // the dialog is preset with the view's font
    QCOMPARE(viewOf(form)->font(), before);
    QVERIFY(!QFile::exists(iniPath()));
}

void TestReportWindow::exitCloses()
{
    RecordLog log;
    ReportWindow form(log, ReportKind::Trays, iniPath(), nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    item(form, QStringLiteral("Выход"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form.isVisible(), 10000);
}

QTEST_MAIN(TestReportWindow)
#include "tst_report_window.moc"
