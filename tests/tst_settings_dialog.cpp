/*
 * Tests the settings dialog of both editions with QtTest: its layout and captions, how INI values
 * are shown and clamped when it opens, the order in which "Да" writes keys, updates autostart and
 * announces changes, how failures stop that sequence, closing without saving, the sound chooser
 * and the repeating sound preview. Each test builds its dialog with makeDialog over state that
 * init creates fresh: a temporary folder holding the INI file, an Autostart rooted there, a parent
 * main window and a non-native file dialog. RecordingRunning captures the dialog's announcements
 * and RecordingPlayer captures the sounds it plays. The onCall hook lets a test sample the file
 * and autostart state, or break the file, at any announcement. When run as root, one test reruns
 * this binary as the user "nobody".
 */
#include "core/app_error.h"
#include "core/edition.h"
#include "core/ini_file.h"
#include "platform/alarm_sound.h"
#include "platform/autostart.h"
#include "ui/settings_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

#include <pwd.h>
#include <unistd.h>

#include "test_support.h"

namespace {
// The executables of the two editions, as the tests pair them with Edition::wide() and
// Edition::tall(); to a wide dialog, an autostart entry for kTallExe belongs to the other edition.
const QString kExe = QStringLiteral("/opt/incumon/incumon");
const QString kTallExe = QStringLiteral("/opt/incumon/incumon-tall");

// Records what the dialog announces to the running program, in order; onCall
// runs after each record. `sound` is the running alarm sound the dialog is given.
class RecordingRunning
{
public:
    // Reset in init; makeDialog hands it to each new dialog, which shows it in the sound field and
    // preselects it in the file chooser.
    QString sound = QStringLiteral("running.wav");
    // Each entry reads "Name=value" with bools as 1 or 0; for example, alarmEnablesConfirmed(true,
    // false, true) becomes "AlarmEnables=1,0,1".
    QStringList calls;
    // Runs after the entry is appended, so the current call is already last in calls. Tests use it
    // to sample the INI and autostart state, or to break the INI file at a chosen announcement.
    std::function<void(const QString &call)> onCall;

    // The connections end with the dialog, so makeDialog calls this for every new dialog, and a
    // replaced dialog stops recording.
    void listenTo(SettingsDialog &dialog)
    {
        QObject::connect(&dialog, &SettingsDialog::noDataSignalConfirmed,
                         [this](bool on) { record(QStringLiteral("NoDataSignal=%1").arg(on)); });
        QObject::connect(&dialog, &SettingsDialog::minimizeToTrayConfirmed,
                         [this](bool on) { record(QStringLiteral("MinimizeToTray=%1").arg(on)); });
        QObject::connect(&dialog, &SettingsDialog::statisticsPeriodConfirmed,
                         [this](int minutes) { record(QStringLiteral("StatsPeriod=%1").arg(minutes)); });
        QObject::connect(&dialog, &SettingsDialog::skipDataConfirmed,
                         [this](int skipData) { record(QStringLiteral("SkipData=%1").arg(skipData)); });
        // The three flags keep the signal's order: T1, T2, humidity.
        QObject::connect(&dialog, &SettingsDialog::alarmEnablesConfirmed, [this](bool t1, bool t2, bool hm) {
            record(QStringLiteral("AlarmEnables=%1,%2,%3").arg(t1).arg(t2).arg(hm));
        });
        QObject::connect(&dialog, &SettingsDialog::noDataSoundConfirmed,
                         [this](bool on) { record(QStringLiteral("NoDataSound=%1").arg(on)); });
        QObject::connect(&dialog, &SettingsDialog::alarmSoundConfirmed,
                         [this](const QString &path) { record(QStringLiteral("AlarmSound=") + path); });
        QObject::connect(&dialog, &SettingsDialog::alarmSoundIntervalConfirmed,
                         [this](int seconds) { record(QStringLiteral("AlarmSoundInterval=%1").arg(seconds)); });
    }

private:
    void record(const QString &call)
    {
        calls << call;
        if (onCall)
            onCall(call);
    }
};

// A control of the dialog by its designed name; null when there is none.
template <typename Control>
Control *control(const QObject *dialog, const char *name)
{
    // findChild searches recursively, so members of the group boxes are found as well as the
    // dialog's direct children.
    return dialog->findChild<Control *>(QLatin1String(name));
}

// Records each path the dialog asks to play instead of sounding it, so the preview tests can count
// repeats.
class RecordingPlayer : public AlarmSoundPlayer
{
public:
    QStringList played;
    void play(const QString &path) override { played << path; }
};

// Both members point at string literals and go to IniFile as section and key.
struct Key
{
    const char *section;
    const char *name;
};

// The confirmation's keys in the order they must be written.
QList<Key> confirmKeys(bool withNoDataSound)
{
    // Only withNoDataSound adds the third key, so the wide edition's list has 11 keys and the tall
    // one's 10.
    QList<Key> keys{{"ComPort1", "OpenStart"}, {"ComPort1", "SignalOffData"}};
    if (withNoDataSound)
        keys.append(Key{"ComPort1", "SignalOffDataSound"});
    keys.append(QList<Key>{{"Form", "StartInTrey"}, {"Form", "MinToTrey"}, {"Alarm", "TimeSound"}, {"Form", "SkipData"},
                 {"LogFile", "Time"}, {"Alarm", "T1_enable"}, {"Alarm", "T2_enable"}, {"Alarm", "HM_enable"}});
    return keys;
}

// How many of `keys` the file holds, counted from the first; -1 when what it
// holds is not such a leading run.
int writtenPrefix(const IniFile &ini, const QList<Key> &keys)
{
    // Example: for keys A, B, C, a file holding A and B gives 2. One holding A and C stops
    // counting at 1, finds C below and returns -1. A file with none of them gives 0.
    int count = 0;
    while (count < keys.size() && ini.hasKey(keys[count].section, keys[count].name))
        ++count;
    // A key found after the first gap means the keys were not written in list order; -1 can never
    // equal an expected count.
    for (int i = count; i < keys.size(); ++i)
        if (ini.hasKey(keys[i].section, keys[i].name))
            return -1;
    return count;
}

void writeText(const QString &path, const QByteArray &text)
{
    // WriteOnly truncates, so each call replaces the whole file.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

// Each private slot is a test function; a slot with the _data suffix supplies the rows its
// namesake runs once each.
class TestSettingsDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void openingWithoutFile();
    void openingClampsOutOfRange_data();
    void openingClampsOutOfRange();
    void openingNoDataBoxes_data();
    void openingNoDataBoxes();
    void autorunRecognisedAtOpening_data();
    void autorunRecognisedAtOpening();
    void confirmationOrder_data();
    void confirmationOrder();
    void confirmationAutorun();
    void noDataBoxesTall();
    void configWriteFailureStopsAtKey_data();
    void configWriteFailureStopsAtKey();
    void autorunFailureKeepsDialogOpen();
    void autorunWithoutRights();
    void closingWritesNothing();
    void soundChooserCancel();
    void soundChooserOk();
    void previewRepeatsWithChangedTime();
    void closingEndsPreview();

private:
    // The dialog gets the per-test INI path, the given Autostart or m_autostart, the running
    // sound, the recording player and the shared file dialog, with the main window as parent. The
    // Autostart pointer lets a test substitute a broken or restricted one.
    std::unique_ptr<SettingsDialog> makeDialog(const Edition &edition, const QString &exe = kExe,
                                               const Autostart *autostart = nullptr);
    // Nothing creates this file beforehand; tests that need content write it with writeText.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("incumon.ini")); }

    // Recreated in init and destroyed in cleanup, so no state crosses tests; m_running and
    // m_player are plain members, which init resets instead.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<testsupport::ScopedEnv> m_configHome;
    std::unique_ptr<Autostart> m_autostart;
    std::unique_ptr<QWidget> m_mainWindow;
    // Shared with every dialog as its sound chooser. Being non-native, it runs a Qt event loop in
    // which the chooser tests' zero-time timers can read and close it.
    std::unique_ptr<QFileDialog> m_openDialog;
    RecordingRunning m_running;
    RecordingPlayer m_player;
};

void TestSettingsDialog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Both the system-wide and the user's autostart folders are the test's own.
    m_configHome = std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")));
    m_autostart = std::make_unique<Autostart>(m_dir->filePath(QStringLiteral("autostart")));
    m_mainWindow = std::make_unique<QWidget>();
    // The fixed geometry gives the layout test a known centre to compare the dialog's against.
    m_mainWindow->setGeometry(100, 100, 584, 703);
    m_openDialog = std::make_unique<QFileDialog>(m_mainWindow.get());
    m_openDialog->setOption(QFileDialog::DontUseNativeDialog);
    // In ExistingFile mode, accepting succeeds only on an existing file, which is why
    // soundChooserOk writes one first.
    m_openDialog->setFileMode(QFileDialog::ExistingFile);
    // A relative running sound such as "running.wav" is then offered inside this folder, as
    // soundChooserCancel expects.
    m_openDialog->setDirectory(m_dir->path());
    m_running.sound = QStringLiteral("running.wav");
    m_running.calls.clear();
    m_running.onCall = nullptr;
    m_player.played.clear();
}

void TestSettingsDialog::cleanup()
{
    m_running.onCall = nullptr; // it may refer to the finished test's locals
    // The file dialog is a child of the main window; resetting it first keeps the main window's
    // destruction from deleting an object m_openDialog still owns.
    m_openDialog.reset();
    m_mainWindow.reset();
    m_autostart.reset();
    m_configHome.reset();
    // The temporary folder goes last, since the autostart folder and XDG_CONFIG_HOME paths lie
    // inside it.
    m_dir.reset();
}

std::unique_ptr<SettingsDialog> TestSettingsDialog::makeDialog(const Edition &edition, const QString &exe,
                                                               const Autostart *autostart)
{
    auto dialog = std::make_unique<SettingsDialog>(edition, iniPath(), autostart ? *autostart : *m_autostart, exe,
                                                   m_running.sound, m_player, *m_openDialog, m_mainWindow.get());
    m_running.listenTo(*dialog);
    return dialog;
}

void TestSettingsDialog::layout_data()
{
    QTest::addColumn<bool>("tall");
    QTest::newRow("incumon") << false;
    QTest::newRow("incumon-tall") << true;
}

void TestSettingsDialog::layout()
{
    QFETCH(bool, tall);
    auto dialog = makeDialog(tall ? Edition::tall() : Edition::wide());
    // The tall edition places its lower controls 24 pixels higher; dy shifts the expected y of
    // those spin boxes, labels and both group boxes.
    const int dy = tall ? -24 : 0;

    QCOMPARE(dialog->windowTitle(), QStringLiteral("Настойки"));
    const QSize design = tall ? QSize(331, 354) : QSize(334, 366);
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    QCOMPARE(dialog->height(), design.height());
    // A wider stand-in font widens the dialog just enough that no caption is cut.
    if (QFontInfo(dialog->font()).exactMatch())
        QCOMPARE(dialog->width(), design.width());
    else
        QVERIFY(dialog->width() >= design.width());

    // One row per designed control: the widget found, its expected caption (null where it has
    // none) and its geometry. Group members' places are relative to their group box.
    struct Expected
    {
        QWidget *widget;
        QString caption;
        QRect place;
    };
    const QList<Expected> expected{
        {control<QCheckBox>(dialog.get(), "ChBoxAutorun"), "Автозапуск программы", {12, 12, 173, 17}},
        {control<QCheckBox>(dialog.get(), "ChBoxStartInTrey"), "Скрывать в трей при запуске", {12, 32, 189, 17}},
        {control<QCheckBox>(dialog.get(), "ChBoxMinToTrey"), "Сворачивать в трей", {12, 52, 177, 17}},
        {control<QCheckBox>(dialog.get(), "ChBoxOpenComStart"), "Открывать порт при запуске", {12, 72, 177, 17}},
        {control<QCheckBox>(dialog.get(), "ChBoxSignalOffData"), "Сигнализировать при отсутствии данных от инкубатора", {12, 92, 310, 17}},
        {control<QSpinBox>(dialog.get(), "UpDwSkipRx"), QString(), {12, 140 + dy, tall ? 47 : 46, 21}},
        {control<QLabel>(dialog.get(), "LbPropuskRx"), "Через сколько секунд выводить данные на график", {64, 144 + dy, 263, 13}},
        {control<QSpinBox>(dialog.get(), "UpDwTimeSaveFile"), QString(), {12, 168 + dy, tall ? 47 : 46, 21}},
        {control<QLabel>(dialog.get(), "Label3"), "Через сколько минут сохранять статистику", {64, 172 + dy, 224, 13}},
        {control<QGroupBox>(dialog.get(), "GroupBox2"), "Разрешить тревогу от", {12, 196 + dy, 309, 41}},
        {control<QCheckBox>(dialog.get(), "ChBoxT1_en"), "Т1", {8, 16, 65, 17}},
        {control<QCheckBox>(dialog.get(), "ChBoxT2_en"), "Т2", {80, 16, 65, 17}},
        {control<QCheckBox>(dialog.get(), "ChBoxHM_en"), "Влажности", {152, 16, 81, 17}},
        {control<QGroupBox>(dialog.get(), "GroupBox1"), "Звук тревоги", {12, 244 + dy, 309, 77}},
        {control<QLineEdit>(dialog.get(), "EditFileAlarmSound"), QString(), {9, 20, 228, 21}},
        {control<QToolButton>(dialog.get(), "SpBtnFileAlarmSound"), "...", {246, 19, 23, 22}},
        {control<QToolButton>(dialog.get(), "SpBtnPlayAlarm"), QString(), {274, 19, 23, 22}},
        {control<QLabel>(dialog.get(), "Label1"), "Повтор звука через", {8, 52, 101, 13}},
        {control<QSpinBox>(dialog.get(), "UpDown1"), QString(), {116, 48, 41, 21}},
        {control<QLabel>(dialog.get(), "Label2"), "сек.", {164, 52, 21, 13}},
        {control<QPushButton>(dialog.get(), "Button1"), "Да", {128, tall ? 316 : 329, 75, 25}},
    };
    // Captions in a stand-in for the design font may widen their controls to the right.
    const bool designFont = QFontInfo(dialog->font()).exactMatch();
    for (const Expected &e : expected) {
        // findChild gives null for a name the dialog lacks; checking here ends the test before
        // that pointer is used.
        QVERIFY(e.widget);
        const bool hasCaption = qobject_cast<QCheckBox *>(e.widget) || qobject_cast<QLabel *>(e.widget);
        // With the design font, or for controls without a caption, the geometry must match
        // exactly. Otherwise a captioned control keeps its place and height and may only grow
        // rightwards, staying inside its parent.
        if (designFont || !hasCaption) {
            QCOMPARE(e.widget->geometry(), e.place);
        } else {
            QCOMPARE(e.widget->pos(), e.place.topLeft());
            QCOMPARE(e.widget->height(), e.place.height());
            QVERIFY(e.widget->width() >= e.place.width());
            QVERIFY(e.widget->geometry().right() < e.widget->parentWidget()->width());
            // Only the dialog's direct children must fit their whole size hint; group members are
            // held just to their group's bounds.
            if (e.widget->parentWidget() == dialog.get())
                QVERIFY2(e.widget->width() >= e.widget->sizeHint().width(), qPrintable(e.caption));
        }
        QString caption;
        if (auto *button = qobject_cast<QAbstractButton *>(e.widget))
            caption = button->text();
        else if (auto *label = qobject_cast<QLabel *>(e.widget))
            caption = label->text();
        else if (auto *group = qobject_cast<QGroupBox *>(e.widget))
            caption = group->title();
        // A QString() expectation is null and skips the text check; every literal caption, "..."
        // included, is compared.
        if (!e.caption.isNull())
            QCOMPARE(caption, e.caption);
    }
    // The group members sit inside their groups.
    QCOMPARE(control<QCheckBox>(dialog.get(), "ChBoxT1_en")->parentWidget(), control<QGroupBox>(dialog.get(), "GroupBox2"));
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDown1")->parentWidget(), control<QGroupBox>(dialog.get(), "GroupBox1"));
    // Т1 and Т2 carry the Cyrillic Т.
    QCOMPARE(control<QCheckBox>(dialog.get(), "ChBoxT1_en")->text(), QString(QChar(0x0422)) + QLatin1Char('1'));

    // Only the wide edition has the no-data sound box, placed below the no-data box at (32, 112).
    if (tall) {
        QVERIFY(!control<QCheckBox>(dialog.get(), "SignalOffDataSound"));
        QVERIFY(!dialog->findChild<QCheckBox *>(QStringLiteral("SignalOffDataSound")));
    } else {
        QVERIFY(control<QCheckBox>(dialog.get(), "SignalOffDataSound"));
        QCOMPARE(control<QCheckBox>(dialog.get(), "SignalOffDataSound")->text(), QStringLiteral("Подавать звуковой сигнал"));
        QCOMPARE(control<QCheckBox>(dialog.get(), "SignalOffDataSound")->pos(), QPoint(32, 112));
    }

    // Ranges and the designed fields' names.
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDwSkipRx")->minimum(), 1);
    // These bounds are the clamping limits that openingClampsOutOfRange expects; for example,
    // SkipData 999 shows as 120.
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDwSkipRx")->maximum(), 120);
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDwTimeSaveFile")->minimum(), 0);
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDwTimeSaveFile")->maximum(), 60);
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDown1")->minimum(), 1);
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDown1")->maximum(), 99);
    // These three fields must exist under these names; only Edit1 is checked further, as the
    // SkipData value in text.
    QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("Edit1")));
    QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("Edit2")));
    QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("EditTimSound")));

    // The play button toggles: pressing it down starts the repeating preview and releasing it
    // stops the preview.
    QVERIFY(control<QToolButton>(dialog.get(), "SpBtnPlayAlarm")->isCheckable());
    QVERIFY(!control<QToolButton>(dialog.get(), "SpBtnPlayAlarm")->icon().isNull());
    // The repeat timer exists from construction but stays idle until a preview starts.
    QVERIFY(!control<QTimer>(dialog.get(), "Timer1")->isActive());
    QCOMPARE(control<QLabel>(dialog.get(), "Label3")->toolTip(), QStringLiteral("0 - не сохранять"));
    QCOMPARE(control<QLabel>(dialog.get(), "LbPropuskRx")->toolTip(),
             QStringLiteral("Через сколько секунд выводить данные на график и статистику.\n"
                            "Работает по принципу: сколько раз пропустить принятые данные\n"
                            "при построении графика."));

    // Centred on the main window.
    m_mainWindow->show();
    // Both windows are shown so that their geometries are final; QTRY_VERIFY polls the event loop
    // until the dialog is visible. The 2-pixel margin allows for rounding when centring.
    dialog->show();
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(qAbs(dialog->geometry().center().x() - m_mainWindow->geometry().center().x()) <= 2);
    QVERIFY(qAbs(dialog->geometry().center().y() - m_mainWindow->geometry().center().y()) <= 2);
}

void TestSettingsDialog::openingWithoutFile()
{
    // The sound field comes from the running sound the dialog is given, since no INI file exists
    // here.
    m_running.sound = QStringLiteral("/snd/newer.wav");
    auto dialog = makeDialog(Edition::wide());
    QVERIFY(!control<QCheckBox>(dialog.get(), "ChBoxAutorun")->isChecked());
    QVERIFY(!control<QCheckBox>(dialog.get(), "ChBoxStartInTrey")->isChecked());
    QVERIFY(!control<QCheckBox>(dialog.get(), "ChBoxMinToTrey")->isChecked());
    QVERIFY(!control<QCheckBox>(dialog.get(), "ChBoxOpenComStart")->isChecked());
    QVERIFY(!control<QCheckBox>(dialog.get(), "ChBoxSignalOffData")->isChecked());
    QVERIFY(!control<QCheckBox>(dialog.get(), "SignalOffDataSound")->isChecked());
    // With no-data signalling off, the sound box starts disabled as well as unticked.
    QVERIFY(!control<QCheckBox>(dialog.get(), "SignalOffDataSound")->isEnabled());
    // Without a file, all three alarm sources default to enabled and the repeat interval to 3
    // seconds.
    QVERIFY(control<QCheckBox>(dialog.get(), "ChBoxT1_en")->isChecked());
    QVERIFY(control<QCheckBox>(dialog.get(), "ChBoxT2_en")->isChecked());
    QVERIFY(control<QCheckBox>(dialog.get(), "ChBoxHM_en")->isChecked());
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDown1")->value(), 3);
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDwSkipRx")->value(), 1); // SkipData 0 shown as the field's lowest value
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDwTimeSaveFile")->value(), 0);
    QCOMPARE(control<QLineEdit>(dialog.get(), "EditFileAlarmSound")->text(), QStringLiteral("/snd/newer.wav"));
    QVERIFY(m_running.calls.isEmpty());
    QVERIFY(!QFile::exists(iniPath())); // opening never writes
}

void TestSettingsDialog::openingClampsOutOfRange_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("timeSound");
    QTest::addColumn<int>("skipData");
    QTest::addColumn<int>("statsPeriod");

    // Zero and negative values rise to each field's lowest value (1, 1, 0) and oversized ones fall
    // to its highest (99, 120, 60). "$0A" and "0x1F" read as hexadecimal 10 and 31.
    QTest::newRow("zeros") << QByteArray("[Alarm]\nTimeSound=0\n[Form]\nSkipData=0\n[LogFile]\nTime=0\n") << 1 << 1 << 0;
    QTest::newRow("too large") << QByteArray("[Alarm]\nTimeSound=150\n[Form]\nSkipData=999\n[LogFile]\nTime=999\n")
                               << 99 << 120 << 60;
    QTest::newRow("negative") << QByteArray("[Alarm]\nTimeSound=-4\n[Form]\nSkipData=-3\n[LogFile]\nTime=-1\n")
                              << 1 << 1 << 0;
    QTest::newRow("in range, hex") << QByteArray("[Alarm]\nTimeSound=$0A\n[Form]\nSkipData=0x1F\n[LogFile]\nTime=5\n")
                                   << 10 << 31 << 5;
}

void TestSettingsDialog::openingClampsOutOfRange()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, timeSound);
    QFETCH(int, skipData);
    QFETCH(int, statsPeriod);
    // Written before makeDialog, because the dialog reads the file when it is constructed.
    writeText(iniPath(), ini);

    auto dialog = makeDialog(Edition::wide());
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDown1")->value(), timeSound);
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDwSkipRx")->value(), skipData);
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDwTimeSaveFile")->value(), statsPeriod);
    // Edit1 repeats SkipData as text, e.g. "31" for the hexadecimal row.
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), QString::number(skipData));

    // "Да" writes what the fields show.
    dialog->confirm();
    const IniFile file(iniPath());
    // The -100 default lies outside every range, so an absent key fails the comparison instead of
    // matching a default.
    QCOMPARE(file.readInteger("Alarm", "TimeSound", -100), timeSound);
    QCOMPARE(file.readInteger("Form", "SkipData", -100), skipData);
    QCOMPARE(file.readInteger("LogFile", "Time", -100), statsPeriod);
}

void TestSettingsDialog::openingNoDataBoxes_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("signal");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("soundEnabled");

    // The last row shows that a stored sound flag is shown unticked and disabled while
    // SignalOffData is 0.
    QTest::newRow("both on") << QByteArray("[ComPort1]\nSignalOffData=1\nSignalOffDataSound=1\n") << true << true << true;
    QTest::newRow("signal only") << QByteArray("[ComPort1]\nSignalOffData=1\nSignalOffDataSound=0\n") << true << false
                                 << true;
    QTest::newRow("sound without signal") << QByteArray("[ComPort1]\nSignalOffData=0\nSignalOffDataSound=1\n")
                                          << false << false << false;
}

void TestSettingsDialog::openingNoDataBoxes()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, signal);
    QFETCH(bool, sound);
    QFETCH(bool, soundEnabled);
    writeText(iniPath(), ini);

    auto dialog = makeDialog(Edition::wide());
    QCOMPARE(control<QCheckBox>(dialog.get(), "ChBoxSignalOffData")->isChecked(), signal);
    QCOMPARE(control<QCheckBox>(dialog.get(), "SignalOffDataSound")->isChecked(), sound);
    QCOMPARE(control<QCheckBox>(dialog.get(), "SignalOffDataSound")->isEnabled(), soundEnabled);

    // Unticking the no-data box unticks and disables the sound box; ticking it
    // again enables the sound box as it stands.
    control<QCheckBox>(dialog.get(), "ChBoxSignalOffData")->setChecked(true);
    // setChecked without a click already enables the sound box, so the dialog reacts to the state
    // change itself, not only to clicks.
    QVERIFY(control<QCheckBox>(dialog.get(), "SignalOffDataSound")->isEnabled());
    control<QCheckBox>(dialog.get(), "SignalOffDataSound")->setChecked(true);
    control<QCheckBox>(dialog.get(), "ChBoxSignalOffData")->click();
    QVERIFY(!control<QCheckBox>(dialog.get(), "SignalOffDataSound")->isChecked());
    QVERIFY(!control<QCheckBox>(dialog.get(), "SignalOffDataSound")->isEnabled());
    control<QCheckBox>(dialog.get(), "ChBoxSignalOffData")->click();
    QVERIFY(control<QCheckBox>(dialog.get(), "SignalOffDataSound")->isEnabled());
    // Enabling the box again does not restore the tick it had before.
    QVERIFY(!control<QCheckBox>(dialog.get(), "SignalOffDataSound")->isChecked());

    // "Да" after unticking writes 0 for both.
    control<QCheckBox>(dialog.get(), "SignalOffDataSound")->setChecked(true);
    control<QCheckBox>(dialog.get(), "ChBoxSignalOffData")->click();
    dialog->confirm();
    const IniFile file(iniPath());
    // The "?" default tells an absent key apart from a written "0".
    QCOMPARE(file.readString("ComPort1", "SignalOffData", "?"), QStringLiteral("0"));
    QCOMPARE(file.readString("ComPort1", "SignalOffDataSound", "?"), QStringLiteral("0"));
    // The forced-off sound box is also announced, as "NoDataSound=0".
    QVERIFY(m_running.calls.contains(QStringLiteral("NoDataSound=0")));
}

void TestSettingsDialog::autorunRecognisedAtOpening_data()
{
    QTest::addColumn<QString>("entryFor");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("this executable") << kExe << true;
    QTest::newRow("other edition") << kTallExe << false;
    QTest::newRow("none") << QString() << false;
}

void TestSettingsDialog::autorunRecognisedAtOpening()
{
    QFETCH(QString, entryFor);
    QFETCH(bool, ticked);
    // An empty row leaves the autostart folder without any entry.
    if (!entryFor.isEmpty())
        m_autostart->enable(entryFor);
    auto dialog = makeDialog(Edition::wide());
    // Only an entry naming this executable ticks the box; the tall edition's entry leaves it
    // unticked.
    QCOMPARE(control<QCheckBox>(dialog.get(), "ChBoxAutorun")->isChecked(), ticked);
}

void TestSettingsDialog::confirmationOrder_data()
{
    QTest::addColumn<bool>("tall");
    QTest::newRow("incumon") << false;
    QTest::newRow("incumon-tall") << true;
}

void TestSettingsDialog::confirmationOrder()
{
    QFETCH(bool, tall);
    // The wide edition writes the extra no-data sound key, hence !tall.
    const QList<Key> keys = confirmKeys(!tall);
    auto dialog = makeDialog(tall ? Edition::tall() : Edition::wide(), tall ? kTallExe : kExe);
    dialog->show();

    // Every field gets a non-default value, so each written key and announcement differs from what
    // an untouched dialog holds.
    control<QCheckBox>(dialog.get(), "ChBoxAutorun")->setChecked(true);
    control<QCheckBox>(dialog.get(), "ChBoxStartInTrey")->setChecked(true);
    control<QCheckBox>(dialog.get(), "ChBoxMinToTrey")->setChecked(true);
    control<QCheckBox>(dialog.get(), "ChBoxOpenComStart")->setChecked(true);
    control<QCheckBox>(dialog.get(), "ChBoxSignalOffData")->setChecked(true);
    if (!tall)
        control<QCheckBox>(dialog.get(), "SignalOffDataSound")->setChecked(true);
    control<QSpinBox>(dialog.get(), "UpDwSkipRx")->setValue(7);
    control<QSpinBox>(dialog.get(), "UpDwTimeSaveFile")->setValue(5);
    control<QCheckBox>(dialog.get(), "ChBoxT2_en")->setChecked(false);
    control<QLineEdit>(dialog.get(), "EditFileAlarmSound")->setText(QStringLiteral("/snd/чужой звук.wav"));
    control<QSpinBox>(dialog.get(), "UpDown1")->setValue(10);

    // At each announcement: how many of the keys are in the file, and whether autostart is set.
    const IniFile ini(iniPath());
    // Each entry reads "<announcement> <keys written so far> <autostart 1/0>", e.g. "SkipData 8 0"
    // for the wide edition. The one IniFile built above reports growing counts, so it rereads the
    // file on each query.
    QStringList states;
    m_running.onCall = [&](const QString &call) {
        states << QStringLiteral("%1 %2 %3")
                      .arg(call.section('=', 0, 0))
                      .arg(writtenPrefix(ini, keys))
                      .arg(m_autostart->isEnabledFor(tall ? kTallExe : kExe));
    };
    control<QPushButton>(dialog.get(), "Button1")->click();

    const int n = keys.size();
    // Traced for the wide edition (11 keys): OpenStart, SignalOffData and SignalOffDataSound
    // precede NoDataSignal (3). StartInTrey and MinToTrey precede MinimizeToTray (5). TimeSound,
    // SkipData and Time precede both StatsPeriod and SkipData (8), and the three enables precede
    // AlarmEnables (11). The tall edition lacks the third key: 2, 4, 7, 7, 10.
    const int afterStep2 = tall ? 2 : 3;
    QStringList expected{QStringLiteral("NoDataSignal %1 0").arg(afterStep2),
                         QStringLiteral("MinimizeToTray %1 0").arg(afterStep2 + 2),
                         QStringLiteral("StatsPeriod %1 0").arg(afterStep2 + 5),
                         QStringLiteral("SkipData %1 0").arg(afterStep2 + 5),
                         QStringLiteral("AlarmEnables %1 0").arg(n)};
    if (!tall)
        expected << QStringLiteral("NoDataSound %1 0").arg(n);
    // Autostart reads 1 only from AlarmSound on, so it is set after every key is written and
    // before the sound and its interval are announced.
    expected << QStringLiteral("AlarmSound %1 1").arg(n) << QStringLiteral("AlarmSoundInterval %1 1").arg(n);
    QCOMPARE(states, expected);

    // AlarmEnables is 1,0,1 because only T2 was unticked.
    QStringList calls{"NoDataSignal=1", "MinimizeToTray=1", "StatsPeriod=5", "SkipData=7", "AlarmEnables=1,0,1"};
    if (!tall)
        calls << "NoDataSound=1";
    calls << QStringLiteral("AlarmSound=/snd/чужой звук.wav") << "AlarmSoundInterval=10";
    QCOMPARE(m_running.calls, calls);

    QCOMPARE(ini.readString("ComPort1", "OpenStart", "?"), QStringLiteral("1"));
    QCOMPARE(ini.readString("ComPort1", "SignalOffData", "?"), QStringLiteral("1"));
    QCOMPARE(ini.hasKey("ComPort1", "SignalOffDataSound"), !tall);
    QCOMPARE(ini.readString("Form", "StartInTrey", "?"), QStringLiteral("1"));
    QCOMPARE(ini.readString("Form", "MinToTrey", "?"), QStringLiteral("1"));
    QCOMPARE(ini.readString("Alarm", "TimeSound", "?"), QStringLiteral("10"));
    QCOMPARE(ini.readString("Form", "SkipData", "?"), QStringLiteral("7"));
    QCOMPARE(ini.readString("LogFile", "Time", "?"), QStringLiteral("5"));
    QCOMPARE(ini.readString("Alarm", "T1_enable", "?"), QStringLiteral("1"));
    QCOMPARE(ini.readString("Alarm", "T2_enable", "?"), QStringLiteral("0"));
    QCOMPARE(ini.readString("Alarm", "HM_enable", "?"), QStringLiteral("1"));
    // The sound path waits for the main window's close.
    QVERIFY(!ini.hasKey("Alarm", "Sound"));

    // Confirming accepts and hides the dialog, which was shown above for this check.
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
}

void TestSettingsDialog::confirmationAutorun()
{
    // Unticked: the entry goes, even when it names the other edition.
    m_autostart->enable(kTallExe);
    auto dialog = makeDialog(Edition::wide());
    // The entry names kTallExe, so a wide dialog shows the box unticked.
    QVERIFY(!control<QCheckBox>(dialog.get(), "ChBoxAutorun")->isChecked());
    dialog->confirm();
    // entryPath is the same whichever executable the entry names, so its absence shows removal.
    QVERIFY(!QFile::exists(m_autostart->entryPath()));

    // Ticked over the other edition's entry: rewritten for this executable.
    m_autostart->enable(kTallExe);
    // Assigning a new dialog destroys the previous one, together with its connections.
    dialog = makeDialog(Edition::wide());
    control<QCheckBox>(dialog.get(), "ChBoxAutorun")->setChecked(true);
    dialog->confirm();
    QVERIFY(m_autostart->isEnabledFor(kExe));
    QVERIFY(!m_autostart->isEnabledFor(kTallExe));
}

void TestSettingsDialog::noDataBoxesTall()
{
    // The file holds both no-data keys, although the tall edition has no sound box.
    writeText(iniPath(), "[ComPort1]\nSignalOffData=1\nSignalOffDataSound=1\n");
    auto dialog = makeDialog(Edition::tall());
    QVERIFY(control<QCheckBox>(dialog.get(), "ChBoxSignalOffData")->isChecked());
    control<QCheckBox>(dialog.get(), "ChBoxSignalOffData")->click(); // nothing hangs on it
    QVERIFY(!control<QCheckBox>(dialog.get(), "ChBoxSignalOffData")->isChecked());
    dialog->confirm();
    const IniFile ini(iniPath());
    QCOMPARE(ini.readString("ComPort1", "SignalOffData", "?"), QStringLiteral("0"));
    // The key of the other edition is left as it was.
    QCOMPARE(ini.readString("ComPort1", "SignalOffDataSound", "?"), QStringLiteral("1"));
    // The tall edition never announces the no-data sound.
    for (const QString &call : std::as_const(m_running.calls))
        QVERIFY2(!call.startsWith(QStringLiteral("NoDataSound")), qPrintable(call));
}

void TestSettingsDialog::configWriteFailureStopsAtKey_data()
{
    QTest::addColumn<QString>("breakAfter"); // the application after which the file can no longer be written
    QTest::addColumn<QStringList>("calls");

    // Each row is named after the first key whose write fails. An empty breakAfter breaks the file
    // before confirming, so OpenStart fails and nothing is announced; "SkipData" breaks it after
    // that announcement, when T1_enable comes next. Unticked boxes announce 0, and SkipData its
    // lowest value, 1.
    QTest::newRow("first key") << QString() << QStringList();
    QTest::newRow("StartInTrey") << "NoDataSignal" << QStringList{"NoDataSignal=0"};
    QTest::newRow("TimeSound") << "MinimizeToTray" << QStringList{"NoDataSignal=0", "MinimizeToTray=0"};
    QTest::newRow("T1_enable") << "SkipData"
                               << QStringList{"NoDataSignal=0", "MinimizeToTray=0", "StatsPeriod=0", "SkipData=1"};
}

void TestSettingsDialog::configWriteFailureStopsAtKey()
{
    QFETCH(QString, breakAfter);
    QFETCH(QStringList, calls);

    // An unticked box would remove this other-edition entry, so its survival shows that
    // confirmation stopped before the autostart step.
    m_autostart->enable(kTallExe);
    auto dialog = makeDialog(Edition::wide());
    // Shown so that the final isVisible check shows the failure keeps the dialog open.
    dialog->show();
    // A configuration that cannot be written, even by root: its name taken by a folder.
    auto breakFile = [this] {
        // Removing first lets mkdir take the name whether or not earlier keys already created the
        // file.
        QFile::remove(iniPath());
        QVERIFY(QDir().mkdir(iniPath()));
    };
    if (breakAfter.isEmpty())
        breakFile();
    m_running.onCall = [&](const QString &call) {
        // Matching the name plus '=' breaks the file right after that announcement, before the
        // next key is written.
        if (call.startsWith(breakAfter + QLatin1Char('=')))
            breakFile();
    };

    // confirm reports the failure by throwing AppError whose message holds the path with native
    // separators; QFAIL catches a run that does not throw.
    try {
        dialog->confirm();
        QFAIL("no error");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(iniPath()));
    }
    // The calls end with breakAfter's announcement: nothing is announced after a failed write.
    QCOMPARE(m_running.calls, calls);
    QVERIFY(dialog->isVisible());
    QVERIFY(m_autostart->isEnabledFor(kTallExe)); // the autostart step was not reached
}

void TestSettingsDialog::autorunFailureKeepsDialogOpen()
{
    // "plain" is a regular file, so no folder can be created beneath it.
    writeText(m_dir->filePath("plain"), "x");
    // Neither the system-wide nor the user's folder can be made.
    const Autostart broken(m_dir->filePath("plain/autostart"), m_dir->filePath("plain/config/autostart"));
    auto dialog = makeDialog(Edition::wide(), kExe, &broken);
    dialog->show();
    control<QCheckBox>(dialog.get(), "ChBoxAutorun")->setChecked(true);
    control<QLineEdit>(dialog.get(), "EditFileAlarmSound")->setText(QStringLiteral("new.wav"));
    control<QSpinBox>(dialog.get(), "UpDown1")->setValue(20);

    try {
        dialog->confirm();
        QFAIL("no error");
    } catch (const AppError &error) {
        // The message names the user folder, the second path given.
        QCOMPARE(error.message(), QStringLiteral("Failed to create key ") + m_dir->filePath("plain/config/autostart"));
    }
    // Steps up to the alarm enables were written and applied; the sound and its timer were not.
    const IniFile ini(iniPath());
    // All 11 wide keys were written in order before autostart failed.
    QCOMPARE(writtenPrefix(ini, confirmKeys(true)), confirmKeys(true).size());
    // Six announcements, NoDataSignal through NoDataSound, and none for the sound or its interval.
    QCOMPARE(m_running.calls.size(), 6);
    QCOMPARE(m_running.calls.last(), QStringLiteral("NoDataSound=0"));
    QVERIFY(dialog->isVisible());

    // Unticking and confirming again completes the confirmation.
    m_running.calls.clear();
    control<QCheckBox>(dialog.get(), "ChBoxAutorun")->setChecked(false);
    dialog->confirm();
    // calls was cleared, so the second confirm records all eight announcements again; mid(6) keeps
    // the two that the failed attempt never reached.
    QCOMPARE(m_running.calls.mid(6), (QStringList{"AlarmSound=new.wav", "AlarmSoundInterval=20"}));
    QVERIFY(!dialog->isVisible());
}

namespace {
// Set for the copy of this test that runs as a user without rights: the
// system-wide autostart folder that root prepared for it.
constexpr char SystemFolderVariable[] = "INCUMON_TEST_SYSTEM_AUTOSTART";

// Runs this test's autorunWithoutRights() as "nobody" against a system-wide
// folder that root owns and that holds an entry for kExe; the copy of the test
// finds the folder in SystemFolderVariable and its own $XDG_CONFIG_HOME.
void runWithoutRightsAsNobody()
{
    // getpwnam gives the uid and gid that chown needs below.
    const passwd *nobody = ::getpwnam("nobody");
    QVERIFY2(nobody, "no user \"nobody\" on this system");
    // runuser switches to another user without a password when the caller is root.
    const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"), {"/usr/sbin", "/sbin", "/usr/bin"});
    QVERIFY2(!runuser.isEmpty(), "runuser (util-linux) is missing");

    QTemporaryDir shared;
    QVERIFY(shared.isValid());
    // Read-write-execute for the owner and read-execute for group and others, so nobody can enter
    // the shared folder and run the copied binary.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(shared.path(), open));
    const QString system = shared.filePath(QStringLiteral("etc/xdg/autostart"));
    // Root creates the system-wide entry for kExe; the second folder keeps root's user entry out
    // of nobody's config.
    Autostart(system, shared.filePath(QStringLiteral("root-config"))).enable(kExe);
    // The bytes are kept so that afterwards the test can show nobody's run left them unchanged.
    const QByteArray systemEntry = testsupport::ReadBytes(system + QStringLiteral("/Инкубатор.desktop"));
    QVERIFY(!systemEntry.isEmpty());

    const QString home = shared.filePath(QStringLiteral("home"));
    // home and its run folder must belong to nobody, so the copy can create its config folder
    // there.
    QVERIFY(QDir().mkpath(home + QStringLiteral("/run")));
    for (const QString &path : {home, home + QStringLiteral("/run")})
        QCOMPARE(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    // Owner-only access on the runtime folder, which Qt expects of XDG_RUNTIME_DIR.
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                             | QFileDevice::ExeOwner);
    // Where nobody can run it from, whoever owns the build folder.
    const QString copy = shared.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QVERIFY(QFile::setPermissions(copy, open));

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // env -i starts the copy with only these variables: its own home, config and runtime folders,
    // a UTF-8 locale for the Cyrillic file name, the offscreen platform, no session bus and the
    // system folder. The last argument runs only autorunWithoutRights.
    child.start(runuser, {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), QStringLiteral("env"),
                          QStringLiteral("-i"), QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("HOME=") + home,
                          QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/config"),
                          QStringLiteral("XDG_RUNTIME_DIR=") + home + QStringLiteral("/run"),
                          QStringLiteral("LC_ALL=C.UTF-8"), QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                          QStringLiteral("DBUS_SESSION_BUS_ADDRESS=disabled:"),
                          QLatin1String(SystemFolderVariable) + QLatin1Char('=') + system, copy,
                          QStringLiteral("autorunWithoutRights")});
    // Waits up to 120 seconds.
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // Exit code 0 alone would not show that this function ran; its PASS line does.
    QVERIFY2(output.contains("PASS   : TestSettingsDialog::autorunWithoutRights()"), output.constData());
    // The entry nobody could change is as root left it, and alone.
    QCOMPARE(testsupport::ReadBytes(system + QStringLiteral("/Инкубатор.desktop")), systemEntry);
    // Counting hidden entries too shows that nothing was created beside the entry.
    QCOMPARE(QDir(system).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
}
} // namespace

// A user who may not change the system-wide entry (run as "nobody" beside a
// folder root owns, which holds an entry for this executable): the box shows
// it unticked and "Да" leaves it alone without failing; ticking makes the
// user's own entry, the box then shows it, and unticking removes it again.
void TestSettingsDialog::autorunWithoutRights()
{
    // Root may change the system-wide entry, so as root the test reruns itself as nobody instead.
    if (::geteuid() == 0) {
        runWithoutRightsAsNobody();
        return;
    }
    // Without rights here: the copy started above, or a developer's own account.
    QString system = qEnvironmentVariable(SystemFolderVariable);
    // Outside that rerun, the test builds its own system folder holding an entry for kExe and
    // leaves the owner only read and execute permission.
    if (system.isEmpty()) {
        system = m_dir->filePath(QStringLiteral("etc/xdg/autostart"));
        Autostart(system).enable(kExe);
        QVERIFY(QFile::setPermissions(system, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // With one folder given, the user folder comes from XDG_CONFIG_HOME, as the userEntryPath
    // check confirms.
    const Autostart autostart(system);
    const QString userEntry = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/Инкубатор.desktop");
    QCOMPARE(autostart.userEntryPath(), userEntry);
    QVERIFY(!autostart.canChangeSystemEntry());
    const QByteArray systemEntry = testsupport::ReadBytes(autostart.entryPath());
    // The system entry names this executable, yet the box must show it unticked.
    QVERIFY(systemEntry.contains("Exec=\"/opt/incumon/incumon\""));

    auto dialog = makeDialog(Edition::wide(), kExe, &autostart);
    QVERIFY(!control<QCheckBox>(dialog.get(), "ChBoxAutorun")->isChecked());
    // Confirming while unticked must accept without touching the entry it cannot change.
    dialog->confirm();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    dialog = makeDialog(Edition::wide(), kExe, &autostart);
    control<QCheckBox>(dialog.get(), "ChBoxAutorun")->setChecked(true);
    dialog->confirm();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // Ticking writes a user entry whose Exec line holds the executable path in quotes.
    QVERIFY(testsupport::ReadBytes(userEntry).contains("\nExec=\"/opt/incumon/incumon\"\n"));

    dialog = makeDialog(Edition::wide(), kExe, &autostart);
    // A fresh dialog recognises the user's own entry and ticks the box.
    QVERIFY(control<QCheckBox>(dialog.get(), "ChBoxAutorun")->isChecked());
    control<QCheckBox>(dialog.get(), "ChBoxAutorun")->setChecked(false);
    dialog->confirm();
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!QFileInfo::exists(userEntry));
    QCOMPARE(testsupport::ReadBytes(autostart.entryPath()), systemEntry);

    // Write permission goes back only to a folder this run made, so the temporary folder can be
    // deleted.
    if (qEnvironmentVariableIsEmpty(SystemFolderVariable))
        QFile::setPermissions(system, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestSettingsDialog::closingWritesNothing()
{
    // The entry ticks the box at opening, so unticking it is a change that closing must not apply.
    m_autostart->enable(kExe);
    auto dialog = makeDialog(Edition::wide());
    dialog->show();
    QVERIFY(control<QCheckBox>(dialog.get(), "ChBoxAutorun")->isChecked());
    control<QCheckBox>(dialog.get(), "ChBoxAutorun")->setChecked(false);
    control<QCheckBox>(dialog.get(), "ChBoxMinToTrey")->setChecked(true);
    control<QSpinBox>(dialog.get(), "UpDwTimeSaveFile")->setValue(9);
    control<QLineEdit>(dialog.get(), "EditFileAlarmSound")->setText(QStringLiteral("other.wav"));

    QVERIFY(dialog->close()); // the close box
    QVERIFY(!dialog->isVisible());
    // The close box counts as rejection.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!QFile::exists(iniPath()));
    QVERIFY(m_running.calls.isEmpty());
    QVERIFY(m_autostart->isEnabledFor(kExe));

    dialog = makeDialog(Edition::wide());
    dialog->show();
    // Escape on a shown dialog also closes it, writing and announcing nothing.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!QFile::exists(iniPath()));
    QVERIFY(m_running.calls.isEmpty());
}

void TestSettingsDialog::soundChooserCancel()
{
    m_running.sound = QStringLiteral("running.wav");
    auto dialog = makeDialog(Edition::wide());
    control<QLineEdit>(dialog.get(), "EditFileAlarmSound")->setText(QStringLiteral("/typed/in/edit.wav"));

    QStringList filtersWhileOpen;
    QStringList fileWhileOpen;
    // The chooser runs modally inside the click. A zero-time timer bound to it fires within that
    // loop, records what the chooser offers and rejects it, so the click returns.
    QTimer::singleShot(0, m_openDialog.get(), [&] {
        filtersWhileOpen = m_openDialog->nameFilters();
        fileWhileOpen = m_openDialog->selectedFiles();
        m_openDialog->reject();
    });
    control<QToolButton>(dialog.get(), "SpBtnFileAlarmSound")->click();

    QCOMPARE(filtersWhileOpen, QStringList{QStringLiteral("wav (*.wav)")});
    // The chooser offers the relative running sound inside the folder that init set, not the typed
    // text.
    QCOMPARE(fileWhileOpen, QStringList{QDir(m_dir->path()).filePath(QStringLiteral("running.wav"))});
    QCOMPARE(control<QLineEdit>(dialog.get(), "EditFileAlarmSound")->text(), QStringLiteral("/typed/in/edit.wav"));
    // The dialog restores the shared chooser's default filter after use.
    QCOMPARE(m_openDialog->nameFilters(), QStringList{QFileDialog::tr("All Files (*)")});
    QVERIFY(m_running.calls.isEmpty());
}

void TestSettingsDialog::soundChooserOk()
{
    const QString chosen = m_dir->filePath(QStringLiteral("тревога.wav"));
    // In ExistingFile mode, accepting needs a file that exists.
    writeText(chosen, "RIFF");
    m_running.sound = chosen;
    auto dialog = makeDialog(Edition::wide());
    control<QLineEdit>(dialog.get(), "EditFileAlarmSound")->setText(QStringLiteral("edit.wav"));

    // OK on the offered file, which must be the running sound.
    QTimer::singleShot(0, m_openDialog.get(), [&] {
        // Any other selection is rejected, so the click still returns and the comparison below
        // fails instead of waiting.
        if (m_openDialog->selectedFiles() == QStringList{chosen})
            QMetaObject::invokeMethod(m_openDialog.get(), "accept");
        else
            m_openDialog->reject();
    });
    control<QToolButton>(dialog.get(), "SpBtnFileAlarmSound")->click();

    // Accepting replaces the field with the chosen path.
    QCOMPARE(control<QLineEdit>(dialog.get(), "EditFileAlarmSound")->text(), chosen);
    QCOMPARE(m_openDialog->nameFilters(), QStringList{QFileDialog::tr("All Files (*)")});
    QVERIFY(m_running.calls.isEmpty()); // nothing changes before "Да"
}

void TestSettingsDialog::previewRepeatsWithChangedTime()
{
    auto dialog = makeDialog(Edition::wide());
    control<QLineEdit>(dialog.get(), "EditFileAlarmSound")->setText(QStringLiteral("/snd/preview.wav"));
    QCOMPARE(control<QSpinBox>(dialog.get(), "UpDown1")->value(), 3);

    // Pressing the button plays once immediately and starts the timer at the interval in
    // milliseconds: 3 s gives 3000.
    control<QToolButton>(dialog.get(), "SpBtnPlayAlarm")->click(); // down
    QVERIFY(control<QToolButton>(dialog.get(), "SpBtnPlayAlarm")->isChecked());
    QCOMPARE(m_player.played, QStringList{QStringLiteral("/snd/preview.wav")});
    QVERIFY(control<QTimer>(dialog.get(), "Timer1")->isActive());
    QCOMPARE(control<QTimer>(dialog.get(), "Timer1")->interval(), 3000);

    // The changed time waits for the next repeat, which still comes after 3 s.
    control<QSpinBox>(dialog.get(), "UpDown1")->setValue(10);
    // Changing the spin box leaves the running timer's interval as it was.
    QCOMPARE(control<QTimer>(dialog.get(), "Timer1")->interval(), 3000);
    // Allows up to 20 s for the second play, due 3 s after the first; by then the timer has taken
    // the new 10 s, 10000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(m_player.played.size(), 2, 20000);
    QCOMPARE(control<QTimer>(dialog.get(), "Timer1")->interval(), 10000);
    QVERIFY(control<QTimer>(dialog.get(), "Timer1")->isActive());

    control<QToolButton>(dialog.get(), "SpBtnPlayAlarm")->click(); // up
    QVERIFY(!control<QToolButton>(dialog.get(), "SpBtnPlayAlarm")->isChecked());
    QVERIFY(!control<QTimer>(dialog.get(), "Timer1")->isActive());
    // Releasing the button plays nothing.
    QCOMPARE(m_player.played.size(), 2);
    QVERIFY(m_running.calls.isEmpty());
}

void TestSettingsDialog::closingEndsPreview()
{
    auto dialog = makeDialog(Edition::wide());
    dialog->show();
    // A 1-second interval, so if the timer survived the reject, the 1.5-second wait below would
    // see at least one more play.
    control<QSpinBox>(dialog.get(), "UpDown1")->setValue(1);
    control<QToolButton>(dialog.get(), "SpBtnPlayAlarm")->click();
    QVERIFY(control<QTimer>(dialog.get(), "Timer1")->isActive());
    // reject closes the dialog without confirming it.
    dialog->reject();
    QVERIFY(!control<QTimer>(dialog.get(), "Timer1")->isActive());
    QVERIFY(!control<QToolButton>(dialog.get(), "SpBtnPlayAlarm")->isChecked());
    const int played = m_player.played.size();
    QTest::qWait(1500);
    QCOMPARE(m_player.played.size(), played);
}

// QTEST_MAIN creates the application and runs every slot; a function name on the command line runs
// only that one, as runWithoutRightsAsNobody relies on.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
