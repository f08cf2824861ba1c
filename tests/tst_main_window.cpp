#include "core/app_error.h"
#include "core/config.h"
#include "core/daily_stats.h"
#include "core/edition.h"
#include "core/ini_file.h"
#include "core/telemetry.h"
#include "platform/notifier.h"
#include "platform/serial_link.h"
#include "platform/termination_signals.h"
#include "platform/tray_icon.h"
#include "ui/alarm_signals.h"
#include "ui/chart_widget.h"
#include "core/acquisition.h"
#include "core/record_line.h"
#include "core/record_log.h"
#include "ui/main_window.h"

#include <QDate>
#include <QFileDialog>
#include <QSocketNotifier>
#include <QFile>
#include <QLabel>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QMessageBox>
#include <QPushButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "line_support.h"
#include "test_support.h"

using testsupport::Deliver;
using testsupport::FrameBytes;
using testsupport::MakeFrame;
using testsupport::MenuItem;
using testsupport::NotifierOf;
using testsupport::PartOf;
using testsupport::SerialLinkOf;
using testsupport::TrayIconOf;

namespace {
// The key lines of an INI file, in file order ("[Section]" lines included).
QStringList iniLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty())
            lines << line.section(QLatin1Char('='), 0, 0);
    }
    return lines;
}
QString limitText(const QWidget &window, const char *name)
{
    const auto *edit = window.findChild<QLineEdit *>(QLatin1String(name));
    return edit ? edit->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void startupWithoutFile_data();
    void startupWithoutFile();
    void startupFromFile();
    void framesReachPanelsLogAndTray();
    void framesWithoutBoundaryShowInTheStatusBar();
    void windowOffScreenCatchesUp_data();
    void windowOffScreenCatchesUp();
    void trayHintMadeWhenAsked();
    void badChecksumShowsBalloonOnly();
    void alarmNoticesAreCritical();
    void alarmBlinksItsOwnPanelUntilReset_data();
    void alarmBlinksItsOwnPanelUntilReset();
    void chartMessageGoesWithTheNextGoodRedraw_data();
    void chartMessageGoesWithTheNextGoodRedraw();
    void decimationFilesEveryNth();
    void portThatCannotOpen();
    void startOrStopDropsAHalfGatheredFrame_data();
    void startOrStopDropsAHalfGatheredFrame();
    void portMissingAtStartIsAwaited();
    void framesFromAPseudoTerminal();
    void lastReadingReachesTheDailyFile_data();
    void lastReadingReachesTheDailyFile();
    void settingsWrittenAtCloseInOrder_data();
    void settingsWrittenAtCloseInOrder();
    void closeQuestionKeepsUnsavedLog();
    void systemEndingWritesEverything();
    void unwritableSettingsStillEnd();
    void failedLoadKeepsTheLog();
    void openDialogKeepsItsFolder();
    void columnCopiedToTheClipboard_data();
    void columnCopiedToTheClipboard();
    void settingsAppliedToRunningProgram();
    void limitOutOfRangeMessage();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    testsupport::NotificationAreaStandIn m_area;
    ProgramPaths paths() const
    {
        return {m_dir->filePath(QStringLiteral("incumon.ini")), m_dir->path()};
    }
};

void TestMainWindow::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestMainWindow::startupWithoutFile_data()
{
    QTest::addColumn<bool>("tall");
    QTest::newRow("incumon") << false;
    QTest::newRow("incumon-tall") << true;
}

// A first start: the built-in defaults everywhere, in both editions.
void TestMainWindow::startupWithoutFile()
{
    QFETCH(bool, tall);
    MainWindow window(tall ? Edition::tall() : Edition::wide(), paths());
    window.start();
    QVERIFY(window.isVisible());
    QCOMPARE(window.pos(), QPoint(100, 100));
    QCOMPARE(window.size(), QSize(584, 703));
    QVERIFY(!window.isMaximized());
    QCOMPARE(limitText(window, "EditT1H"), QStringLiteral("39,0"));
    QCOMPARE(limitText(window, "EditT1L"), QStringLiteral("35,0"));
    QCOMPARE(limitText(window, "EditT2H"), QStringLiteral("39,0"));
    QCOMPARE(limitText(window, "EditT2L"), QStringLiteral("35,0"));
    QCOMPARE(limitText(window, "EditT3H"), QStringLiteral("90"));
    QCOMPARE(limitText(window, "EditT3L"), QStringLiteral("30"));
    QCOMPARE(window.acquisition().alarms().limits().T3_LOW, 30);
    QCOMPARE(window.acquisition().alarms().limits().T1_HI, 390);
    QCOMPARE(SerialLinkOf(window)->portName(), QStringLiteral("COM1"));
    QCOMPARE(SerialLinkOf(window)->params().baudRate, QStringLiteral("4800"));
    QVERIFY(!SerialLinkOf(window)->isConnected());
    QCOMPARE(PartOf<QPushButton>(window, "SpBtnOpenCom")->text(), QStringLiteral("Старт"));
    QVERIFY(!window.acquisition().statisticsTimer().isActive());
    QVERIFY(window.acquisition().alarms().enables().AlarmEnabledT1);
    QVERIFY(!window.acquisition().alarms().enables().NoDataSignal);
    QCOMPARE(window.findChild<ChartWidget *>(QStringLiteral("GraphM1"))->curveColour(1), QColor(0, 0, 255));
    QVERIFY(PartOf<QLabel>(window, "Panel1")->text().isEmpty());
    QVERIFY(TrayIconOf(window)->hint().isEmpty());
    QVERIFY(!QFile::exists(paths().configFile)); // nothing is written by starting
}

void TestMainWindow::startupFromFile()
{
    IniFile ini(paths().configFile);
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Top"), 40);
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Left"), 60);
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Width"), 700);
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Height"), 650);
    ini.writeBool(QStringLiteral("Form"), QStringLiteral("StartInTrey"), true);
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("SkipData"), 3);
    ini.writeInteger(QStringLiteral("Alarm"), QStringLiteral("T1_HI"), 395);
    ini.writeInteger(QStringLiteral("Alarm"), QStringLiteral("T1_LOW"), -50);
    ini.writeInteger(QStringLiteral("LogFile"), QStringLiteral("Time"), 5);
    ini.writeInteger(QStringLiteral("ScrollBar"), QStringLiteral("GainY"), 500);
    MainWindow window(Edition::wide(), paths());
    window.start();
    QVERIFY(!window.isVisible()); // only the tray icon
    QVERIFY(TrayIconOf(window)->isIconVisible());
    QCOMPARE(window.pos(), QPoint(60, 40));
    QCOMPARE(window.size(), QSize(700, 650));
    QCOMPARE(limitText(window, "EditT1H"), QStringLiteral("39,5"));
    QCOMPARE(limitText(window, "EditT1L"), QStringLiteral("-05,0"));
    QCOMPARE(window.acquisition().alarms().limits().T1_LOW, -50);
    QCOMPARE(window.acquisition().skipData(), 3);
    QCOMPARE(window.acquisition().skipCounter(), 3);
    QVERIFY(window.acquisition().statisticsTimer().isActive());
    QCOMPARE(window.acquisition().statisticsTimer().interval(), 5 * 60000);
    QCOMPARE(window.findChild<QScrollBar *>(QStringLiteral("ScrollBarGainY"))->value(), 240); // clamped to the bar
    emit TrayIconOf(window)->doubleClicked();
    QVERIFY(window.isVisible());
}

void TestMainWindow::framesReachPanelsLogAndTray()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    // Three deliveries of 3, 3 and 2 bytes make one frame.
    const QByteArray frame = FrameBytes(MakeFrame(0x0B, 600, 608, 466));
    Deliver(window, frame.left(3));
    Deliver(window, frame.mid(3, 3));
    QCOMPARE(window.acquisition().frames().fill(), 6);
    QCOMPARE(window.acquisition().recordLog().count(), 0);
    Deliver(window, frame.mid(6));
    QCOMPARE(window.acquisition().frames().fill(), 0);
    // Texts below are written with a comma; the program uses the desktop's own symbol.
    const auto local = [&](QString text) { return text.replace(QLatin1Char(','), window.acquisition().regionalFormat().decimalPoint); };
    QCOMPARE(PartOf<QLabel>(window, "Panel1")->text(), local(QStringLiteral("37,5°C")));
    QCOMPARE(PartOf<QLabel>(window, "Panel2")->text(), QStringLiteral("38°C"));
    QCOMPARE(PartOf<QLabel>(window, "Panel3")->text(), local(QStringLiteral("29,1°C  52")));
    QCOMPARE(window.acquisition().recordLog().count(), 1);
    QVERIFY(window.acquisition().recordLog().line(0).startsWith(local(QStringLiteral("T1=37,5  T2=38,0  T3=29,1  HM=52  OUT=12_4____  "))));
    QCOMPARE(TrayIconOf(window)->hint(), local(QStringLiteral("T1=37,5°C\rT2=38°C\rT3=29,1°C  52")));
    // 37.5 is inside 35.0 .. 39.0, 52 % inside 30 .. 90: nothing latched.
    QVERIFY(!window.acquisition().alarms().AlarmT1());
    QVERIFY(!window.acquisition().alarms().AlarmHM());
    // A humidity of -1 latches the humidity alarm.
    Deliver(window, FrameBytes(MakeFrame(0, 500, 500, 500)));
    QVERIFY(window.acquisition().alarms().AlarmHM());
    QCOMPARE(window.acquisition().recordLog().count(), 2);
    QCOMPARE(window.findChild<QScrollBar *>(QStringLiteral("ScrollBarAllGraf"))->maximum(), 1);
    QCOMPARE(window.findChild<QScrollBar *>(QStringLiteral("ScrollBarAllGraf"))->value(), 1);
}

// A paced line shows no count; frames of a line that never rests dropped for
// lack of a boundary are counted in the status bar.
void TestMainWindow::framesWithoutBoundaryShowInTheStatusBar()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    auto *count = window.findChild<QLabel *>(QStringLiteral("LabelDroppedFrames"));
    QVERIFY(count);
    Deliver(window, FrameBytes(MakeFrame(0x0B, 600, 608, 466)));
    QVERIFY(count->isHidden());
    QByteArray junk;
    for (int i = 0; i < 24 * 10; ++i)
        junk += char(i * 53 + 7);
    for (int at = 0; at < junk.size(); at += 24)
        emit SerialLinkOf(window)->bytesArrived(junk.mid(at, 24), DeliveryEnd::LineGoesOn);
    QVERIFY(!count->isHidden());
    QCOMPARE(count->text(), QStringLiteral("Отброшено кадров без синхронизации: %1")
                                .arg(window.acquisition().framesWithoutBoundary()));
    QVERIFY(window.acquisition().framesWithoutBoundary() >= 25);
    QCOMPARE(window.acquisition().recordLog().count(), 1);
}

// What only shows on screen waits while the window is in the tray or
// minimised; brought back, it shows what it would have shown all along.
void TestMainWindow::windowOffScreenCatchesUp_data()
{
    QTest::addColumn<bool>("startInTray");
    QTest::newRow("started in the tray") << true;
    QTest::newRow("minimised") << false;
}

void TestMainWindow::windowOffScreenCatchesUp()
{
    QFETCH(bool, startInTray);
    IniFile(paths().configFile).writeBool(QStringLiteral("Form"), QStringLiteral("StartInTrey"), startInTray);
    MainWindow window(Edition::wide(), paths());
    window.start();
    if (!startInTray) {
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
    }
    QVERIFY(!window.isVisible() || window.isMinimized());

    constexpr int frames = 40; // more lines than the log view shows
    for (int i = 0; i < frames; ++i)
        Deliver(window, FrameBytes(MakeFrame(0x02, 600 + i, 592, 466)));
    const RecordLog &log = window.acquisition().recordLog();
    QCOMPARE(log.count(), frames);

    emit TrayIconOf(window)->doubleClicked();
    QTRY_VERIFY(window.isVisible() && !window.isMinimized());

    const Reading newest = *DecodeFrame(MakeFrame(0x02, 600 + frames - 1, 592, 466));
    const PanelTexts texts = MakePanelTexts(newest, window.acquisition().regionalFormat());
    QCOMPARE(PartOf<QLabel>(window, "Panel1")->text(), texts.panel1);
    QCOMPARE(PartOf<QLabel>(window, "Panel2")->text(), texts.panel2);
    QCOMPARE(PartOf<QLabel>(window, "Panel3")->text(), texts.panel3);

    const QString lastLine = log.line(frames - 1);
    auto *history = window.findChild<QScrollBar *>(QStringLiteral("ScrollBarAllGraf"));
    QCOMPARE(history->maximum(), frames - 1);
    QCOMPARE(history->value(), frames - 1);
    QCOMPARE(PartOf<QLabel>(window, "LbCurrentStr")->text(), lastLine);
    QCOMPARE(PartOf<QLabel>(window, "LabelEndPoint")->text(), get_time(lastLine));
    QCOMPARE(PartOf<QLabel>(window, "LabelEndPoint")->toolTip(), get_date(lastLine));

    // The chart ends at the newest line, which stands at X = L - 1.
    const auto *chart = window.findChild<ChartWidget *>(QStringLiteral("GraphM1"));
    QCOMPARE(chart->pointCount(0), frames);
    QCOMPARE(chart->points(0).constLast(), QPointF(149, newest.t1 / 10.0));

    // The record log view follows the tail, as it did before it was hidden.
    auto *view = window.findChild<QAbstractScrollArea *>(QStringLiteral("Memo1"));
    QVERIFY(view->verticalScrollBar()->maximum() > 0);
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

// The tray's tooltip, when the notification area asks for it: "T1=", "T2="
// and "T3=" with the panels' texts, each on a line of its own.
void TestMainWindow::trayHintMadeWhenAsked()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    TrayIcon *tray = TrayIconOf(window);
    auto *icon = tray->findChild<QSystemTrayIcon *>();
    QVERIFY(icon);
    auto ask = [&] {
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), QPoint(2, 2));
        QCoreApplication::sendEvent(icon, &event);
        return tray->hint();
    };
    // Before any reading the panels are empty.
    QCOMPARE(ask(), QStringLiteral("T1=\rT2=\rT3="));
    for (const int t1 : {600, 620}) {
        Deliver(window, FrameBytes(MakeFrame(0, t1, 608, 466)));
        const PanelTexts texts = MakePanelTexts(*DecodeFrame(MakeFrame(0, t1, 608, 466)),
                                                window.acquisition().regionalFormat());
        QCOMPARE(ask(), QStringLiteral("T1=") + texts.panel1 + QStringLiteral("\rT2=") + texts.panel2
                     + QStringLiteral("\rT3=") + texts.panel3);
    }
}

void TestMainWindow::badChecksumShowsBalloonOnly()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    Deliver(window, FrameBytes(MakeFrame(0, 600, 600, 480)));
    const QString panel1 = PartOf<QLabel>(window, "Panel1")->text();
    TelemetryFrame bad = MakeFrame(0xFF, 700, 700, 700);
    bad[7] ^= 0x10;
    Deliver(window, FrameBytes(bad));
    QCOMPARE(NotifierOf(window)->lastNotice().title, QStringLiteral("Ошибка в данных!"));
    QCOMPARE(NotifierOf(window)->lastNotice().text, QStringLiteral("Не совпадает контрольная сумма."));
    QCOMPARE(NotifierOf(window)->lastNotice().timeoutMs, 20000);
    QCOMPARE(NotifierOf(window)->lastNotice().urgency, Notifier::Urgency::Normal);
    QCOMPARE(PartOf<QLabel>(window, "Panel1")->text(), panel1);
    QCOMPARE(window.acquisition().recordLog().count(), 1);
}

// The alarms and the no-data watchdog may be shown above everything else;
// the other notices are ordinary ones.
void TestMainWindow::alarmNoticesAreCritical()
{
    IniFile(paths().configFile).writeBool(QStringLiteral("ComPort1"), QStringLiteral("SignalOffData"), true);
    MainWindow window(Edition::wide(), paths());
    window.start();
    Deliver(window, FrameBytes(MakeFrame(0, 700, 600, 480))); // T1 43.8 above 39.0
    QTRY_COMPARE_WITH_TIMEOUT(NotifierOf(window)->lastNotice().title, QStringLiteral("Температура T1"), 5000);
    QCOMPARE(NotifierOf(window)->lastNotice().urgency, Notifier::Urgency::Critical);
    window.findChild<AlarmSignals *>()->resetAllAlarms();
    QTRY_COMPARE_WITH_TIMEOUT(NotifierOf(window)->lastNotice().title, QStringLiteral("Внимание!"), 10000);
    QCOMPARE(NotifierOf(window)->lastNotice().urgency, Notifier::Urgency::Critical);
}

void TestMainWindow::alarmBlinksItsOwnPanelUntilReset_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("panel"); // 1 to 3
    QTest::addColumn<QString>("title");
    // The limits at a first start: T1 and T2 35.0 to 39.0 degrees, humidity 30 to 90 %.
    QTest::newRow("T1 above") << FrameBytes(MakeFrame(0, 700, 600, 480)) << 1 << QStringLiteral("Температура T1");
    QTest::newRow("T2 below") << FrameBytes(MakeFrame(0, 600, 500, 480)) << 2 << QStringLiteral("Температура T2");
    QTest::newRow("humidity off the table") << FrameBytes(MakeFrame(0, 600, 600, 640)) << 3
                                            << QStringLiteral("Влажность");
}

// In the real window an alarm blinks the panel of its own value and no other,
// with its own notice; "Сброс тревоги" in the menu "Правка" ends it, and the
// next reading out of range starts it again.
void TestMainWindow::alarmBlinksItsOwnPanelUntilReset()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, panel);
    QFETCH(QString, title);
    MainWindow window(Edition::wide(), paths());
    window.start();
    const QLabel *panels[] = {PartOf<QLabel>(window, "Panel1"), PartOf<QLabel>(window, "Panel2"),
                              PartOf<QLabel>(window, "Panel3")};
    auto colourOf = [&](int k) { return panels[k - 1]->palette().color(QPalette::Window); };
    const QColor red(0xFF, 0x00, 0x00);
    const QColor normal = QApplication::palette().color(QPalette::Button);
    const AlarmMonitor &alarms = window.acquisition().alarms();
    auto othersNormal = [&] {
        for (int k = 1; k <= 3; ++k) {
            if (k != panel && colourOf(k) != normal)
                return false;
        }
        return true;
    };

    Deliver(window, frame);
    QCOMPARE(QList<bool>({alarms.AlarmT1(), alarms.AlarmT2(), alarms.AlarmHM()}),
             QList<bool>({panel == 1, panel == 2, panel == 3}));
    QTRY_COMPARE_WITH_TIMEOUT(colourOf(panel), red, 5000);
    QVERIFY(othersNormal());
    QCOMPARE(NotifierOf(window)->lastNotice().title, title);
    QTRY_COMPARE_WITH_TIMEOUT(colourOf(panel), normal, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(colourOf(panel), red, 5000);
    QVERIFY(othersNormal());

    MenuItem(window, QStringLiteral("Правка"), QStringLiteral("Сброс тревоги"))->trigger();
    QVERIFY(!alarms.AlarmT1() && !alarms.AlarmT2() && !alarms.AlarmHM());
    QTRY_COMPARE_WITH_TIMEOUT(colourOf(panel), normal, 5000);
    QVERIFY(othersNormal());

    Deliver(window, frame);
    QTRY_COMPARE_WITH_TIMEOUT(colourOf(panel), red, 5000);
    QVERIFY(othersNormal());
}

void TestMainWindow::chartMessageGoesWithTheNextGoodRedraw_data()
{
    QTest::addColumn<bool>("otherMessage");
    QTest::newRow("the chart's own message") << false;
    QTest::newRow("another message since") << true;
}

// A line the chart cannot read stands in the status bar while it is in the
// chart window; once it has scrolled out and a redraw works, the message goes,
// but a message of another part shown since stays.
void TestMainWindow::chartMessageGoesWithTheNextGoodRedraw()
{
    QFETCH(bool, otherMessage);
    IniFile(paths().configFile).writeInteger(QStringLiteral("ScrollBar"), QStringLiteral("XScale"), 0); // 50 lines
    MainWindow window(Edition::wide(), paths());
    window.start();
    RecordLog &log = window.acquisition().recordLog();
    Deliver(window, FrameBytes(MakeFrame(0, 600, 600, 480)));
    log.replaceLines(0, 1, {log.line(0).replace(QStringLiteral("T1=37"), QStringLiteral("T1=x7"))});
    Deliver(window, FrameBytes(MakeFrame(0, 600, 600, 480)));
    const QString complaint = window.statusBar()->currentMessage();
    QVERIFY2(complaint.contains(QStringLiteral("x7")), qPrintable(complaint));
    for (int i = 0; i < 48; ++i) // lines 2 to 49: the bad line 0 is still in the window of 50
        Deliver(window, FrameBytes(MakeFrame(0, 600, 600, 480)));
    QCOMPARE(window.statusBar()->currentMessage(), complaint);
    const QString other = QStringLiteral("Порт закрыт");
    if (otherMessage)
        window.statusBar()->showMessage(other);
    Deliver(window, FrameBytes(MakeFrame(0, 600, 600, 480))); // the window of lines 1 to 50 draws
    QCOMPARE(window.statusBar()->currentMessage(), otherMessage ? other : QString());
}

void TestMainWindow::decimationFilesEveryNth()
{
    IniFile(paths().configFile).writeInteger(QStringLiteral("Form"), QStringLiteral("SkipData"), 3);
    MainWindow window(Edition::wide(), paths());
    window.start();
    for (int i = 0; i < 7; ++i) {
        Deliver(window, FrameBytes(MakeFrame(0, 600 + i, 600, 480)));
        TelemetryFrame bad = MakeFrame(0, 600, 600, 480);
        bad[7] ^= 1; // never counted
        Deliver(window, FrameBytes(bad));
    }
    // Frames 1, 4 and 7 are filed.
    QCOMPARE(window.acquisition().recordLog().count(), 3);
}

void TestMainWindow::portThatCannotOpen()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    SerialParams params = SerialLinkOf(window)->params();
    params.port = m_dir->filePath(QStringLiteral("no-such-port"));
    SerialLinkOf(window)->applyParams(params);
    PartOf<QPushButton>(window, "SpBtnOpenCom")->click();
    QCOMPARE(PartOf<QPushButton>(window, "SpBtnOpenCom")->text(), QStringLiteral("Старт"));
    QVERIFY(!SerialLinkOf(window)->isConnected());
    QCOMPARE(NotifierOf(window)->lastNotice().title, QStringLiteral("Внимание!"));
    QCOMPARE(NotifierOf(window)->lastNotice().text, QStringLiteral("Не могу открыть порт: ") + params.port);
    QCOMPARE(NotifierOf(window)->lastNotice().timeoutMs, 50000);
}

void TestMainWindow::startOrStopDropsAHalfGatheredFrame_data()
{
    QTest::addColumn<bool>("openAtStart");
    QTest::newRow("Старт") << false;
    QTest::newRow("Стоп") << true;
}

// Bytes of a frame cut off by "Старт" or "Стоп" are dropped with it: the next
// frame is read from its own first byte, not completed by the old ones.
void TestMainWindow::startOrStopDropsAHalfGatheredFrame()
{
    QFETCH(bool, openAtStart);
    linesupport::Pty pty(m_dir->filePath(QStringLiteral("tty")));
    QVERIFY(pty.ok());
    IniFile ini(paths().configFile);
    ini.writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), pty.path());
    ini.writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), openAtStart);
    MainWindow window(Edition::wide(), paths());
    window.start();
    QCOMPARE(SerialLinkOf(window)->isConnected(), openAtStart);

    Deliver(window, FrameBytes(MakeFrame(0xFF, 700, 700, 700)).left(5));
    PartOf<QPushButton>(window, "SpBtnOpenCom")->click();
    QCOMPARE(SerialLinkOf(window)->isConnected(), !openAtStart);
    const TelemetryFrame next = MakeFrame(0x02, 600, 592, 466);
    Deliver(window, FrameBytes(next));

    QCOMPARE(window.acquisition().recordLog().count(), 1);
    const PanelTexts texts = MakePanelTexts(*DecodeFrame(next), window.acquisition().regionalFormat());
    QCOMPARE(PartOf<QLabel>(window, "Panel1")->text(), texts.panel1);
    QCOMPARE(PartOf<QLabel>(window, "Panel3")->text(), texts.panel3);
    QVERIFY(NotifierOf(window)->lastNotice().title != QStringLiteral("Ошибка в данных!"));
}

// OpenStart with the adapter not plugged in yet: the notice once, and the
// status bar says the port is awaited (tst_port_control follows it opening).
void TestMainWindow::portMissingAtStartIsAwaited()
{
    const QString later = m_dir->filePath(QStringLiteral("ttyUSB0"));
    IniFile ini(paths().configFile);
    ini.writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), later);
    ini.writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), true);
    MainWindow window(Edition::wide(), paths());
    window.start();
    QCOMPARE(SerialLinkOf(window)->state(), SerialLink::State::WaitingForDevice);
    QCOMPARE(PartOf<QPushButton>(window, "SpBtnOpenCom")->text(), QStringLiteral("Стоп"));
    QCOMPARE(NotifierOf(window)->noticeCount(), 1);
    QCOMPARE(NotifierOf(window)->lastNotice().text, QStringLiteral("Не могу открыть порт: ") + later);
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Порт ") + later + QStringLiteral(" не найден, жду его подключения…"));
}

// "Старт" on a real pseudo-terminal: the lamp lights, bytes written by the
// controller's end reach the panels, "Стоп" closes the port again.
void TestMainWindow::framesFromAPseudoTerminal()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    QVERIFY(openpty(&master, &slave, name, nullptr, nullptr) == 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    MainWindow window(Edition::wide(), paths());
    window.start();
    SerialParams params = SerialLinkOf(window)->params();
    params.port = QString::fromLocal8Bit(name);
    SerialLinkOf(window)->applyParams(params);
    PartOf<QPushButton>(window, "SpBtnOpenCom")->click();
    QCOMPARE(PartOf<QPushButton>(window, "SpBtnOpenCom")->text(), QStringLiteral("Стоп"));
    QVERIFY(SerialLinkOf(window)->isConnected());
    // The controller pauses between frames, so each arrives in deliveries of its own.
    const QByteArray frame = FrameBytes(MakeFrame(0x30, 600, 590, 480));
    QCOMPARE(::write(master, frame.constData(), 8), 8);
    QTRY_VERIFY_WITH_TIMEOUT(window.acquisition().recordLog().count() == 1, 10000);
    QVERIFY(PartOf<QLabel>(window, "Panel3")->text().endsWith(QStringLiteral("  56")));
    QVERIFY(window.acquisition().recordLog().line(0).contains(QStringLiteral("OUT=____56__")));
    PartOf<QPushButton>(window, "SpBtnOpenCom")->click();
    QCOMPARE(PartOf<QPushButton>(window, "SpBtnOpenCom")->text(), QStringLiteral("Старт"));
    QVERIFY(!SerialLinkOf(window)->isConnected());
    ::close(slave);
    ::close(master);
}

void TestMainWindow::lastReadingReachesTheDailyFile_data()
{
    QTest::addColumn<bool>("byTheSystem");
    QTest::newRow("closed by the user") << false;
    QTest::newRow("ended by the system") << true;
}

// A frame still on its way when the program closes: the port hands it over as
// it closes, and it reaches the daily file, not only the record log.
void TestMainWindow::lastReadingReachesTheDailyFile()
{
    QFETCH(bool, byTheSystem);
    linesupport::Pty pty(m_dir->filePath(QStringLiteral("tty")));
    QVERIFY(pty.ok());
    linesupport::TerminalQueue watch(pty.path()); // before the program opens it for itself alone
    QVERIFY(watch.ok());
    IniFile ini(paths().configFile);
    ini.writeString(QStringLiteral("ComPort1"), QStringLiteral("Port"), pty.path());
    ini.writeBool(QStringLiteral("ComPort1"), QStringLiteral("OpenStart"), true);
    ini.writeInteger(QStringLiteral("LogFile"), QStringLiteral("Time"), 60);
    MainWindow window(Edition::wide(), paths());
    window.start();
    QVERIFY(SerialLinkOf(window)->isConnected());
    window.dialogs().question = [](QWidget *, const QString &, const QString &, bool) {
        return MainWindow::Dialogs::Answer::No;
    };
    // Written and not yet read by the program when the close begins: the
    // bytes wait at the terminal, and nothing here turns the event loop that
    // would read them.
    QVERIFY(pty.write(FrameBytes(MakeFrame(0, 600, 600, 480))));
    QVERIFY(watch.waitForQueued(8));
    if (byTheSystem)
        testsupport::EndSession(window);
    else
        QVERIFY(window.close());
    QCOMPARE(window.acquisition().recordLog().count(), 1);
    const QByteArray daily = testsupport::ReadBytes(DailyStatsPath(m_dir->path(), QDate::currentDate()));
    QCOMPARE(daily, ("\r\n" + window.acquisition().recordLog().line(0)).toUtf8());
}

void TestMainWindow::settingsWrittenAtCloseInOrder_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal") << false;
    QTest::newRow("maximized") << true;
}

// The settings written at close: the port's parameters first, the size only
// in the normal state, and the limits as they stand in memory.
void TestMainWindow::settingsWrittenAtCloseInOrder()
{
    QFETCH(bool, maximized);
    MainWindow window(Edition::wide(), paths());
    window.start();
    if (maximized)
        window.showMaximized();
    window.findChild<QLineEdit *>(QStringLiteral("EditT1H"))->setText(QStringLiteral("38,5"));
    QVERIFY(window.close());
    const QStringList lines = iniLines(paths().configFile);
    QStringList expected{QStringLiteral("[ComPort1]"), QStringLiteral("Port"), QStringLiteral("BaudRate"),
                         QStringLiteral("StopBits"), QStringLiteral("DataBits"), QStringLiteral("Parity"),
                         QStringLiteral("FlowControl"), QStringLiteral("[Form]"), QStringLiteral("Top"),
                         QStringLiteral("Left")};
    if (!maximized)
        expected << QStringLiteral("Width") << QStringLiteral("Height");
    expected << QStringLiteral("InitMax") << QStringLiteral("[ScrollBar]") << QStringLiteral("GainY")
             << QStringLiteral("PosY") << QStringLiteral("XScale") << QStringLiteral("[Alarm]")
             << QStringLiteral("T1_HI") << QStringLiteral("T1_LOW") << QStringLiteral("T2_HI")
             << QStringLiteral("T2_LOW") << QStringLiteral("T3_HI") << QStringLiteral("T3_LOW")
             << QStringLiteral("Sound");
    QCOMPARE(lines, expected);
    const IniFile ini(paths().configFile);
    QCOMPARE(ini.readInteger(QStringLiteral("Alarm"), QStringLiteral("T1_HI"), 0), 385);
    QCOMPARE(ini.readBool(QStringLiteral("Form"), QStringLiteral("InitMax"), !maximized), maximized);
}

// Answering "Да" and then cancelling the save must not lose the log.
void TestMainWindow::closeQuestionKeepsUnsavedLog()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    PartOf<QPushButton>(window, "Button1")->click();
    QVERIFY(window.acquisition().recordLog().isModified());
    QStringList asked;
    window.dialogs().question = [&](QWidget *, const QString &caption, const QString &text, bool) {
        asked << caption + QLatin1Char('/') + text;
        return MainWindow::Dialogs::Answer::Yes;
    };
    window.dialogs().saveFile = [](QWidget *, const QString &, const QString &) { return std::optional<QString>(); };
    QVERIFY(!window.close());
    QCOMPARE(asked, QStringList{QStringLiteral("Завершение работы/Сохранить статистику?")});
    QVERIFY(window.acquisition().recordLog().isModified());

    // Saved for real, the close goes ahead and the port is closed.
    const QString target = m_dir->filePath(QStringLiteral("saved.txt"));
    window.dialogs().saveFile = [&](QWidget *, const QString &filter, const QString &name) {
        [&] {
            QCOMPARE(filter, QStringLiteral("*.txt|*.txt"));
            QCOMPARE(name, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt"));
        }();
        return std::optional<QString>(target);
    };
    QVERIFY(window.close());
    QVERIFY(QFile::exists(target));
    QVERIFY(!window.acquisition().recordLog().isModified());
    // The statistics folder and the day's file were created by the close request.
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("log/")
                                          + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                                          + QStringLiteral(".txt"))));
}

// Logout, shutdown or SIGTERM: no question, pending statistics and settings written.
void TestMainWindow::systemEndingWritesEverything()
{
    IniFile(paths().configFile).writeInteger(QStringLiteral("LogFile"), QStringLiteral("Time"), 60);
    MainWindow window(Edition::wide(), paths());
    window.start();
    window.dialogs().question = [](QWidget *, const QString &, const QString &, bool) {
        [] { QFAIL("no question may be asked while the system ends"); }();
        return MainWindow::Dialogs::Answer::Cancel;
    };
    Deliver(window, FrameBytes(MakeFrame(0, 600, 600, 480)));
    Deliver(window, FrameBytes(MakeFrame(0, 601, 600, 480)));
    QVERIFY(!window.acquisition().pendingStatistics().isEmpty());
    testsupport::EndSession(window);
    QVERIFY(window.isEnding());
    QVERIFY(window.acquisition().pendingStatistics().isEmpty());
    QFile stats(m_dir->filePath(QStringLiteral("log/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                                + QStringLiteral(".txt")));
    QVERIFY(stats.open(QIODevice::ReadOnly));
    const QByteArray content = stats.readAll();
    QVERIFY(content.startsWith("\r\nT1="));
    QCOMPARE(content.count("\r\n"), 2);
    QVERIFY(IniFile(paths().configFile).hasKey(QStringLiteral("Form"), QStringLiteral("Top")));
}

// A read-only folder makes writing the settings fail: reported, and the program still ends.
void TestMainWindow::unwritableSettingsStillEnd()
{
    // A configuration path below a regular file cannot be written, even by root.
    QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MainWindow window(Edition::wide(), {m_dir->filePath(QStringLiteral("blocker/incumon.ini")), m_dir->path()});
    window.start();
    // The general error box, closed as soon as it shows; with the window as
    // context, a box that never came cannot leave this to a later test.
    QString shown;
    testsupport::OnNextModal<QMessageBox>(&window, [&](QMessageBox *box) {
        shown = box->text();
        box->close();
    });
    QVERIFY(window.close());
    QVERIFY(window.isEnding());
    // The port's parameters are the first keys written at close.
    QCOMPARE(shown, QStringLiteral("Failed to store settings"));
}

void TestMainWindow::failedLoadKeepsTheLog()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    PartOf<QPushButton>(window, "Button1")->click();
    PartOf<QPushButton>(window, "Button1")->click();
    const QString first = window.acquisition().recordLog().line(0);
    window.dialogs().openFile = [&](QWidget *, const QString &filter, const QString &) {
        [&] { QCOMPARE(filter, QStringLiteral("txt|*.txt")); }();
        return std::optional<QString>(m_dir->filePath(QStringLiteral("missing.txt")));
    };
    QVERIFY_THROWS_EXCEPTION(AppError, MenuItem(window, QStringLiteral("Файл"), QStringLiteral("Открыть.."))->trigger());
    QCOMPARE(window.acquisition().recordLog().count(), 2);
    QCOMPARE(window.acquisition().recordLog().line(0), first);
    QVERIFY(window.acquisition().recordLog().isModified());
}

// The open dialog exists only while it is open, and opens again in the folder
// it was last left in, even when it was cancelled.
void TestMainWindow::openDialogKeepsItsFolder()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    QVERIFY(window.findChildren<QFileDialog *>().isEmpty());
    const QString folder = QDir(m_dir->path()).absolutePath();
    QString openedIn;
    auto cancelOpen = [&](bool leaveInFolder) {
        QTimer::singleShot(0, &window, [&, leaveInFolder] {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr, 5000);
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            openedIn = dialog->directory().absolutePath();
            if (leaveInFolder)
                dialog->setDirectory(folder);
            dialog->reject();
        });
        MenuItem(window, QStringLiteral("Файл"), QStringLiteral("Открыть.."))->trigger();
    };
    cancelOpen(true);
    QVERIFY(openedIn != folder);
    QVERIFY(window.findChildren<QFileDialog *>().isEmpty());
    cancelOpen(false);
    QCOMPARE(openedIn, folder);
    QCOMPARE(window.acquisition().recordLog().count(), 0);
}

void TestMainWindow::columnCopiedToTheClipboard_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("column");
    QTest::newRow("T1") << QStringLiteral("Копировать в буфер обмена \u04221") << QStringLiteral("37,5\r\n05,3\r\nЗаме\r\nТ1=4\r\n");
    QTest::newRow("HM") << QStringLiteral("Копировать в буфер обмена HM") << QStringLiteral("60\r\n100\r\nЗа\r\n4\r\n");
}

// Whatever form the column is handed over in, a paste reads the text, the
// letters of a line that is not a record included.
void TestMainWindow::columnCopiedToTheClipboard()
{
    QFETCH(QString, item);
    QFETCH(QString, column);
    MainWindow window(Edition::wide(), paths());
    window.start();
    RecordLog &log = window.acquisition().recordLog();
    log.append(QStringLiteral("T1=37,5  T2=37,4  T3=29,1  HM=60  OUT=1_______  14.12.24 19:05:07"));
    log.append(QStringLiteral("T1=05,3  T2=00,0  T3=29,1  HM=100  OUT=________  14.12.24 19:05:08"));
    log.append(QStringLiteral("Замечание"));
    log.append(QStringLiteral("T1=Т1=4"));
    MenuItem(window, QStringLiteral("Правка"), item)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), column);
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")), column.toUtf8());
}

// "Да" in the settings dialog reaches the running program at once: the data
// path, the alarms, the tray option, and the sound written at close.
void TestMainWindow::settingsAppliedToRunningProgram()
{
    const testsupport::ScopedEnv autostart("INCUMON_AUTOSTART_DIR", m_dir->filePath(QStringLiteral("autostart")));
    // "Да" with the box unticked removes the user's entry too: never the real one.
    const testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")));
    MainWindow window(Edition::wide(), paths());
    window.start();
    const Acquisition &acquisition = window.acquisition();
    const int counter = acquisition.skipCounter();
    QTimer::singleShot(0, &window, [] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QDialog *>(QApplication::activeModalWidget()), 5000);
        QWidget *dialog = QApplication::activeModalWidget();
        dialog->findChild<QSpinBox *>(QStringLiteral("UpDwTimeSaveFile"))->setValue(5);
        dialog->findChild<QSpinBox *>(QStringLiteral("UpDwSkipRx"))->setValue(10);
        dialog->findChild<QCheckBox *>(QStringLiteral("ChBoxT2_en"))->setChecked(false);
        dialog->findChild<QCheckBox *>(QStringLiteral("ChBoxMinToTrey"))->setChecked(true);
        dialog->findChild<QCheckBox *>(QStringLiteral("ChBoxSignalOffData"))->setChecked(true);
        dialog->findChild<QLineEdit *>(QStringLiteral("EditFileAlarmSound"))->setText(QStringLiteral("/tmp/x.wav"));
        dialog->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    });
    MenuItem(window, QStringLiteral("Настройки"), QStringLiteral("Настройки"))->trigger();
    QVERIFY(acquisition.statisticsTimer().isActive());
    QCOMPARE(acquisition.statisticsTimer().interval(), 5 * 60000);
    QCOMPARE(acquisition.skipData(), 10);
    QCOMPARE(acquisition.skipCounter(), counter);
    QVERIFY(!acquisition.alarms().enables().AlarmEnabledT2);
    QVERIFY(acquisition.alarms().enables().NoDataSignal);
    window.showMinimized(); // minimised to the tray from now on
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
    QVERIFY(window.close());
    QCOMPARE(IniFile(paths().configFile).readString(QStringLiteral("Alarm"), QStringLiteral("Sound"), QString()),
             QStringLiteral("/tmp/x.wav"));
}

// A limit out of range: a plain box titled with the program's title, and the
// replacement once it is closed.
void TestMainWindow::limitOutOfRangeMessage()
{
    MainWindow window(Edition::wide(), paths());
    window.start();
    QString seenTitle;
    QString seenText;
    QTimer closer;
    connect(&closer, &QTimer::timeout, &closer, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seenTitle = box->windowTitle();
            seenText = box->text();
            box->button(QMessageBox::Ok)->click();
            closer.stop();
        }
    });
    closer.start(50);
    auto *humidity = window.findChild<QLineEdit *>(QStringLiteral("EditT3H"));
    humidity->setFocus();
    QTRY_VERIFY(humidity->hasFocus());
    humidity->setText(QStringLiteral("120"));
    window.findChild<QLineEdit *>(QStringLiteral("EditT3L"))->setFocus();
    QTRY_COMPARE(humidity->text(), QStringLiteral("50"));
    QCOMPARE(seenText, QStringLiteral("Не в диапазоне (0..99)  \"120\""));
    QCOMPARE(seenTitle, QStringLiteral("Монитор инкубатора"));
}

INCUMON_TEST_MAIN(QApplication, TestMainWindow, 1280, 1024)
#include "tst_main_window.moc"
