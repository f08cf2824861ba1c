// The main window's handling of readings: the serial link and frames, the
// record log and its files, and the values the settings dialog changes.
#include "main_window.h"

#include "alarm_signals.h"
#include "application.h"
#include "chart_panel.h"
#include "settings_dialog.h"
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
    m_acquisition->deliver(bytes);
}

void TForm1::reportDeliveryFailure(const QString &message)
{
    // Frames keep arriving every second: a modal box per frame would bury the
    // user, so the failure stands in the status bar until the next one.
    StatusBar1->showMessage(message);
}

void TForm1::showReading(const Reading &reading)
{
    const PanelTexts panels = MakePanelTexts(reading, m_acquisition->regionalFormat());
    Panel1->setText(panels.panel1);
    Panel2->setText(panels.panel2);
    Panel3->setText(panels.panel3);
    // This desktop's notification area reports no mouse moves over the icon,
    // so the tooltip follows every change of the panels instead.
    TrayIcon1MouseMove();
}

void TForm1::onLineFiled()
{
    try {
        m_chart->showNewestLine();
    } catch (const AppError &error) {
        reportDeliveryFailure(error.message());
    }
}

void TForm1::Button1Click()
{
    m_acquisition->processTestFrame();
}

void TForm1::N23Click()
{
    m_dialogs.inform(this, QApplication::applicationDisplayName(), OutputLegendText());
}

void TForm1::SpBtnOpenComClick()
{
    m_acquisition->discardPartialFrame();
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
    const std::optional<SerialParams> chosen = PortSetupDialog::getParams(ComPort1->params(), this);
    if (!chosen)
        return;
    try {
        ComPort1->applyParams(*chosen);
        m_acquisition->setPortState(ComPort1->isConnected(), ComPort1->portName());
    } catch (const AppError &) {
        m_acquisition->setPortState(ComPort1->isConnected(), ComPort1->portName());
        // A new port that cannot be opened leaves the link closed.
        SpBtnOpenCom->setText(QStringLiteral("Старт"));
        TrayIcon1->ShowTrayBalloon(QStringLiteral("Внимание!"),
                                   QStringLiteral("Не могу открыть порт: ") + ComPort1->portName(),
                                   TrayIcon::BalloonIcon::Warning, 50);
    }
}

// ---------------------------------------------------------------- record log files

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
    RecordLog &log = m_acquisition->recordLog();
    SaveRecordLogFile(*path, log); // throws: the general error box shows it, the mark stays
    log.setModified(false);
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
    if (!LoadRecordLogFile(*path, m_acquisition->recordLog(), &error))
        throw AppError(error);
    QThread::msleep(10);
    m_chart->showLoadedLog();
}

void TForm1::NClearClick()
{
    m_chart->clearCurves();
    m_acquisition->recordLog().clear();
}

void TForm1::copyColumn(QString (*reader)(QStringView))
{
    const RecordLog &log = m_acquisition->recordLog();
    if (log.count() == 0)
        return;
    QGuiApplication::clipboard()->setText(ColumnText(log, reader));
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

namespace {
void changeEnables(AlarmMonitor &alarms, const std::function<void(AlarmEnables &)> &change)
{
    AlarmEnables enables = alarms.enables();
    change(enables);
    alarms.setEnables(enables);
}
} // namespace

void TForm1::openSettings()
{
    // The preview has a player of its own, so it never cuts short a standing alarm.
    if (!m_previewPlayer)
        m_previewPlayer = new WavAlarmPlayer(this);
    const Autostart autostart;
    SettingsDialog dialog(m_edition, m_paths.configFile, autostart, QCoreApplication::applicationFilePath(),
                          m_alarmSignals->alarmSound(), *m_previewPlayer, *OpenDialog1, this);
    AlarmMonitor &alarms = m_acquisition->alarms();
    connect(&dialog, &SettingsDialog::noDataSignalConfirmed, this,
            [&alarms](bool on) { changeEnables(alarms, [on](AlarmEnables &e) { e.NoDataSignal = on; }); });
    connect(&dialog, &SettingsDialog::minimizeToTrayConfirmed, this, [this](bool on) { m_minimizeToTray = on; });
    connect(&dialog, &SettingsDialog::statisticsPeriodConfirmed, m_acquisition, &Acquisition::setStatisticsPeriod);
    connect(&dialog, &SettingsDialog::skipDataConfirmed, m_acquisition, &Acquisition::setSkipData);
    connect(&dialog, &SettingsDialog::alarmEnablesConfirmed, this, [&alarms](bool t1, bool t2, bool humidity) {
        changeEnables(alarms, [=](AlarmEnables &e) {
            e.AlarmEnabledT1 = t1;
            e.AlarmEnabledT2 = t2;
            e.AlarmEnabledHM = humidity;
        });
    });
    connect(&dialog, &SettingsDialog::noDataSoundConfirmed, this,
            [&alarms](bool on) { changeEnables(alarms, [on](AlarmEnables &e) { e.NoDataSound = on; }); });
    connect(&dialog, &SettingsDialog::alarmSoundConfirmed, m_alarmSignals, &AlarmSignals::setAlarmSound);
    connect(&dialog, &SettingsDialog::alarmSoundIntervalConfirmed, this, [this](int seconds) {
        // An unchanged repeat keeps counting.
        if (seconds != m_alarmSignals->soundInterval())
            m_alarmSignals->setSoundInterval(seconds);
    });
    dialog.exec();
}

void TForm1::N3Click()
{
    openSettings();
}
