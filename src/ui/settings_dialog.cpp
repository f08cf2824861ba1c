#include "settings_dialog.h"

#include "core/config.h"
#include "core/edition.h"
#include "platform/alarm_sound.h"
#include "platform/autostart.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

const QString SettingsDialog::SkipHint = QStringLiteral(
    "Через сколько секунд выводить данные на график и статистику.\r\n"
    "Работает по принципу: сколько раз пропустить принятые данные\r\n"
    "при построении графика.");

namespace {
// The sound chooser's filter: one entry named "wav" for *.wav.
const QString kWavFilter = QStringLiteral("wav (*.wav)");

QCheckBox *addCheckBox(QWidget *parent, const char *name, const QString &caption, const QRect &place)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(place);
    return box;
}

QLabel *addLabel(QWidget *parent, const char *name, const QString &caption, const QRect &place)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    return label;
}

// A caption wider than its designed place (a stand-in font) widens the
// control to the right, as far as its parent allows; place and height stay.
void fitCaption(QWidget *control)
{
    const int needed = control->sizeHint().width();
    if (needed <= control->width())
        return;
    const int room = control->parentWidget()->width() - control->x();
    control->resize(std::max(control->width(), std::min(needed, room)), control->height());
}

// A number field with its up-down as one spin box over both designed places.
QSpinBox *addNumberField(QWidget *parent, const char *upDownName, const char *fieldName, int low, int high,
                         int designValue, const QRect &place)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(upDownName));
    spin->setRange(low, high);
    spin->setValue(designValue);
    spin->setGeometry(place);
    if (auto *field = spin->findChild<QLineEdit *>())
        field->setObjectName(QLatin1String(fieldName));
    return spin;
}
} // namespace

SettingsDialog::SettingsDialog(const Edition &edition, QString configFile, const Autostart &autostart,
                               QString exePath, QString alarmSound, AlarmSoundPlayer &previewPlayer,
                               QFileDialog &openDialog, QWidget *parent)
    : QDialog(parent)
    , m_edition(edition)
    , m_configFile(std::move(configFile))
    , m_autostart(autostart)
    , m_exePath(std::move(exePath))
    , m_alarmSound(std::move(alarmSound))
    , m_player(previewPlayer)
    , m_openDialog(openDialog)
{
    buildControls();
    loadSettings();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::buildControls()
{
    const bool tall = m_edition.layout == Layout::Tall;
    setWindowTitle(QStringLiteral("Настойки"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    // The usual stand-ins for the design font are wider; narrowed, the
    // captions fit their designed widths nearly everywhere.
    if (!QFontInfo(font).exactMatch())
        font.setStretch(QFont::SemiCondensed);
    setFont(font);
    // Client size; QDialog centres the window on its parent when shown.
    setFixedSize(tall ? QSize(331, 354) : QSize(334, 366));

    m_autostartBox = addCheckBox(this, "ChBoxAutorun", QStringLiteral("Автозапуск программы"), {12, 12, 173, 17});
    m_startInTrayBox = addCheckBox(this, "ChBoxStartInTrey", QStringLiteral("Скрывать в трей при запуске"),
                                   {12, 32, 189, 17});
    m_minimizeToTrayBox = addCheckBox(this, "ChBoxMinToTrey", QStringLiteral("Сворачивать в трей"), {12, 52, 177, 17});
    m_openPortAtStartBox = addCheckBox(this, "ChBoxOpenComStart", QStringLiteral("Открывать порт при запуске"),
                                       {12, 72, 177, 17});
    m_noDataSignalBox = addCheckBox(this, "ChBoxSignalOffData",
                                    QStringLiteral("Сигнализировать при отсутствии данных от инкубатора"),
                                    {12, 92, 310, 17});
    if (m_edition.hasNoDataSound) {
        m_noDataSoundBox = addCheckBox(this, "SignalOffDataSound", QStringLiteral("Подавать звуковой сигнал"),
                                       {32, 112, 177, 17});
        // toggled, not clicked: setting the box while loading runs the handler too.
        connect(m_noDataSignalBox, &QCheckBox::toggled, this, &SettingsDialog::onNoDataSignalToggled);
    }

    // The tall layout lacks the no-data sound row and moves up what follows it.
    const int dy = tall ? -24 : 0;
    const int upDownWidth = tall ? 17 : 16;
    m_skipDataField = addNumberField(this, "UpDwSkipRx", "Edit1", 1, 120, 1, {12, 140 + dy, 30 + upDownWidth, 21});
    QLabel *skipLabel = addLabel(this, "LbPropuskRx",
                                 QStringLiteral("Через сколько секунд выводить данные на график"),
                                 {64, 144 + dy, 263, 13});
    QString hint = SkipHint;
    skipLabel->setToolTip(hint.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    m_statisticsField = addNumberField(this, "UpDwTimeSaveFile", "Edit2", 0, 60, 0,
                                       {12, 168 + dy, 30 + upDownWidth, 21});
    QLabel *statisticsLabel = addLabel(this, "Label3", QStringLiteral("Через сколько минут сохранять статистику"),
                                       {64, 172 + dy, 224, 13});
    statisticsLabel->setToolTip(QStringLiteral("0 - не сохранять"));

    auto *alarms = new QGroupBox(QStringLiteral("Разрешить тревогу от"), this);
    alarms->setObjectName(QStringLiteral("GroupBox2"));
    alarms->setGeometry(12, 196 + dy, 309, 41);
    // Т1 and Т2 with the Cyrillic letter Т.
    m_t1AlarmBox = addCheckBox(alarms, "ChBoxT1_en", QStringLiteral("Т1"), {8, 16, 65, 17});
    m_t2AlarmBox = addCheckBox(alarms, "ChBoxT2_en", QStringLiteral("Т2"), {80, 16, 65, 17});
    m_humidityAlarmBox = addCheckBox(alarms, "ChBoxHM_en", QStringLiteral("Влажности"), {152, 16, 81, 17});
    for (QCheckBox *box : {m_t1AlarmBox, m_t2AlarmBox, m_humidityAlarmBox})
        box->setChecked(true);

    auto *sound = new QGroupBox(QStringLiteral("Звук тревоги"), this);
    sound->setObjectName(QStringLiteral("GroupBox1"));
    sound->setGeometry(12, 244 + dy, 309, 77);
    m_soundFileEdit = new QLineEdit(sound);
    m_soundFileEdit->setObjectName(QStringLiteral("EditFileAlarmSound"));
    m_soundFileEdit->setGeometry(9, 20, 228, 21);
    auto *chooseSound = new QToolButton(sound);
    chooseSound->setObjectName(QStringLiteral("SpBtnFileAlarmSound"));
    chooseSound->setText(QStringLiteral("..."));
    chooseSound->setAutoRaise(true);
    chooseSound->setGeometry(246, 19, 23, 22);
    m_previewButton = new QToolButton(sound);
    m_previewButton->setObjectName(QStringLiteral("SpBtnPlayAlarm"));
    m_previewButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_previewButton->setAutoRaise(true);
    m_previewButton->setCheckable(true);
    m_previewButton->setGeometry(274, 19, 23, 22);
    QLabel *repeatLabel = addLabel(sound, "Label1", QStringLiteral("Повтор звука через"), {8, 52, 101, 13});
    m_repeatField = addNumberField(sound, "UpDown1", "EditTimSound", 1, 99, 3, {116, 48, 25 + 16, 21});
    QLabel *secondsLabel = addLabel(sound, "Label2", QStringLiteral("сек."), {164, 52, 21, 13});

    auto *confirmButton = new QPushButton(QStringLiteral("Да"), this);
    confirmButton->setObjectName(QStringLiteral("Button1"));
    confirmButton->setGeometry(128, tall ? 316 : 329, 75, 25);
    // Enter in a field must not confirm the dialog behind the user's back.
    confirmButton->setAutoDefault(false);
    confirmButton->setDefault(false);

    const std::initializer_list<QWidget *> captioned{
        m_autostartBox, m_startInTrayBox, m_minimizeToTrayBox, m_openPortAtStartBox, m_noDataSignalBox,
        m_noDataSoundBox, skipLabel, statisticsLabel, m_t1AlarmBox, m_t2AlarmBox, m_humidityAlarmBox,
        repeatLabel, secondsLabel};
    // Where the stand-in font is wider still, the dialog grows to the right so
    // that no caption is cut; every control keeps its designed place.
    int right = width();
    for (QWidget *control : captioned)
        if (control && control->parentWidget() == this)
            right = std::max(right, control->x() + control->sizeHint().width() + 8);
    if (right > width())
        setFixedWidth(right);
    for (QWidget *control : captioned)
        if (control)
            fitCaption(control);

    m_previewTimer = new QTimer(this);
    m_previewTimer->setObjectName(QStringLiteral("Timer1"));

    connect(confirmButton, &QPushButton::clicked, this, &SettingsDialog::confirm);
    connect(chooseSound, &QToolButton::clicked, this, &SettingsDialog::chooseSoundFile);
    connect(m_previewButton, &QToolButton::clicked, this, &SettingsDialog::onPreviewToggled);
    connect(m_previewTimer, &QTimer::timeout, this, &SettingsDialog::playPreview);
}

void SettingsDialog::loadSettings()
{
    m_autostartBox->setChecked(m_autostart.isEnabledFor(m_exePath));

    const DialogSettings settings = Config(m_configFile).readDialog(m_edition);
    m_openPortAtStartBox->setChecked(settings.openStart);
    m_noDataSignalBox->setChecked(settings.enables.NoDataSignal); // runs onNoDataSignalToggled on a change
    if (m_noDataSoundBox)
        m_noDataSoundBox->setChecked(settings.enables.NoDataSound);
    m_minimizeToTrayBox->setChecked(settings.minToTray);
    m_startInTrayBox->setChecked(settings.startInTray);
    if (m_noDataSoundBox && !m_noDataSignalBox->isChecked()) {
        m_noDataSoundBox->setChecked(false);
        m_noDataSoundBox->setEnabled(false);
    }

    m_t1AlarmBox->setChecked(settings.enables.AlarmEnabledT1);
    m_t2AlarmBox->setChecked(settings.enables.AlarmEnabledT2);
    m_humidityAlarmBox->setChecked(settings.enables.AlarmEnabledHM);

    // The spin boxes clamp values outside their ranges.
    m_repeatField->setValue(settings.timeSound);
    m_skipDataField->setValue(settings.skipData);
    m_statisticsField->setValue(settings.statsPeriod);

    m_soundFileEdit->setText(m_alarmSound);
}

void SettingsDialog::confirm()
{
    // A number being typed counts as entered.
    for (QSpinBox *field : {m_skipDataField, m_statisticsField, m_repeatField})
        field->interpretText();

    // Each write reaches the file at once; a failing one throws and leaves the
    // steps after it undone, with the dialog open.
    Config config(m_configFile);
    const bool noDataSignal = m_noDataSignalBox->isChecked();
    config.writeBool(ConfigKey::ComPort1OpenStart, m_openPortAtStartBox->isChecked());
    config.writeBool(ConfigKey::ComPort1SignalOffData, noDataSignal);
    if (m_noDataSoundBox)
        config.writeBool(ConfigKey::ComPort1SignalOffDataSound, m_noDataSoundBox->isChecked());
    emit noDataSignalConfirmed(noDataSignal);

    config.writeBool(ConfigKey::FormStartInTray, m_startInTrayBox->isChecked());
    config.writeBool(ConfigKey::FormMinimizeToTray, m_minimizeToTrayBox->isChecked());
    emit minimizeToTrayConfirmed(m_minimizeToTrayBox->isChecked());

    config.writeInt(ConfigKey::AlarmTimeSound, m_repeatField->value());
    config.writeInt(ConfigKey::FormSkipData, m_skipDataField->value());
    config.writeInt(ConfigKey::LogFileTime, m_statisticsField->value());

    emit statisticsPeriodConfirmed(m_statisticsField->value());
    emit skipDataConfirmed(m_skipDataField->value());

    config.writeBool(ConfigKey::AlarmT1_enable, m_t1AlarmBox->isChecked());
    config.writeBool(ConfigKey::AlarmT2_enable, m_t2AlarmBox->isChecked());
    config.writeBool(ConfigKey::AlarmHM_enable, m_humidityAlarmBox->isChecked());
    emit alarmEnablesConfirmed(m_t1AlarmBox->isChecked(), m_t2AlarmBox->isChecked(), m_humidityAlarmBox->isChecked());
    if (m_noDataSoundBox)
        emit noDataSoundConfirmed(m_noDataSoundBox->isChecked());

    if (m_autostartBox->isChecked())
        m_autostart.enable(m_exePath);
    else
        m_autostart.disable();

    // Alarm/Sound follows at the main window's close.
    emit alarmSoundConfirmed(m_soundFileEdit->text());
    emit alarmSoundIntervalConfirmed(m_repeatField->value());
    accept();
}

void SettingsDialog::onNoDataSignalToggled(bool on)
{
    m_noDataSoundBox->setEnabled(on);
    if (!on)
        m_noDataSoundBox->setChecked(false);
}

void SettingsDialog::chooseSoundFile()
{
    m_openDialog.setNameFilter(kWavFilter);
    // The running sound, not the edit's text: an unconfirmed choice starts nowhere.
    m_openDialog.selectFile(m_alarmSound);
    const bool chosen = m_openDialog.exec() == QDialog::Accepted;
    const QStringList files = m_openDialog.selectedFiles();
    // The dialog goes back to its owner without a filter, whatever the outcome.
    // An empty list would leave the view filtering *.wav; this is the dialog's
    // own filterless state.
    m_openDialog.setNameFilter(QFileDialog::tr("All Files (*)"));
    if (chosen && !files.isEmpty())
        m_soundFileEdit->setText(files.constFirst());
}

void SettingsDialog::onPreviewToggled(bool on)
{
    if (on) {
        m_previewTimer->start(m_repeatField->value() * 1000);
        playPreview();
    } else {
        // A sound already playing runs to its end.
        m_previewTimer->stop();
    }
}

void SettingsDialog::playPreview()
{
    m_player.play(m_soundFileEdit->text());
    // A repeat time changed meanwhile applies from the next repeat on.
    if (m_previewTimer->isActive() && m_previewTimer->interval() != m_repeatField->value() * 1000)
        m_previewTimer->setInterval(m_repeatField->value() * 1000);
}

void SettingsDialog::done(int result)
{
    m_previewTimer->stop();
    m_previewButton->setChecked(false);
    QDialog::done(result);
}
