#pragma once

#include <QDialog>
#include <QString>

class AlarmSoundPlayer;
class Autostart;
class QCheckBox;
class QFileDialog;
class QLineEdit;
class QSpinBox;
class QTimer;
class QToolButton;
struct Edition;

// The modal settings dialog "Настойки": start-up and tray options, the port
// and no-data options, the alarm enables, the alarm sound and its repeat time,
// the decimation setting, the statistics period and the autostart entry.
//
// The controls are loaded when the dialog is built. "Да" (confirm()) writes
// every value to the configuration file, announces it to the running program
// by the ...Confirmed signals, sets or removes the autostart entry and closes
// the dialog. Closing it any other way writes and announces nothing.
//
// The confirmation goes in this order, each signal right after its keys are
// written: OpenStart, SignalOffData[, SignalOffDataSound] → noDataSignal;
// StartInTrey, MinToTrey → minimizeToTray; TimeSound, SkipData, LogFile/Time
// → statisticsPeriod, skipData; T1/T2/HM_enable → alarmEnables[, noDataSound];
// the autostart entry; then alarmSound and alarmSoundInterval (Alarm/Sound
// itself is written when the main window closes). A write that fails throws
// AppError out of confirm() (the application's general error box shows it):
// the steps after it are not taken and the dialog stays open. Receivers must
// not throw.
//
// Controls stand at their designed places and sizes, in "MS Sans Serif" 8 pt.
// Where that font is missing its stand-in is narrowed, and a check box or
// label whose caption still does not fit grows to the right within its parent.
// Controls carry their designed names as object names.
//
// Each number field is one QSpinBox with its own arrows, covering the places
// of the designed field and up-down (its line edit carries the field's name).
// A value read from the file outside a field's range shows as the nearest
// valid one, and "Да" writes what is shown: Form/SkipData 0 (the default)
// becomes 1, which decimates alike; Alarm/TimeSound 0 becomes 1.
//
// The caller owns the dialog and makes a new one for each opening, typically
// on the stack around exec(). Everything passed by reference belongs to the
// main window and must outlive the dialog:
// - edition: chooses the layout and whether the no-data sound option exists;
// - configFile: the configuration file, opened afresh at each use;
// - autostart, exePath: the autostart entry and the executable it must name
//   (normally QCoreApplication::applicationFilePath());
// - alarmSound: the running alarm sound, which may be newer than the file's;
// - previewPlayer: plays the preview;
// - openDialog: the main window's open-file dialog, borrowed by "...": its
//   name filter and selected file are changed, and afterwards its filter is
//   cleared (back to QFileDialog's default "All Files (*)") whatever the
//   outcome; everything else is left as the owner set it;
// - parent: the main window; the dialog is centred on it.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    SettingsDialog(const Edition &edition, QString configFile, const Autostart &autostart, QString exePath,
                   QString alarmSound, AlarmSoundPlayer &previewPlayer, QFileDialog &openDialog, QWidget *parent);
    ~SettingsDialog() override;

    // The hint of the decimation setting as the program holds it (lines end in CR LF).
    static const QString SkipHint;

public slots:
    // "Да".
    void confirm();
    // Every way of closing ("Да", the close box, Esc) passes here.
    void done(int result) override;

signals:
    void noDataSignalConfirmed(bool on);
    void minimizeToTrayConfirmed(bool on);
    void statisticsPeriodConfirmed(int minutes);
    void skipDataConfirmed(int skipData);
    void alarmEnablesConfirmed(bool t1, bool t2, bool humidity);
    // Only in the edition that has the no-data sound option.
    void noDataSoundConfirmed(bool on);
    void alarmSoundConfirmed(const QString &path);
    void alarmSoundIntervalConfirmed(int seconds);

private:
    void buildControls();
    void loadSettings();
    void onNoDataSignalToggled(bool on);
    void chooseSoundFile();
    void onPreviewToggled(bool on);
    void playPreview();

    const Edition &m_edition;
    const QString m_configFile;
    const Autostart &m_autostart;
    const QString m_exePath;
    const QString m_alarmSound;
    AlarmSoundPlayer &m_player;
    QFileDialog &m_openDialog;

    QCheckBox *m_autostartBox = nullptr;
    QCheckBox *m_startInTrayBox = nullptr;
    QCheckBox *m_minimizeToTrayBox = nullptr;
    QCheckBox *m_openPortAtStartBox = nullptr;
    QCheckBox *m_noDataSignalBox = nullptr;
    QCheckBox *m_noDataSoundBox = nullptr; // null in the edition without the option
    QSpinBox *m_skipDataField = nullptr;
    QSpinBox *m_statisticsField = nullptr;
    QCheckBox *m_t1AlarmBox = nullptr;
    QCheckBox *m_t2AlarmBox = nullptr;
    QCheckBox *m_humidityAlarmBox = nullptr;
    QLineEdit *m_soundFileEdit = nullptr;
    QToolButton *m_previewButton = nullptr; // checkable: down while the preview runs
    QSpinBox *m_repeatField = nullptr;
    QTimer *m_previewTimer = nullptr;
};
