#pragma once

#include "core/program_paths.h"
#include "core/record_line.h"
#include "core/reports.h"
#include "core/unsaved_log_recovery.h"
#include "core/telemetry.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class Acquisition;
class AlarmLimitEdits;
class AlarmSignals;
class ChartPanel;
class LogView;
class Notifier;
class PortControl;
class ProblemLog;
class QFileDialog;
class QLabel;
class TaskbarAttention;
class TrayIcon;
class WavAlarmPlayer;
struct Edition;
struct StartupSettings;

// The main window: the one long-lived window of the program. It shows what
// the data path (Acquisition) reports — the value panels, the chart, the
// record log — and asks the user: the alarm limits, the port, the menus, the
// tray icon and the questions at close. It owns the data path and hands it
// the bytes of the serial link.
//
// Settings are read from the configuration file when start() is called and
// written back when the window closes; the program ends with the window.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The common dialogs the window asks through, replaceable so that tests
    // can answer them.
    struct Dialogs
    {
        enum class Answer { Yes, No, Cancel };
        // Save dialog: returns the chosen path or nothing.
        std::function<std::optional<QString>(QWidget *parent, const QString &filter, const QString &fileName)> saveFile;
        // Open dialog: returns the chosen path or nothing.
        std::function<std::optional<QString>(QWidget *parent, const QString &filter, const QString &fileName)> openFile;
        // A question with the buttons "Да", "Нет" and, withCancel, "Отмена".
        std::function<Answer(QWidget *parent, const QString &caption, const QString &text, bool withCancel)> question;
        // A plain information box with an OK button.
        std::function<void(QWidget *parent, const QString &caption, const QString &text)> inform;
    };

    // The edition must outlive the window.
    MainWindow(const Edition &edition, const ProgramPaths &paths, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Reads the settings, opens the port if the user wants it at start, and
    // shows the window unless it starts hidden in the tray.
    void start();

    Dialogs &dialogs() { return m_dialogs; }
    Acquisition &acquisition() { return *m_acquisition; }
    // The program is ending: nothing more is asked or shown.
    bool isEnding() const { return m_ending; }

    // The desktop asks for everything to be saved before its session ends
    // (the session manager's commit): the pending statistics, the settings
    // and a changed record log's recovery file are written, but the program
    // goes on running, as the logout may yet be cancelled.
    void saveForSessionEnd();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum class SaveOutcome { Saved, Cancelled, Refused };

    void buildControls();
    void buildMenus();
    void buildTray();
    void connectParts();
    void connectProblemLog();
    void restoreSettings();
    void applyWindowPlace(const StartupSettings &settings);
    bool confirmClose();
    void saveSettings();
    void writeSettings();
    void endProgram();
    void endWithSession();
    void saveRecoveryFile();
    void tellAboutRecoveryFiles();
    void showMainWindow();
    void bringToFront();
    void showReading(const Reading &reading);
    void showPanels(const PanelTexts &texts);
    PanelTexts latestPanelTexts() const;
    void showNotice(const QString &title, const QString &text, int seconds);
    void showAlarmNotice(const QString &title, const QString &text, int seconds);
    void onTrayAvailabilityChanged(bool available);
    void tellNoNotificationArea();
    bool minimizesToTray() const;
    void showChartProblem(const QString &message);
    void clearChartProblem();
    void onLineFiled();
    void showNewestLineOnChart();
    bool isOnScreen() const;
    void catchUpOnScreen();
    SaveOutcome saveLog();
    void loadLog();
    void copyColumn(RecordField field);
    void chooseLogFont();
    void applyLogFont(const QFont &font);
    void openReport(ReportKind kind);
    void openSettings();
    std::unique_ptr<QFileDialog> makeOpenDialog();

    const Edition &m_edition;
    const ProgramPaths m_paths;
    Dialogs m_dialogs;
    Acquisition *m_acquisition = nullptr;
    ProblemLog *m_problems = nullptr;
    UnsavedLogRecovery m_recovery;

    PortControl *m_port = nullptr;
    ChartPanel *m_chart = nullptr;
    LogView *m_logView = nullptr;
    AlarmLimitEdits *m_limits = nullptr;
    std::array<QLabel *, 3> m_panels{}; // T1, T2, T3 with humidity
    AlarmSignals *m_alarmSignals = nullptr;
    WavAlarmPlayer *m_alarmPlayer = nullptr;
    WavAlarmPlayer *m_previewPlayer = nullptr;
    TrayIcon *m_tray = nullptr;
    Notifier *m_notifier = nullptr;
    TaskbarAttention *m_attention = nullptr;

    // While the window is hidden in the tray or minimised, what only shows on
    // screen waits: the panels and the chart show the newest reading and line
    // once it is back.
    std::optional<Reading> m_latestReading;
    bool m_panelsBehind = false;
    bool m_chartBehind = false;

    bool m_startHidden = false;
    bool m_minimizeToTray = false;
    // The state the settings record: a minimised or hidden window counts in
    // the state it had before.
    bool m_maximized = false;
    bool m_ending = false;
    bool m_settingsSaved = false;
    bool m_toldNoNotificationArea = false;
    // The chart's message in the status bar, while it stands there.
    QString m_chartProblem;
};
