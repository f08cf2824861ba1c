#include "core/app_error.h"
#include "core/edition.h"
#include "core/ini_file.h"
#include "platform/alarm_sound.h"
#include "platform/autostart.h"
#include "ui/form_settings.h"
#include "ui/running_settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
const QString kExe = QStringLiteral("/opt/incumon/incumon");
const QString kTallExe = QStringLiteral("/opt/incumon/incumon-tall");

// Records what the dialog applies, in order; onCall runs after each record.
class RecordingRunning : public RunningSettings
{
public:
    // Handed out by alarmSound(); the dialog shows it at opening and offers it in the file
    // chooser. init() resets it to this relative name.
    QString sound = QStringLiteral("running.wav");
    // Each entry is "Name=value", so tests can compare whole sequences or match a prefix such as
    // "NoDataSound".
    QStringList calls;
    // Lets a test look at the file or break it at the moment of a given application. Lambdas set
    // here capture test locals, which is why cleanup() clears it.
    std::function<void(const QString &call)> onCall;

    QString alarmSound() const override { return sound; }
    void setNoDataSignal(bool on) override { record(QStringLiteral("NoDataSignal=%1").arg(on)); }
    void setMinimizeToTray(bool on) override { record(QStringLiteral("MinimizeToTray=%1").arg(on)); }
    void setStatsPeriod(int minutes) override { record(QStringLiteral("StatsPeriod=%1").arg(minutes)); }
    void setSkipData(int skipData) override { record(QStringLiteral("SkipData=%1").arg(skipData)); }
    void setAlarmEnables(bool t1, bool t2, bool hm) override
    {
        record(QStringLiteral("AlarmEnables=%1,%2,%3").arg(t1).arg(t2).arg(hm));
    }
    void setNoDataSound(bool on) override { record(QStringLiteral("NoDataSound=%1").arg(on)); }
    void setAlarmSound(const QString &path) override { record(QStringLiteral("AlarmSound=") + path); }
    void setAlarmSoundIntervalSeconds(int seconds) override
    {
        record(QStringLiteral("AlarmSoundInterval=%1").arg(seconds));
    }

private:
    // Appends before calling onCall, so a hook that throws or inspects calls already sees the
    // current entry.
    void record(const QString &call)
    {
        calls << call;
        if (onCall)
            onCall(call);
    }
};

// Keeps every path the dialog asks to play instead of making a sound, so preview tests can count
// repeats.
class RecordingPlayer : public AlarmSoundPlayer
{
public:
    QStringList played;
    void play(const QString &path) override { played << path; }
};

// Plain char pointers, so the initialiser lists in confirmKeys stay short; IniFile is called with
// them directly.
struct Key
{
    const char *section;
    const char *name;
};

// The confirmation's keys in the order they must be written.
QList<Key> confirmKeys(bool withNoDataSound)
{
    // The sound key is added only for the edition that has the sound box. That gives 11 keys for
    // the wide edition and 10 for the tall one.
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
    // Example: if the file holds the first three keys and nothing after them, the loop stops at 3,
    // the scan finds none later, and 3 comes back. If the fifth key is also present, -1 comes
    // back.
    int count = 0;
    while (count < keys.size() && ini.hasKey(keys[count].section, keys[count].name))
        ++count;
    for (int i = count; i < keys.size(); ++i)
        if (ini.hasKey(keys[i].section, keys[i].name))
            return -1;
    return count;
}

// QVERIFY returns from this void helper on failure and records the failure, so the calling test
// goes on but is already marked failed.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}
} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without the suffix.
class TestFormSettings : public QObject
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
    void closingWritesNothing();
    void soundChooserCancel();
    void soundChooserOk();
    void previewRepeatsWithChangedTime();
    void closingEndsPreview();

private:
    // The dialog takes references to the fixture's Autostart, running settings, player and file
    // dialog, so every dialog must be destroyed before cleanup() resets them. Tests keep it in a
    // local unique_ptr for that reason.
    std::unique_ptr<TFormSettings> makeDialog(const Edition &edition, const QString &exe = kExe);
    QString iniPath() const { return m_dir->filePath(QStringLiteral("incumon.ini")); }

    // Held through unique_ptr so that init() and cleanup() can give every test a new folder,
    // autostart location, main window and file dialog.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Autostart> m_autostart;
    std::unique_ptr<QWidget> m_mainWindow;
    std::unique_ptr<QFileDialog> m_openDialog;
    RecordingRunning m_running;
    RecordingPlayer m_player;
};

// The main window gets a fixed place and size so the centring check in layout() has a known centre
// to compare with.
void TestFormSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_autostart = std::make_unique<Autostart>(m_dir->filePath(QStringLiteral("autostart")));
    m_mainWindow = std::make_unique<QWidget>();
    m_mainWindow->setGeometry(100, 100, 584, 703);
    m_openDialog = std::make_unique<QFileDialog>(m_mainWindow.get());
    m_openDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_openDialog->setFileMode(QFileDialog::ExistingFile);
    m_openDialog->setDirectory(m_dir->path());
    m_running.sound = QStringLiteral("running.wav");
    m_running.calls.clear();
    m_running.onCall = nullptr;
    m_player.played.clear();
}

// The file dialog is a child of the main window. It is reset first because destroying the parent
// first would delete it under the unique_ptr that still owns it.
void TestFormSettings::cleanup()
{
    m_running.onCall = nullptr; // it may refer to the finished test's locals
    m_openDialog.reset();
    m_mainWindow.reset();
    m_autostart.reset();
    m_dir.reset();
}

// Every dialog reads and writes iniPath(), so a test controls the opening state by writing that
// file before this call.
std::unique_ptr<TFormSettings> TestFormSettings::makeDialog(const Edition &edition, const QString &exe)
{
    return std::make_unique<TFormSettings>(edition, iniPath(), *m_autostart, exe, m_running, m_player,
                                           *m_openDialog, m_mainWindow.get());
}

void TestFormSettings::layout_data()
{
    QTest::addColumn<bool>("tall");
    QTest::newRow("incumon") << false;
    QTest::newRow("incumon-tall") << true;
}

// Runs once for each edition. The expected sizes and places are the design's pixel values.
void TestFormSettings::layout()
{
    QFETCH(bool, tall);
    auto dialog = makeDialog(tall ? Edition::tall() : Edition::wide());
    // Controls below the no-data boxes sit 24 px higher in the tall edition, which has no sound
    // box (checked below).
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

    // caption is null for controls whose text is not checked, such as spin boxes and the line
    // edit.
    struct Expected
    {
        QWidget *widget;
        QString caption;
        QRect place;
    };
    // Places of the group members are relative to their group box, not to the dialog.
    const QList<Expected> expected{
        {dialog->ChBoxAutorun, "Автозапуск программы", {12, 12, 173, 17}},
        {dialog->ChBoxStartInTrey, "Скрывать в трей при запуске", {12, 32, 189, 17}},
        {dialog->ChBoxMinToTrey, "Сворачивать в трей", {12, 52, 177, 17}},
        {dialog->ChBoxOpenComStart, "Открывать порт при запуске", {12, 72, 177, 17}},
        {dialog->ChBoxSignalOffData, "Сигнализировать при отсутствии данных от инкубатора", {12, 92, 310, 17}},
        {dialog->UpDwSkipRx, QString(), {12, 140 + dy, tall ? 47 : 46, 21}},
        {dialog->LbPropuskRx, "Через сколько секунд выводить данные на график", {64, 144 + dy, 263, 13}},
        {dialog->UpDwTimeSaveFile, QString(), {12, 168 + dy, tall ? 47 : 46, 21}},
        {dialog->Label3, "Через сколько минут сохранять статистику", {64, 172 + dy, 224, 13}},
        {dialog->GroupBox2, "Разрешить тревогу от", {12, 196 + dy, 309, 41}},
        {dialog->ChBoxT1_en, "Т1", {8, 16, 65, 17}},
        {dialog->ChBoxT2_en, "Т2", {80, 16, 65, 17}},
        {dialog->ChBoxHM_en, "Влажности", {152, 16, 81, 17}},
        {dialog->GroupBox1, "Звук тревоги", {12, 244 + dy, 309, 77}},
        {dialog->EditFileAlarmSound, QString(), {9, 20, 228, 21}},
        {dialog->SpBtnFileAlarmSound, "...", {246, 19, 23, 22}},
        {dialog->SpBtnPlayAlarm, QString(), {274, 19, 23, 22}},
        {dialog->Label1, "Повтор звука через", {8, 52, 101, 13}},
        {dialog->UpDown1, QString(), {116, 48, 41, 21}},
        {dialog->Label2, "сек.", {164, 52, 21, 13}},
        {dialog->Button1, "Да", {128, tall ? 316 : 329, 75, 25}},
    };
    // Captions in a stand-in for the design font may widen their controls to the right.
    const bool designFont = QFontInfo(dialog->font()).exactMatch();
    // With the design font every rectangle must match exactly. Otherwise only captioned check
    // boxes and labels may grow, and only to the right.
    for (const Expected &e : expected) {
        QVERIFY(e.widget);
        // Check boxes and labels are the only controls counted as carrying a caption that may
        // widen.
        const bool hasCaption = qobject_cast<QCheckBox *>(e.widget) || qobject_cast<QLabel *>(e.widget);
        if (designFont || !hasCaption) {
            QCOMPARE(e.widget->geometry(), e.place);
        } else {
            QCOMPARE(e.widget->pos(), e.place.topLeft());
            QCOMPARE(e.widget->height(), e.place.height());
            QVERIFY(e.widget->width() >= e.place.width());
            // Even when widened, a control must end inside its parent.
            QVERIFY(e.widget->geometry().right() < e.widget->parentWidget()->width());
            // For controls placed directly on the dialog, the width must also fit the whole
            // caption the current font asks for.
            if (e.widget->parentWidget() == dialog.get())
                QVERIFY2(e.widget->width() >= e.widget->sizeHint().width(), qPrintable(e.caption));
        }
        // The caption is read from the accessor each widget kind has: text for buttons and labels,
        // title for group boxes.
        QString caption;
        if (auto *button = qobject_cast<QAbstractButton *>(e.widget))
            caption = button->text();
        else if (auto *label = qobject_cast<QLabel *>(e.widget))
            caption = label->text();
        else if (auto *group = qobject_cast<QGroupBox *>(e.widget))
            caption = group->title();
        if (!e.caption.isNull())
            QCOMPARE(caption, e.caption);
    }
    // The group members sit inside their groups.
    QCOMPARE(dialog->ChBoxT1_en->parentWidget(), dialog->GroupBox2);
    // The Т1/Т2 check boxes and the repeat-time spin box must be children of their groups, since
    // their expected places are relative to them.
    QCOMPARE(dialog->UpDown1->parentWidget(), dialog->GroupBox1);
    // Т1 and Т2 carry the Cyrillic Т.
    QCOMPARE(dialog->ChBoxT1_en->text(), QString(QChar(0x0422)) + QLatin1Char('1'));

    // The tall edition must not even create the sound box, hidden or not.
    if (tall) {
        QVERIFY(!dialog->SignalOffDataSound);
        QVERIFY(!dialog->findChild<QCheckBox *>(QStringLiteral("SignalOffDataSound")));
    } else {
        QVERIFY(dialog->SignalOffDataSound);
        QCOMPARE(dialog->SignalOffDataSound->text(), QStringLiteral("Подавать звуковой сигнал"));
        QCOMPARE(dialog->SignalOffDataSound->pos(), QPoint(32, 112));
    }

    // Ranges and the designed fields' names.
    QCOMPARE(dialog->UpDwSkipRx->minimum(), 1);
    // These limits are what opening clamps file values to; see openingClampsOutOfRange.
    QCOMPARE(dialog->UpDwSkipRx->maximum(), 120);
    QCOMPARE(dialog->UpDwTimeSaveFile->minimum(), 0);
    QCOMPARE(dialog->UpDwTimeSaveFile->maximum(), 60);
    QCOMPARE(dialog->UpDown1->minimum(), 1);
    QCOMPARE(dialog->UpDown1->maximum(), 99);
    // Hidden fields kept by their designed names; the test only checks that they exist.
    QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("Edit1")));
    QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("Edit2")));
    QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("EditTimSound")));

    // The play button works as a toggle: down starts the preview, up stops it.
    QVERIFY(dialog->SpBtnPlayAlarm->isCheckable());
    QVERIFY(!dialog->SpBtnPlayAlarm->icon().isNull());
    // Nothing plays until the play button is pressed.
    QVERIFY(!dialog->Timer1->isActive());
    QCOMPARE(dialog->Label3->toolTip(), QStringLiteral("0 - не сохранять"));
    QCOMPARE(dialog->LbPropuskRx->toolTip(),
             QStringLiteral("Через сколько секунд выводить данные на график и статистику.\n"
                            "Работает по принципу: сколько раз пропустить принятые данные\n"
                            "при построении графика."));

    // Centred on the main window.
    m_mainWindow->show();
    // Showing the dialog is what places it over the main window, so both are shown before the
    // centres are compared.
    dialog->show();
    QTRY_VERIFY(dialog->isVisible());
    // A tolerance of 2 px allows for rounding when an odd size is centred.
    QVERIFY(qAbs(dialog->geometry().center().x() - m_mainWindow->geometry().center().x()) <= 2);
    QVERIFY(qAbs(dialog->geometry().center().y() - m_mainWindow->geometry().center().y()) <= 2);
}

void TestFormSettings::openingWithoutFile()
{
    // With no file, the sound path comes from the running settings and not from the configuration.
    m_running.sound = QStringLiteral("/snd/newer.wav");
    auto dialog = makeDialog(Edition::wide());
    QVERIFY(!dialog->ChBoxAutorun->isChecked());
    QVERIFY(!dialog->ChBoxStartInTrey->isChecked());
    QVERIFY(!dialog->ChBoxMinToTrey->isChecked());
    QVERIFY(!dialog->ChBoxOpenComStart->isChecked());
    QVERIFY(!dialog->ChBoxSignalOffData->isChecked());
    QVERIFY(!dialog->SignalOffDataSound->isChecked());
    QVERIFY(!dialog->SignalOffDataSound->isEnabled());
    // The three alarm enables default to ticked when the file lacks them, unlike the other check
    // boxes.
    QVERIFY(dialog->ChBoxT1_en->isChecked());
    QVERIFY(dialog->ChBoxT2_en->isChecked());
    QVERIFY(dialog->ChBoxHM_en->isChecked());
    // Without a file the repeat time shows 3 seconds and the statistics period 0.
    QCOMPARE(dialog->UpDown1->value(), 3);
    QCOMPARE(dialog->UpDwSkipRx->value(), 1); // SkipData 0 shown as the field's lowest value
    QCOMPARE(dialog->UpDwTimeSaveFile->value(), 0);
    // The running sound appears as given, with no path resolution.
    QCOMPARE(dialog->EditFileAlarmSound->text(), QStringLiteral("/snd/newer.wav"));
    QVERIFY(m_running.calls.isEmpty());
    QVERIFY(!QFile::exists(iniPath())); // opening never writes
}

void TestFormSettings::openingClampsOutOfRange_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("timeSound");
    QTest::addColumn<int>("skipData");
    QTest::addColumn<int>("statsPeriod");

    // 0 is below the minimum for the repeat time and SkipData, so both show 1; Time may be 0 and
    // keeps it.
    QTest::newRow("zeros") << QByteArray("[Alarm]\nTimeSound=0\n[Form]\nSkipData=0\n[LogFile]\nTime=0\n") << 1 << 1 << 0;
    QTest::newRow("too large") << QByteArray("[Alarm]\nTimeSound=150\n[Form]\nSkipData=999\n[LogFile]\nTime=999\n")
                               << 99 << 120 << 60;
    QTest::newRow("negative") << QByteArray("[Alarm]\nTimeSound=-4\n[Form]\nSkipData=-3\n[LogFile]\nTime=-1\n")
                              << 1 << 1 << 0;
    // Both hex prefixes are read: $0A is 10 and 0x1F is 31.
    QTest::newRow("in range, hex") << QByteArray("[Alarm]\nTimeSound=$0A\n[Form]\nSkipData=0x1F\n[LogFile]\nTime=5\n")
                                   << 10 << 31 << 5;
}

void TestFormSettings::openingClampsOutOfRange()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, timeSound);
    QFETCH(int, skipData);
    QFETCH(int, statsPeriod);
    // The rows hold only the three keys under test; every other field keeps its default.
    writeText(iniPath(), ini);

    auto dialog = makeDialog(Edition::wide());
    // Clamping happens at opening: the spin boxes already show the values within range.
    QCOMPARE(dialog->UpDown1->value(), timeSound);
    QCOMPARE(dialog->UpDwSkipRx->value(), skipData);
    QCOMPARE(dialog->UpDwTimeSaveFile->value(), statsPeriod);
    // Edit1 shows the same number as the SkipData spin box.
    QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("Edit1"))->text(), QString::number(skipData));

    // "Да" writes what the fields show.
    dialog->Button1Click();
    // -100 as a default makes a missing key fail the comparison, since no row expects it.
    const IniFile file(iniPath());
    QCOMPARE(file.readInteger("Alarm", "TimeSound", -100), timeSound);
    QCOMPARE(file.readInteger("Form", "SkipData", -100), skipData);
    QCOMPARE(file.readInteger("LogFile", "Time", -100), statsPeriod);
}

void TestFormSettings::openingNoDataBoxes_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("signal");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("soundEnabled");

    // "sound without signal" shows that a ticked sound key in the file is shown unticked and
    // disabled when the no-data key is 0.
    QTest::newRow("both on") << QByteArray("[ComPort1]\nSignalOffData=1\nSignalOffDataSound=1\n") << true << true << true;
    QTest::newRow("signal only") << QByteArray("[ComPort1]\nSignalOffData=1\nSignalOffDataSound=0\n") << true << false
                                 << true;
    QTest::newRow("sound without signal") << QByteArray("[ComPort1]\nSignalOffData=0\nSignalOffDataSound=1\n")
                                          << false << false << false;
}

void TestFormSettings::openingNoDataBoxes()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, signal);
    QFETCH(bool, sound);
    QFETCH(bool, soundEnabled);
    writeText(iniPath(), ini);

    auto dialog = makeDialog(Edition::wide());
    QCOMPARE(dialog->ChBoxSignalOffData->isChecked(), signal);
    QCOMPARE(dialog->SignalOffDataSound->isChecked(), sound);
    QCOMPARE(dialog->SignalOffDataSound->isEnabled(), soundEnabled);

    // Unticking the no-data box unticks and disables the sound box; ticking it
    // again enables the sound box as it stands.
    dialog->ChBoxSignalOffData->setChecked(true);
    // setChecked also enables the sound box, so the dependency follows the state and not only
    // clicks.
    QVERIFY(dialog->SignalOffDataSound->isEnabled());
    dialog->SignalOffDataSound->setChecked(true);
    // Unticking clears the sound box as well as disabling it, so re-ticking the no-data box leaves
    // it unticked.
    dialog->ChBoxSignalOffData->click();
    QVERIFY(!dialog->SignalOffDataSound->isChecked());
    QVERIFY(!dialog->SignalOffDataSound->isEnabled());
    dialog->ChBoxSignalOffData->click();
    QVERIFY(dialog->SignalOffDataSound->isEnabled());
    QVERIFY(!dialog->SignalOffDataSound->isChecked());

    // "Да" after unticking writes 0 for both.
    dialog->SignalOffDataSound->setChecked(true);
    // With the sound box ticked, unticking the no-data box before confirming still writes
    // SignalOffDataSound=0.
    dialog->ChBoxSignalOffData->click();
    dialog->Button1Click();
    const IniFile file(iniPath());
    QCOMPARE(file.readString("ComPort1", "SignalOffData", "?"), QStringLiteral("0"));
    QCOMPARE(file.readString("ComPort1", "SignalOffDataSound", "?"), QStringLiteral("0"));
    // The cleared sound box is also applied to the running settings.
    QVERIFY(m_running.calls.contains(QStringLiteral("NoDataSound=0")));
}

void TestFormSettings::autorunRecognisedAtOpening_data()
{
    QTest::addColumn<QString>("entryFor");
    QTest::addColumn<bool>("ticked");
    // Only an entry naming this executable counts; an entry for the other edition's executable
    // leaves the box unticked.
    QTest::newRow("this executable") << kExe << true;
    QTest::newRow("other edition") << kTallExe << false;
    QTest::newRow("none") << QString() << false;
}

void TestFormSettings::autorunRecognisedAtOpening()
{
    QFETCH(QString, entryFor);
    QFETCH(bool, ticked);
    // An empty row writes no autostart entry at all.
    if (!entryFor.isEmpty())
        m_autostart->enable(entryFor);
    auto dialog = makeDialog(Edition::wide());
    QCOMPARE(dialog->ChBoxAutorun->isChecked(), ticked);
}

void TestFormSettings::confirmationOrder_data()
{
    QTest::addColumn<bool>("tall");
    QTest::newRow("incumon") << false;
    QTest::newRow("incumon-tall") << true;
}

void TestFormSettings::confirmationOrder()
{
    QFETCH(bool, tall);
    // The wide edition writes the sound key, the tall one does not, so the list depends on the
    // edition.
    const QList<Key> keys = confirmKeys(!tall);
    // Each edition gets its own executable, because autostart is checked for that path below.
    auto dialog = makeDialog(tall ? Edition::tall() : Edition::wide(), tall ? kTallExe : kExe);
    dialog->show();

    // Every field is moved away from its opening value, so each key and application can be told
    // apart in the results.
    dialog->ChBoxAutorun->setChecked(true);
    dialog->ChBoxStartInTrey->setChecked(true);
    dialog->ChBoxMinToTrey->setChecked(true);
    dialog->ChBoxOpenComStart->setChecked(true);
    dialog->ChBoxSignalOffData->setChecked(true);
    if (!tall)
        dialog->SignalOffDataSound->setChecked(true);
    dialog->UpDwSkipRx->setValue(7);
    dialog->UpDwTimeSaveFile->setValue(5);
    dialog->ChBoxT2_en->setChecked(false);
    dialog->EditFileAlarmSound->setText(QStringLiteral("/snd/чужой звук.wav"));
    dialog->UpDown1->setValue(10);

    // At each application: how many keys of the batch are in the file, and whether autostart is set.
    const IniFile ini(iniPath());
    // One entry for each application: its name, how many leading keys were in the file at that
    // moment, and whether autostart was set.
    QStringList states;
    // Runs inside the confirmation, after each running-settings call, so it sees the file mid-way
    // through the batch.
    m_running.onCall = [&](const QString &call) {
        states << QStringLiteral("%1 %2 %3")
                      .arg(call.section('=', 0, 0))
                      .arg(writtenPrefix(ini, keys))
                      .arg(m_autostart->isEnabledFor(tall ? kTallExe : kExe));
    };
    // A real click, so the button's signal connection is exercised too.
    dialog->Button1->click();

    // 11 keys for the wide edition, 10 for the tall one.
    const int n = keys.size();
    // For the wide edition: 3 keys before NoDataSignal, 5 before MinimizeToTray, 8 before
    // StatsPeriod and SkipData, all 11 before AlarmEnables. Autostart is set only between the
    // alarm enables and the alarm sound.
    const int afterStep2 = tall ? 2 : 3;
    QStringList expected{QStringLiteral("NoDataSignal %1 0").arg(afterStep2),
                         QStringLiteral("MinimizeToTray %1 0").arg(afterStep2 + 2),
                         QStringLiteral("StatsPeriod %1 0").arg(afterStep2 + 5),
                         QStringLiteral("SkipData %1 0").arg(afterStep2 + 5),
                         QStringLiteral("AlarmEnables %1 0").arg(n)};
    if (!tall)
        expected << QStringLiteral("NoDataSound %1 0").arg(n);
    // The sound and its repeat time are applied last, after autostart has been written.
    expected << QStringLiteral("AlarmSound %1 1").arg(n) << QStringLiteral("AlarmSoundInterval %1 1").arg(n);
    QCOMPARE(states, expected);

    // T2 was unticked above, hence AlarmEnables=1,0,1.
    QStringList calls{"NoDataSignal=1", "MinimizeToTray=1", "StatsPeriod=5", "SkipData=7", "AlarmEnables=1,0,1"};
    if (!tall)
        calls << "NoDataSound=1";
    calls << QStringLiteral("AlarmSound=/snd/чужой звук.wav") << "AlarmSoundInterval=10";
    QCOMPARE(m_running.calls, calls);

    // The file holds values as the text of integers, 1 and 0 for check boxes.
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

    // Accepted and hidden show that "Да" closes the dialog once all steps succeed.
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->isVisible());
}

void TestFormSettings::confirmationAutorun()
{
    // Unticked: the entry goes, even when it names the other edition.
    m_autostart->enable(kTallExe);
    // The box is unticked because the entry names the other edition.
    auto dialog = makeDialog(Edition::wide());
    QVERIFY(!dialog->ChBoxAutorun->isChecked());
    dialog->Button1Click();
    // Confirming with the box unticked removes the entry file, whichever executable it named.
    QVERIFY(!QFile::exists(m_autostart->entryPath()));

    // Ticked over the other edition's entry: rewritten for this executable.
    m_autostart->enable(kTallExe);
    // The first dialog is released here; a new one reads the re-enabled entry.
    dialog = makeDialog(Edition::wide());
    dialog->ChBoxAutorun->setChecked(true);
    dialog->Button1Click();
    // Confirming with the box ticked replaces the entry, so only this executable is registered
    // afterwards.
    QVERIFY(m_autostart->isEnabledFor(kExe));
    QVERIFY(!m_autostart->isEnabledFor(kTallExe));
}

void TestFormSettings::noDataBoxesTall()
{
    // Both no-data keys are set, but the tall edition reads and writes only SignalOffData.
    writeText(iniPath(), "[ComPort1]\nSignalOffData=1\nSignalOffDataSound=1\n");
    auto dialog = makeDialog(Edition::tall());
    QVERIFY(dialog->ChBoxSignalOffData->isChecked());
    // With no sound box, clicking must only toggle the box.
    dialog->ChBoxSignalOffData->click(); // nothing hangs on it
    // Calling the handler directly must not re-tick the box or touch a sound box that was never
    // created.
    dialog->ChBoxSignalOffDataClick();
    QVERIFY(!dialog->ChBoxSignalOffData->isChecked());
    dialog->Button1Click();
    const IniFile ini(iniPath());
    // Unticked, the box writes 0 to SignalOffData.
    QCOMPARE(ini.readString("ComPort1", "SignalOffData", "?"), QStringLiteral("0"));
    // The key of the other edition is left as it was.
    QCOMPARE(ini.readString("ComPort1", "SignalOffDataSound", "?"), QStringLiteral("1"));
    // The tall edition never applies a no-data sound setting.
    for (const QString &call : std::as_const(m_running.calls))
        QVERIFY2(!call.startsWith(QStringLiteral("NoDataSound")), qPrintable(call));
}

void TestFormSettings::configWriteFailureStopsAtKey_data()
{
    // Row names are the key whose write fails. An empty breakAfter breaks the file before the
    // first write.
    QTest::addColumn<QString>("breakAfter"); // the application after which the file can no longer be written
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("first key") << QString() << QStringList();
    // The file breaks after NoDataSignal is applied, so the next write, StartInTrey, fails and
    // nothing more is applied.
    QTest::newRow("StartInTrey") << "NoDataSignal" << QStringList{"NoDataSignal=0"};
    QTest::newRow("TimeSound") << "MinimizeToTray" << QStringList{"NoDataSignal=0", "MinimizeToTray=0"};
    // SkipData=1 because with no file the field shows its lowest value; the next key to write is
    // T1_enable.
    QTest::newRow("T1_enable") << "SkipData"
                               << QStringList{"NoDataSignal=0", "MinimizeToTray=0", "StatsPeriod=0", "SkipData=1"};
}

void TestFormSettings::configWriteFailureStopsAtKey()
{
    QFETCH(QString, breakAfter);
    QFETCH(QStringList, calls);

    // An entry for the other edition makes it visible whether the autostart step ran, since that
    // step would remove it.
    m_autostart->enable(kTallExe);
    auto dialog = makeDialog(Edition::wide());
    dialog->show();
    // A configuration that cannot be written, even by root: its name taken by a folder.
    auto breakFile = [this] {
        // Removing the file first lets mkdir succeed when earlier steps already created it.
        QFile::remove(iniPath());
        QVERIFY(QDir().mkdir(iniPath()));
    };
    // Breaking up front makes the very first write, OpenStart, fail before any application.
    if (breakAfter.isEmpty())
        breakFile();
    // Matching "Name=" keeps a name that is a prefix of another from matching the wrong call.
    m_running.onCall = [&](const QString &call) {
        if (call.startsWith(breakAfter + QLatin1Char('=')))
            breakFile();
    };

    // The AppError must leave Button1Click; QFAIL marks the test failed if it returns normally.
    try {
        dialog->Button1Click();
        QFAIL("no error");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(iniPath()));
    }
    // The calls recorded are exactly those made before the failing write: the confirmation stops
    // at the first failing key.
    QCOMPARE(m_running.calls, calls);
    QVERIFY(dialog->isVisible());
    // The entry for the other edition is still there, so the autostart step did not run.
    QVERIFY(m_autostart->isEnabledFor(kTallExe)); // the autostart step was not reached
}

void TestFormSettings::autorunFailureKeepsDialogOpen()
{
    // A regular file named "plain" makes any path under it impossible to create.
    writeText(m_dir->filePath("plain"), "x");
    // This Autostart can never create its entry, so the autostart step fails while every
    // configuration write succeeds.
    const Autostart broken(m_dir->filePath("plain/autostart"));
    // Built by hand because makeDialog always passes the fixture's Autostart.
    auto dialog = std::make_unique<TFormSettings>(Edition::wide(), iniPath(), broken, kExe, m_running, m_player,
                                                  *m_openDialog, m_mainWindow.get());
    dialog->show();
    // Ticking is what makes the confirmation try to write the entry.
    dialog->ChBoxAutorun->setChecked(true);
    dialog->EditFileAlarmSound->setText(QStringLiteral("new.wav"));
    dialog->UpDown1->setValue(20);

    try {
        dialog->Button1Click();
        QFAIL("no error");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("Failed to create key ") + m_dir->filePath("plain/autostart"));
    }
    // Steps up to the alarm enables were written and applied; the sound and its timer were not.
    const IniFile ini(iniPath());
    // All 11 configuration keys were written before the failure.
    QCOMPARE(writtenPrefix(ini, confirmKeys(true)), confirmKeys(true).size());
    // Six calls: the five shared steps and NoDataSound. AlarmSound and AlarmSoundInterval come
    // after autostart and are missing.
    QCOMPARE(m_running.calls.size(), 6);
    QCOMPARE(m_running.calls.last(), QStringLiteral("NoDataSound=0"));
    QVERIFY(dialog->isVisible());

    // Unticking and confirming again completes the confirmation.
    m_running.calls.clear();
    // Unticked, the autostart step removes an entry instead of creating one, which this Autostart
    // can do since there is no entry.
    dialog->ChBoxAutorun->setChecked(false);
    dialog->Button1Click();
    // The second confirmation records all 8 calls; from index 6 on are the two that failed to
    // happen the first time.
    QCOMPARE(m_running.calls.mid(6), (QStringList{"AlarmSound=new.wav", "AlarmSoundInterval=20"}));
    QVERIFY(!dialog->isVisible());
}

void TestFormSettings::closingWritesNothing()
{
    // The entry is present at opening, so an untick that was applied would remove it.
    m_autostart->enable(kExe);
    auto dialog = makeDialog(Edition::wide());
    dialog->show();
    QVERIFY(dialog->ChBoxAutorun->isChecked());
    dialog->ChBoxAutorun->setChecked(false);
    dialog->ChBoxMinToTrey->setChecked(true);
    dialog->UpDwTimeSaveFile->setValue(9);
    dialog->EditFileAlarmSound->setText(QStringLiteral("other.wav"));

    // close() on a dialog rejects it, as the window's close box does.
    QVERIFY(dialog->close()); // the close box
    QVERIFY(!dialog->isVisible());
    // Rejected, with no file created, no calls made and the autostart entry kept: every change is
    // dropped.
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!QFile::exists(iniPath()));
    QVERIFY(m_running.calls.isEmpty());
    QVERIFY(m_autostart->isEnabledFor(kExe));

    dialog = makeDialog(Edition::wide());
    dialog->show();
    // Escape rejects the dialog the same way.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!QFile::exists(iniPath()));
    QVERIFY(m_running.calls.isEmpty());
}

void TestFormSettings::soundChooserCancel()
{
    // A relative running sound is offered from the file dialog's folder.
    m_running.sound = QStringLiteral("running.wav");
    auto dialog = makeDialog(Edition::wide());
    dialog->EditFileAlarmSound->setText(QStringLiteral("/typed/in/edit.wav"));

    QStringList filtersWhileOpen;
    QStringList fileWhileOpen;
    // The single shot fires once the file dialog's modal event loop runs, since the click below
    // blocks until that dialog closes.
    QTimer::singleShot(0, m_openDialog.get(), [&] {
        filtersWhileOpen = m_openDialog->nameFilters();
        fileWhileOpen = m_openDialog->selectedFiles();
        m_openDialog->reject();
    });
    // Blocks inside the file dialog until the lambda above rejects it.
    dialog->SpBtnFileAlarmSound->click();

    QCOMPARE(filtersWhileOpen, QStringList{QStringLiteral("wav (*.wav)")});
    // While open, the chooser preselects the running sound resolved against the dialog's folder,
    // not the text in the edit.
    QCOMPARE(fileWhileOpen, QStringList{QDir(m_dir->path()).filePath(QStringLiteral("running.wav"))});
    QCOMPARE(dialog->EditFileAlarmSound->text(), QStringLiteral("/typed/in/edit.wav"));
    // After closing, the shared file dialog's filters are back to the default, so later users of
    // the dialog are not restricted to wav.
    QCOMPARE(m_openDialog->nameFilters(), QStringList{QFileDialog::tr("All Files (*)")});
    QVERIFY(m_running.calls.isEmpty());
}

void TestFormSettings::soundChooserOk()
{
    // A non-ASCII name checks that the chosen path comes back to the edit unchanged.
    const QString chosen = m_dir->filePath(QStringLiteral("тревога.wav"));
    writeText(chosen, "RIFF");
    m_running.sound = chosen;
    auto dialog = makeDialog(Edition::wide());
    dialog->EditFileAlarmSound->setText(QStringLiteral("edit.wav"));

    // OK on the offered file, which must be the running sound.
    QTimer::singleShot(0, m_openDialog.get(), [&] {
        // Accepts only if the running sound is what the chooser preselected; otherwise the test
        // sees the edit unchanged and fails.
        if (m_openDialog->selectedFiles() == QStringList{chosen})
            QMetaObject::invokeMethod(m_openDialog.get(), "accept");
        else
            m_openDialog->reject();
    });
    // Calls the handler directly instead of clicking the button; the effect must be the same.
    dialog->SpBtnFileAlarmSoundClick();

    // OK replaces the edit's text with the chosen absolute path.
    QCOMPARE(dialog->EditFileAlarmSound->text(), chosen);
    QCOMPARE(m_openDialog->nameFilters(), QStringList{QFileDialog::tr("All Files (*)")});
    QVERIFY(m_running.calls.isEmpty()); // nothing changes before "Да"
}

void TestFormSettings::previewRepeatsWithChangedTime()
{
    auto dialog = makeDialog(Edition::wide());
    dialog->EditFileAlarmSound->setText(QStringLiteral("/snd/preview.wav"));
    QCOMPARE(dialog->UpDown1->value(), 3);

    // The first press plays the sound at once and starts the repeat timer.
    dialog->SpBtnPlayAlarm->click(); // down
    QVERIFY(dialog->SpBtnPlayAlarm->isChecked());
    QCOMPARE(m_player.played, QStringList{QStringLiteral("/snd/preview.wav")});
    QVERIFY(dialog->Timer1->isActive());
    // 3 s shown in UpDown1 times 1000 gives 3000 ms.
    QCOMPARE(dialog->Timer1->interval(), 3000);

    // The changed time waits for the next repeat, which still comes after 3 s.
    dialog->UpDown1->setValue(10);
    // Changing the repeat time does not touch the running timer.
    QCOMPARE(dialog->Timer1->interval(), 3000);
    // The second play comes after the old 3 s; 20 s gives plenty of room.
    QTRY_COMPARE_WITH_TIMEOUT(m_player.played.size(), 2, 20000);
    // At that repeat the timer takes the new value: 10 s gives 10000 ms.
    QCOMPARE(dialog->Timer1->interval(), 10000);
    QVERIFY(dialog->Timer1->isActive());

    // Pressing again stops the timer; no further play is recorded.
    dialog->SpBtnPlayAlarm->click(); // up
    QVERIFY(!dialog->SpBtnPlayAlarm->isChecked());
    QVERIFY(!dialog->Timer1->isActive());
    QCOMPARE(m_player.played.size(), 2);
    QVERIFY(m_running.calls.isEmpty());
}

void TestFormSettings::closingEndsPreview()
{
    auto dialog = makeDialog(Edition::wide());
    dialog->show();
    // 1 s gives a 1000 ms interval, so the wait below covers more than one interval.
    dialog->UpDown1->setValue(1);
    dialog->SpBtnPlayAlarm->click();
    QVERIFY(dialog->Timer1->isActive());
    // reject() is how both the close box and Escape end the dialog.
    dialog->reject();
    QVERIFY(!dialog->Timer1->isActive());
    QVERIFY(!dialog->SpBtnPlayAlarm->isChecked());
    const int played = m_player.played.size();
    // 1.5 s is longer than the 1 s interval, so a timer still running would have played again.
    QTest::qWait(1500);
    QCOMPARE(m_player.played.size(), played);
}

// QTEST_MAIN makes a full QApplication, which the widgets need.
QTEST_MAIN(TestFormSettings)
#include "tst_form_settings.moc"
