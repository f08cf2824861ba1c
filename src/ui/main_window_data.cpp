// The main window's handling of readings: the serial link and frames, the
// record log and its files, and the values the settings dialog changes.
#include "main_window.h"

#include "alarm_signals.h"
#include "application.h"
#include "chart_window.h"
#include "form_settings.h"
#include "core/app_error.h"
#include "core/daily_stats.h"
#include "core/log_text.h"
#include "core/record_filing.h"
#include "core/record_line.h"
#include "platform/alarm_sound.h"
#include "platform/autostart.h"
#include "platform/serial_link.h"
#include "platform/tray_icon.h"
#include "port_setup_dialog.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QThread>

// ---------------------------------------------------------------- frames

void TForm1::ComPort1RxChar(const QByteArray &bytes)
{
    m_alarmSignals->deliveryStarted();
    try {
        if (m_frames.deliver(bytes))
            ParsingUartStr();
    } catch (const AppError &error) {
        reportDeliveryFailure(error.message());
    } catch (const std::exception &error) {
        reportDeliveryFailure(QString::fromLocal8Bit(error.what()));
    }
    // Whatever happened above, the watchdog starts counting again and the
    // no-data alarm is over: bytes did arrive.
    m_alarmSignals->deliveryEnded();
}

void TForm1::reportDeliveryFailure(const QString &message)
{
    // Frames keep arriving every second: a modal box per frame would bury the
    // user, so the failure stands in the status bar until the next one.
    StatusBar1->showMessage(message);
}

void TForm1::ParsingUartStr()
{
    const std::optional<Reading> reading = DecodeFrame(m_frames.buffer());
    if (!reading) {
        TrayIcon1->ShowTrayBalloon(texts::ChecksumBalloonTitle, texts::ChecksumBalloonText,
                                   TrayIcon::BalloonIcon::Warning, texts::ChecksumBalloonSeconds);
        return;
    }
    const PanelTexts panels = MakePanelTexts(*reading, m_regional);
    Panel1->setText(panels.panel1);
    Panel2->setText(panels.panel2);
    Panel3->setText(panels.panel3);
    // This desktop's notification area reports no mouse moves over the icon,
    // so the tooltip follows every change of the panels instead.
    TrayIcon1MouseMove();
    m_alarms.CheckAlarmLimits(reading->t1, reading->t2, reading->hm);
    FileRecordLine(*reading);
}

void TForm1::FileRecordLine(const Reading &reading)
{
    const QString line = BuildRecordLine(reading, QDateTime::currentDateTime(), m_regional);
    if (!DecimationFiles(SkipCounter, SkipData))
        return;
    m_log.append(line);
    if (StatsPeriod != 0)
        AppendPending(PendingStats, line);
    m_chart->lineFiled();
}

void TForm1::Button1Click()
{
    m_frames.buffer() = MakeTestFrame(m_edition, [](int low, int high) {
        return QRandomGenerator::global()->bounded(low, high + 1);
    });
    ParsingUartStr();
}

void TForm1::N23Click()
{
    m_dialogs.inform(this, QApplication::applicationDisplayName(), OutputLegendText());
}

void TForm1::SpBtnOpenComClick()
{
    m_frames.reset();
    try {
        if (!ComPort1->isWantedOpen()) {
            SpBtnOpenCom->setText(QStringLiteral("Стоп"));
            ComPort1->open();
        } else {
            SpBtnOpenCom->setText(QStringLiteral("Старт"));
            ComPort1->close();
        }
    } catch (const std::exception &) {
        SpBtnOpenCom->setText(QStringLiteral("Старт"));
        TrayIcon1->ShowTrayBalloon(QStringLiteral("Внимание!"),
                                   QStringLiteral("Не могу открыть порт: ") + ComPort1->portName(),
                                   TrayIcon::BalloonIcon::Warning, 50);
    }
}

void TForm1::SpBtnSettingComClick()
{
    NComPortClick();
}

void TForm1::NComPortClick()
{
    const std::optional<SerialParams> chosen = TComSetupFrm::Execute(ComPort1->params(), this);
    if (!chosen)
        return;
    try {
        ComPort1->applyParams(*chosen);
    } catch (const AppError &) {
        // A new port that cannot be opened leaves the link closed.
        SpBtnOpenCom->setText(QStringLiteral("Старт"));
        TrayIcon1->ShowTrayBalloon(QStringLiteral("Внимание!"),
                                   QStringLiteral("Не могу открыть порт: ") + ComPort1->portName(),
                                   TrayIcon::BalloonIcon::Warning, 50);
    }
}

// ---------------------------------------------------------------- record log files

void TForm1::TimerSaveFileTimer()
{
    // A failed write keeps every pending line for the next attempt.
    if (AppendDailyStats(m_paths.exeDir, QDate::currentDate(), PendingStats, m_paths.logFolders))
        PendingStats.clear();
}

TForm1::SaveOutcome TForm1::NSave1Click()
{
    const QString defaultName = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt");
    const std::optional<QString> path = m_dialogs.saveFile(this, QStringLiteral("*.txt|*.txt"), defaultName);
    if (!path)
        return SaveOutcome::Cancelled;
    if (QFileInfo::exists(*path)
        && m_dialogs.question(this, QStringLiteral("Совпадение имен."), QStringLiteral("Такой файл есть.  Продолжить?"),
                              false)
            != Dialogs::Answer::Yes)
        return SaveOutcome::Refused;
    SaveRecordLogFile(*path, m_log); // throws: the general error box shows it, the mark stays
    m_log.setModified(false);
    return SaveOutcome::Saved;
}

void TForm1::NLoad1Click()
{
    const std::optional<QString> path = m_dialogs.openFile(this, QStringLiteral("txt|*.txt"), QString());
    if (!path)
        return;
    QString error;
    // The file is read whole before the log is touched: a file that cannot be
    // read leaves the log, its changed mark and the chart as they were.
    if (!LoadRecordLogFile(*path, m_log, &error))
        throw AppError(error);
    QThread::msleep(10);
    m_chart->logLoaded();
}

void TForm1::NClearClick()
{
    m_chart->clearCurves();
    m_log.clear();
}

void TForm1::copyColumn(QString (*reader)(QStringView))
{
    if (m_log.count() == 0)
        return;
    QGuiApplication::clipboard()->setText(ColumnText(m_log, reader));
}

void TForm1::NCopyT1Click()
{
    copyColumn(get_T1);
}

void TForm1::NCopyT2Click()
{
    copyColumn(get_T2);
}

void TForm1::NCopyT3Click()
{
    copyColumn(get_T3);
}

void TForm1::NCopyHMClick()
{
    copyColumn(get_HM);
}

// ---------------------------------------------------------------- settings dialog

void TForm1::openSettings()
{
    const Autostart autostart(m_autostartFolder);
    // The preview has a player of its own, so it never cuts short a standing alarm.
    if (!m_previewPlayer)
        m_previewPlayer = new WavAlarmPlayer(this);
    TFormSettings dialog(m_edition, m_paths.config, autostart, QCoreApplication::applicationFilePath(), *this,
                         *m_previewPlayer, *OpenDialog1, this);
    dialog.exec();
}

void TForm1::N3Click()
{
    openSettings();
}

QString TForm1::alarmSound() const
{
    return m_alarmSignals->alarmSound();
}

void TForm1::setNoDataSignal(bool on)
{
    AlarmEnables enables = m_alarms.enables();
    enables.NoDataSignal = on;
    m_alarms.setEnables(enables);
}

void TForm1::setMinimizeToTray(bool on)
{
    m_minimizeToTray = on;
}

void TForm1::setStatsPeriod(int minutes)
{
    StatsPeriod = minutes;
    if (minutes == 0) {
        TimerSaveFile.stop();
        return;
    }
    const int interval = minutes * 60000;
    // An unchanged, running timer keeps counting from where it was.
    if (!TimerSaveFile.isActive() || TimerSaveFile.interval() != interval)
        TimerSaveFile.start(interval);
}

void TForm1::setSkipData(int skipData)
{
    SkipData = skipData;
}

void TForm1::setAlarmEnables(bool t1, bool t2, bool hm)
{
    AlarmEnables enables = m_alarms.enables();
    enables.AlarmEnabledT1 = t1;
    enables.AlarmEnabledT2 = t2;
    enables.AlarmEnabledHM = hm;
    m_alarms.setEnables(enables);
}

void TForm1::setNoDataSound(bool on)
{
    AlarmEnables enables = m_alarms.enables();
    enables.NoDataSound = on;
    m_alarms.setEnables(enables);
}

void TForm1::setAlarmSound(const QString &path)
{
    m_alarmSignals->setAlarmSound(path);
}

void TForm1::setAlarmSoundIntervalSeconds(int seconds)
{
    if (seconds != m_alarmSignals->soundInterval())
        m_alarmSignals->setSoundInterval(seconds);
}
