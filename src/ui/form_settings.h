#pragma once

#include <QDialog>
#include <QString>

class AlarmSoundPlayer;
class Autostart;
class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class RunningSettings;
struct Edition;

// The modal settings dialog "Настойки": start-up and tray options, serial and
// no-data options, alarm enables, the alarm sound and its repeat time, the
// decimation setting, the statistics period and the autostart entry.
//
// The controls are loaded when the dialog is built (FormCreate). "Да" writes
// every value to the configuration file, applies it to the running program
// through RunningSettings, sets or removes the autostart entry and closes the
// dialog. Closing it any other way writes and applies nothing.
//
// A failed write of the configuration or of the autostart entry throws
// AppError out of Button1Click (the application's general error box shows
// it); the confirmation stops there and the dialog stays open.
//
// Controls stand at their designed places and sizes, in "MS Sans Serif" 8 pt.
// Where that font is missing its stand-in is narrowed, and a check box or
// label whose caption still does not fit grows to the right within its parent.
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
// - configPath: the configuration file, opened afresh at each use;
// - autostart, exePath: the autostart entry and the executable it must name
//   (normally QCoreApplication::applicationFilePath());
// - running: the running program's values;
// - previewPlayer: plays the preview (may be the main window's alarm player);
// - openDialog: the main window's open-file dialog, borrowed by "...": its
//   name filter and selected file are changed, and afterwards its filter is
//   cleared (back to QFileDialog's default "All Files (*)") whatever the
//   outcome; everything else is left as the owner set it;
// - parent: the main window; the dialog is centred on it.
class TFormSettings : public QDialog
{
    Q_OBJECT
public:
    TFormSettings(const Edition &edition, QString configPath, const Autostart &autostart, QString exePath,
                  RunningSettings &running, AlarmSoundPlayer &previewPlayer, QFileDialog &openDialog,
                  QWidget *parent);
    ~TFormSettings() override;

    // The hint of LbPropuskRx as the program holds it (lines end in CR LF).
    static const QString kSkipHint;

    // Handlers, named after their controls and events.
    void FormCreate();
    void Button1Click();
    void ChBoxSignalOffDataClick();
    void SpBtnFileAlarmSoundClick();
    void SpBtnPlayAlarmClick();
    void Timer1Timer();
    void FormClose();

    // The controls, owned by the dialog. SignalOffDataSound is null in the
    // edition without the no-data sound option.
    QCheckBox *ChBoxAutorun = nullptr;
    QCheckBox *ChBoxStartInTrey = nullptr;
    QCheckBox *ChBoxMinToTrey = nullptr;
    QCheckBox *ChBoxOpenComStart = nullptr;
    QCheckBox *ChBoxSignalOffData = nullptr;
    QCheckBox *SignalOffDataSound = nullptr;
    QSpinBox *UpDwSkipRx = nullptr;         // with its field Edit1
    QLabel *LbPropuskRx = nullptr;
    QSpinBox *UpDwTimeSaveFile = nullptr;   // with its field Edit2
    QLabel *Label3 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QCheckBox *ChBoxT1_en = nullptr;
    QCheckBox *ChBoxT2_en = nullptr;
    QCheckBox *ChBoxHM_en = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLineEdit *EditFileAlarmSound = nullptr;
    QToolButton *SpBtnFileAlarmSound = nullptr;
    QToolButton *SpBtnPlayAlarm = nullptr;  // checkable: down while the preview runs
    QLabel *Label1 = nullptr;
    QSpinBox *UpDown1 = nullptr;            // with its field EditTimSound
    QLabel *Label2 = nullptr;
    QPushButton *Button1 = nullptr;
    QTimer *Timer1 = nullptr;

public slots:
    // Every way of closing (Да, the close box, Esc) passes here.
    void done(int result) override;

private:
    void buildControls();

    const Edition &m_edition;
    const QString m_configPath;
    const Autostart &m_autostart;
    const QString m_exePath;
    RunningSettings &m_running;
    AlarmSoundPlayer &m_player;
    QFileDialog &m_openDialog;
};
