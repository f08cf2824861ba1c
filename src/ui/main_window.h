#pragma once

#include "core/alarm_monitor.h"
#include "core/daily_stats.h"
#include "core/edition.h"
#include "core/frame_assembler.h"
#include "core/record_log.h"
#include "core/regional.h"
#include "core/reports.h"
#include "running_settings.h"

#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

class AlarmLimitEdits;
class AlarmSignals;
class ChartWindow;
class LogView;
class Autostart;
class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class SerialLink;
class TComLed;
class TrayIcon;
class TerminationSignals;
class WavAlarmPlayer;
struct StartupSettings;

// The main window: the one long-lived window, owner of the serial link, the
// record log, the chart, the value panels, the limit edits, the tray icon and
// the timers. Its handlers carry the names of the controls and events they
// serve; each reads its widgets, calls the core, and writes the widgets back.
class TForm1 : public QMainWindow, public RunningSettings
{
    Q_OBJECT
public:
    // Where the program keeps its files: the configuration file and the folder
    // of the daily statistics ("log" below it). By default as core/locations.h
    // decides: beside a portable executable, or in the user's folders.
    struct Paths
    {
        QString config;
        QString exeDir; // holds "log"
        LogFolderCreation logFolders = LogFolderCreation::LogOnly;
        static Paths beside_executable();
    };

    // The common dialogs and questions, replaceable so tests can answer them.
    struct Dialogs
    {
        enum class Answer { Yes, No, Cancel };
        // Save dialog: returns the chosen path or nothing.
        std::function<std::optional<QString>(QWidget *parent, const QString &filter, const QString &fileName)> saveFile;
        // Open dialog: returns the chosen path or nothing.
        std::function<std::optional<QString>(QWidget *parent, const QString &filter, const QString &fileName)> openFile;
        // A question with the given buttons (Yes/No or Yes/No/Cancel).
        std::function<Answer(QWidget *parent, const QString &caption, const QString &text, bool withCancel)> question;
        // A plain information box with an OK button.
        std::function<void(QWidget *parent, const QString &caption, const QString &text)> inform;
    };

    explicit TForm1(const Edition &edition, QWidget *parent = nullptr);
    TForm1(const Edition &edition, const Paths &paths, QWidget *parent = nullptr);
    ~TForm1() override;

    // Program start: the tray start-up step, FormCreate, then showing the
    // window unless it starts hidden in the tray.
    void start();

    Dialogs &dialogs() { return m_dialogs; }
    const Edition &edition() const { return m_edition; }
    const Paths &paths() const { return m_paths; }

    // ---- frames (serial link, decoding, filing) ----
    void ComPort1RxChar(const QByteArray &bytes);
    void ParsingUartStr();
    void Button1Click();
    void N23Click();
    void SpBtnOpenComClick();
    void SpBtnSettingComClick();
    void NComPortClick();

    // ---- record log, files, clipboard ----
    enum class SaveOutcome { Saved, Cancelled, Refused };
    void TimerSaveFileTimer();
    SaveOutcome NSave1Click();
    void NLoad1Click();
    void NClearClick();
    void NCopyT1Click();
    void NCopyT2Click();
    void NCopyT3Click();
    void NCopyHMClick();

    // ---- shell ----
    void TrayIcon1Startup();
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    void N1Click();
    void N4Click();
    void N5Click();
    void N7Click();
    void TrayIcon1Click();
    void TrayIcon1DblClick();
    void TrayIcon1MouseMove();
    void TrayIcon1BalloonHintClick();
    void NFontClick();
    void FontDialog1Apply(const QFont &font);
    void NAboutClick();
    void N3Click();
    void N13Click();
    void N14Click();
    void N15Click();
    void N16Click();
    void N17Click();
    void N18Click();
    void N19Click();
    // The system ends the session (logout, shutdown, SIGTERM, SIGHUP): no
    // question can be answered, so pending statistics are written, the port
    // is closed, the close batch is written and the program ends.
    void SystemEnding();

    // ---- state reached by the settings dialog and by tests ----
    RecordLog &recordLog() { return m_log; }
    AlarmMonitor &alarms() { return m_alarms; }
    FrameAssembler &frames() { return m_frames; }
    SerialLink *serialLink() const { return ComPort1; }
    TrayIcon *trayIcon() const { return TrayIcon1; }
    ChartWindow *chartWindow() const { return m_chart; }
    AlarmLimitEdits *limitEdits() const { return m_limits; }
    AlarmSignals *alarmSignals() const { return m_alarmSignals; }
    LogView *memo() const { return Memo1; }
    QTimer &saveFileTimer() { return TimerSaveFile; }
    int skipData() const { return SkipData; }
    int skipCounter() const { return SkipCounter; }
    int statsPeriod() const { return StatsPeriod; }
    const QString &pendingStats() const { return PendingStats; }
    bool minimizeToTray() const { return m_minimizeToTray; }
    QFileDialog *openDialog() const { return OpenDialog1; }
    // The autostart entry the settings dialog works on (tests point it elsewhere).
    void setAutostartFolder(const QString &folder) { m_autostartFolder = folder; }

    // ---- values the settings dialog changes in the running program ----
    QString alarmSound() const override;
    void setNoDataSignal(bool on) override;
    void setMinimizeToTray(bool on) override;
    void setStatsPeriod(int minutes) override;
    void setSkipData(int skipData) override;
    void setAlarmEnables(bool t1, bool t2, bool hm) override;
    void setNoDataSound(bool on) override;
    void setAlarmSound(const QString &path) override;
    void setAlarmSoundIntervalSeconds(int seconds) override;
    ReportKind reportKind() const { return m_reportKind; }
    const RegionalFormat &regional() const { return m_regional; }
    // The state that the close batch records (a minimised or hidden window
    // counts in the state it had before).
    bool savedAsMaximized() const { return m_maximized; }
    bool isEnding() const { return m_ending; }

    QLabel *Panel1 = nullptr;
    QLabel *Panel2 = nullptr;
    QLabel *Panel3 = nullptr;
    QPushButton *SpBtnOpenCom = nullptr;
    QPushButton *SpBtnSettingCom = nullptr;
    QPushButton *Button1 = nullptr;
    TComLed *ComLed1 = nullptr;
    QStatusBar *StatusBar1 = nullptr;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWidgets();
    void buildMenus();
    void buildTray();
    void place(QWidget *widget, const char *name);
    void applyLayout();
    void applyWindowPlace(const StartupSettings &settings);
    void FileRecordLine(const Reading &reading);
    void reportDeliveryFailure(const QString &message);
    void copyColumn(QString (*reader)(QStringView));
    void openReport(ReportKind kind);
    void showMainWindow();
    void bringToFront();
    void endProgram();
    void updateTrayHint();
    void openSettings();
    QAction *addAction(QMenu *menu, const char *name, const QString &caption, void (TForm1::*handler)());

    const Edition &m_edition;
    Paths m_paths;
    Dialogs m_dialogs;
    RegionalFormat m_regional = RegionalFormat::fromSystem();

    // Program-wide values.
    RecordLog m_log;
    AlarmMonitor m_alarms;
    FrameAssembler m_frames;
    int SkipData = 0;
    int SkipCounter = 0;
    int StatsPeriod = 0;
    QString PendingStats;
    ReportKind m_reportKind = ReportKind::Trays;

    // Parts of the window.
    SerialLink *ComPort1 = nullptr;
    TrayIcon *TrayIcon1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    ChartWindow *m_chart = nullptr;
    AlarmLimitEdits *m_limits = nullptr;
    AlarmSignals *m_alarmSignals = nullptr;
    WavAlarmPlayer *m_soundPlayer = nullptr;
    WavAlarmPlayer *m_previewPlayer = nullptr;
    LogView *Memo1 = nullptr;
    TerminationSignals *m_termination = nullptr;
    QWidget *m_central = nullptr;
    QTimer TimerSaveFile;
    QFileDialog *OpenDialog1 = nullptr; // shared with the settings dialog's sound chooser
    QString m_autostartFolder;

    struct Placed
    {
        QPointer<QWidget> widget;
        QRect design;
        unsigned anchors;
    };
    QList<Placed> m_placed;

    // Repaints driven by arriving data are held to a few a second while the
    // user is not touching the program (see event()).
    QElapsedTimer m_paintClock;
    qint64 m_lastPaintMs = -1000000;
    qint64 m_lastInputMs = -1000000;
    QTimer m_paintTimer;

    bool m_startHidden = false;
    bool m_minimizeToTray = false;
    bool m_maximized = false;
    bool m_ending = false;
    bool m_closeBatchWritten = false;
};
