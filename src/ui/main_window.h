#pragma once

#include "core/acquisition.h"
#include "core/edition.h"
#include "core/program_paths.h"
#include "core/regional.h"
#include "core/reports.h"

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
class ChartPanel;
class LogView;
class Autostart;
class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class SerialLink;
class PortLamp;
class TrayIcon;
class TerminationSignals;
class WavAlarmPlayer;
struct StartupSettings;

// The main window: the one long-lived window, owner of the serial link, the
// record log, the chart, the value panels, the limit edits, the tray icon and
// the timers. Its handlers carry the names of the controls and events they
// serve; each reads its widgets, calls the core, and writes the widgets back.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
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
    TForm1(const Edition &edition, const ProgramPaths &paths, QWidget *parent = nullptr);
    ~TForm1() override;

    // Program start: the tray start-up step, FormCreate, then showing the
    // window unless it starts hidden in the tray.
    void start();

    Dialogs &dialogs() { return m_dialogs; }
    const Edition &edition() const { return m_edition; }
    const ProgramPaths &paths() const { return m_paths; }

    // ---- frames (serial link, decoding, filing) ----
    void ComPort1RxChar(const QByteArray &bytes);
    void Button1Click();
    void N23Click();
    void SpBtnOpenComClick();
    void SpBtnSettingComClick();
    void NComPortClick();

    // ---- record log, files, clipboard ----
    enum class SaveOutcome { Saved, Cancelled, Refused };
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
    // The system ends the session (logout, shutdown, SIGTERM, SIGHUP): no
    // question can be answered, so pending statistics are written, the port
    // is closed, the close batch is written and the program ends.
    void SystemEnding();

    // ---- state reached by the settings dialog and by tests ----
    Acquisition &acquisition() { return *m_acquisition; }
    RecordLog &recordLog() { return m_acquisition->recordLog(); }
    AlarmMonitor &alarms() { return m_acquisition->alarms(); }
    const FrameAssembler &frames() const { return m_acquisition->frames(); }
    SerialLink *serialLink() const { return ComPort1; }
    TrayIcon *trayIcon() const { return TrayIcon1; }
    ChartPanel *chartPanel() const { return m_chart; }
    AlarmLimitEdits *limitEdits() const { return m_limits; }
    AlarmSignals *alarmSignals() const { return m_alarmSignals; }
    LogView *memo() const { return Memo1; }
    const QTimer &saveFileTimer() const { return m_acquisition->statisticsTimer(); }
    int skipData() const { return m_acquisition->skipData(); }
    int skipCounter() const { return m_acquisition->skipCounter(); }
    int statsPeriod() const { return m_acquisition->statisticsPeriod(); }
    const QString &pendingStats() const { return m_acquisition->pendingStatistics(); }
    bool minimizeToTray() const { return m_minimizeToTray; }
    QFileDialog *openDialog() const { return OpenDialog1; }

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
    PortLamp *ComLed1 = nullptr;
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
    void showReading(const Reading &reading);
    void onLineFiled();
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
    ProgramPaths m_paths;
    Dialogs m_dialogs;
    Acquisition *m_acquisition = nullptr;

    // Parts of the window.
    SerialLink *ComPort1 = nullptr;
    TrayIcon *TrayIcon1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    ChartPanel *m_chart = nullptr;
    AlarmLimitEdits *m_limits = nullptr;
    AlarmSignals *m_alarmSignals = nullptr;
    WavAlarmPlayer *m_soundPlayer = nullptr;
    WavAlarmPlayer *m_previewPlayer = nullptr;
    LogView *Memo1 = nullptr;
    TerminationSignals *m_termination = nullptr;
    QWidget *m_central = nullptr;
    QFileDialog *OpenDialog1 = nullptr; // shared with the settings dialog's sound chooser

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
