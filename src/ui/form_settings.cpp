#include "form_settings.h"

#include "core/config.h"
#include "core/edition.h"
#include "platform/alarm_sound.h"
#include "platform/autostart.h"
#include "running_settings.h"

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

const QString TFormSettings::kSkipHint = QStringLiteral(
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

TFormSettings::TFormSettings(const Edition &edition, QString configPath, const Autostart &autostart,
                             QString exePath, RunningSettings &running, AlarmSoundPlayer &previewPlayer,
                             QFileDialog &openDialog, QWidget *parent)
    : QDialog(parent)
    , m_edition(edition)
    , m_configPath(std::move(configPath))
    , m_autostart(autostart)
    , m_exePath(std::move(exePath))
    , m_running(running)
    , m_player(previewPlayer)
    , m_openDialog(openDialog)
{
    buildControls();
    FormCreate();
}

TFormSettings::~TFormSettings() = default;

void TFormSettings::buildControls()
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

    ChBoxAutorun = addCheckBox(this, "ChBoxAutorun", QStringLiteral("Автозапуск программы"), {12, 12, 173, 17});
    ChBoxStartInTrey = addCheckBox(this, "ChBoxStartInTrey", QStringLiteral("Скрывать в трей при запуске"),
                                   {12, 32, 189, 17});
    ChBoxMinToTrey = addCheckBox(this, "ChBoxMinToTrey", QStringLiteral("Сворачивать в трей"), {12, 52, 177, 17});
    ChBoxOpenComStart = addCheckBox(this, "ChBoxOpenComStart", QStringLiteral("Открывать порт при запуске"),
                                    {12, 72, 177, 17});
    ChBoxSignalOffData = addCheckBox(this, "ChBoxSignalOffData",
                                     QStringLiteral("Сигнализировать при отсутствии данных от инкубатора"),
                                     {12, 92, 310, 17});
    if (m_edition.hasNoDataSound) {
        SignalOffDataSound = addCheckBox(this, "SignalOffDataSound", QStringLiteral("Подавать звуковой сигнал"),
                                         {32, 112, 177, 17});
        // toggled, not clicked: setting the box while loading runs the handler too.
        connect(ChBoxSignalOffData, &QCheckBox::toggled, this, &TFormSettings::ChBoxSignalOffDataClick);
    }

    // The tall layout lacks the no-data sound row and moves up what follows it.
    const int dy = tall ? -24 : 0;
    const int upDownWidth = tall ? 17 : 16;
    UpDwSkipRx = addNumberField(this, "UpDwSkipRx", "Edit1", 1, 120, 1, {12, 140 + dy, 30 + upDownWidth, 21});
    LbPropuskRx = addLabel(this, "LbPropuskRx", QStringLiteral("Через сколько секунд выводить данные на график"),
                           {64, 144 + dy, 263, 13});
    UpDwTimeSaveFile = addNumberField(this, "UpDwTimeSaveFile", "Edit2", 0, 60, 0,
                                      {12, 168 + dy, 30 + upDownWidth, 21});
    Label3 = addLabel(this, "Label3", QStringLiteral("Через сколько минут сохранять статистику"),
                      {64, 172 + dy, 224, 13});
    Label3->setToolTip(QStringLiteral("0 - не сохранять"));

    GroupBox2 = new QGroupBox(QStringLiteral("Разрешить тревогу от"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(12, 196 + dy, 309, 41);
    // Т1 and Т2 with the Cyrillic letter Т.
    ChBoxT1_en = addCheckBox(GroupBox2, "ChBoxT1_en", QStringLiteral("Т1"), {8, 16, 65, 17});
    ChBoxT2_en = addCheckBox(GroupBox2, "ChBoxT2_en", QStringLiteral("Т2"), {80, 16, 65, 17});
    ChBoxHM_en = addCheckBox(GroupBox2, "ChBoxHM_en", QStringLiteral("Влажности"), {152, 16, 81, 17});
    for (QCheckBox *box : {ChBoxT1_en, ChBoxT2_en, ChBoxHM_en})
        box->setChecked(true);

    GroupBox1 = new QGroupBox(QStringLiteral("Звук тревоги"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(12, 244 + dy, 309, 77);
    EditFileAlarmSound = new QLineEdit(GroupBox1);
    EditFileAlarmSound->setObjectName(QStringLiteral("EditFileAlarmSound"));
    EditFileAlarmSound->setGeometry(9, 20, 228, 21);
    SpBtnFileAlarmSound = new QToolButton(GroupBox1);
    SpBtnFileAlarmSound->setObjectName(QStringLiteral("SpBtnFileAlarmSound"));
    SpBtnFileAlarmSound->setText(QStringLiteral("..."));
    SpBtnFileAlarmSound->setAutoRaise(true);
    SpBtnFileAlarmSound->setGeometry(246, 19, 23, 22);
    SpBtnPlayAlarm = new QToolButton(GroupBox1);
    SpBtnPlayAlarm->setObjectName(QStringLiteral("SpBtnPlayAlarm"));
    SpBtnPlayAlarm->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    SpBtnPlayAlarm->setAutoRaise(true);
    SpBtnPlayAlarm->setCheckable(true);
    SpBtnPlayAlarm->setGeometry(274, 19, 23, 22);
    Label1 = addLabel(GroupBox1, "Label1", QStringLiteral("Повтор звука через"), {8, 52, 101, 13});
    UpDown1 = addNumberField(GroupBox1, "UpDown1", "EditTimSound", 1, 99, 3, {116, 48, 25 + 16, 21});
    Label2 = addLabel(GroupBox1, "Label2", QStringLiteral("сек."), {164, 52, 21, 13});

    Button1 = new QPushButton(QStringLiteral("Да"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(128, tall ? 316 : 329, 75, 25);
    // Enter in a field must not confirm the dialog behind the user's back.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);

    const std::initializer_list<QWidget *> captioned{
        ChBoxAutorun, ChBoxStartInTrey, ChBoxMinToTrey, ChBoxOpenComStart, ChBoxSignalOffData,
        SignalOffDataSound, LbPropuskRx, Label3, ChBoxT1_en, ChBoxT2_en, ChBoxHM_en, Label1, Label2};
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

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    connect(Button1, &QPushButton::clicked, this, &TFormSettings::Button1Click);
    connect(SpBtnFileAlarmSound, &QToolButton::clicked, this, &TFormSettings::SpBtnFileAlarmSoundClick);
    connect(SpBtnPlayAlarm, &QToolButton::clicked, this, &TFormSettings::SpBtnPlayAlarmClick);
    connect(Timer1, &QTimer::timeout, this, &TFormSettings::Timer1Timer);
}

void TFormSettings::FormCreate()
{
    ChBoxAutorun->setChecked(m_autostart.isEnabledFor(m_exePath));

    const DialogSettings settings = Config(m_configPath).readDialog(m_edition);
    ChBoxOpenComStart->setChecked(settings.openStart);
    ChBoxSignalOffData->setChecked(settings.enables.NoDataSignal); // runs ChBoxSignalOffDataClick on a change
    if (SignalOffDataSound)
        SignalOffDataSound->setChecked(settings.enables.NoDataSound);
    ChBoxMinToTrey->setChecked(settings.minToTray);
    ChBoxStartInTrey->setChecked(settings.startInTray);
    if (SignalOffDataSound && !ChBoxSignalOffData->isChecked()) {
        SignalOffDataSound->setChecked(false);
        SignalOffDataSound->setEnabled(false);
    }

    ChBoxT1_en->setChecked(settings.enables.AlarmEnabledT1);
    ChBoxT2_en->setChecked(settings.enables.AlarmEnabledT2);
    ChBoxHM_en->setChecked(settings.enables.AlarmEnabledHM);

    // The spin boxes clamp values outside their ranges.
    UpDown1->setValue(settings.timeSound);
    UpDwSkipRx->setValue(settings.skipData);
    UpDwTimeSaveFile->setValue(settings.statsPeriod);

    EditFileAlarmSound->setText(m_running.alarmSound());

    QString hint = kSkipHint;
    LbPropuskRx->setToolTip(hint.replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void TFormSettings::Button1Click()
{
    // A number being typed counts as entered.
    for (QSpinBox *spin : {UpDwSkipRx, UpDwTimeSaveFile, UpDown1})
        spin->interpretText();

    // Each write reaches the file at once; a failing one throws and leaves the
    // steps after it undone, with the dialog open.
    Config config(m_configPath);
    const bool noDataSignal = ChBoxSignalOffData->isChecked();
    config.writeBool(ConfigKey::ComPort1OpenStart, ChBoxOpenComStart->isChecked());
    config.writeBool(ConfigKey::ComPort1SignalOffData, noDataSignal);
    if (SignalOffDataSound)
        config.writeBool(ConfigKey::ComPort1SignalOffDataSound, SignalOffDataSound->isChecked());
    m_running.setNoDataSignal(noDataSignal);

    config.writeBool(ConfigKey::FormStartInTrey, ChBoxStartInTrey->isChecked());
    config.writeBool(ConfigKey::FormMinToTrey, ChBoxMinToTrey->isChecked());
    m_running.setMinimizeToTray(ChBoxMinToTrey->isChecked());

    config.writeInt(ConfigKey::AlarmTimeSound, UpDown1->value());
    config.writeInt(ConfigKey::FormSkipData, UpDwSkipRx->value());
    config.writeInt(ConfigKey::LogFileTime, UpDwTimeSaveFile->value());

    m_running.setStatsPeriod(UpDwTimeSaveFile->value());
    m_running.setSkipData(UpDwSkipRx->value());

    config.writeBool(ConfigKey::AlarmT1_enable, ChBoxT1_en->isChecked());
    config.writeBool(ConfigKey::AlarmT2_enable, ChBoxT2_en->isChecked());
    config.writeBool(ConfigKey::AlarmHM_enable, ChBoxHM_en->isChecked());
    m_running.setAlarmEnables(ChBoxT1_en->isChecked(), ChBoxT2_en->isChecked(), ChBoxHM_en->isChecked());
    if (SignalOffDataSound)
        m_running.setNoDataSound(SignalOffDataSound->isChecked());

    if (ChBoxAutorun->isChecked())
        m_autostart.enable(m_exePath);
    else
        m_autostart.disable();

    // Alarm/Sound follows at the main window's close.
    m_running.setAlarmSound(EditFileAlarmSound->text());
    m_running.setAlarmSoundIntervalSeconds(UpDown1->value());
    accept();
}

void TFormSettings::ChBoxSignalOffDataClick()
{
    if (!SignalOffDataSound)
        return;
    if (ChBoxSignalOffData->isChecked()) {
        SignalOffDataSound->setEnabled(true);
    } else {
        SignalOffDataSound->setChecked(false);
        SignalOffDataSound->setEnabled(false);
    }
}

void TFormSettings::SpBtnFileAlarmSoundClick()
{
    m_openDialog.setNameFilter(kWavFilter);
    // The running sound, not the edit's text: an unconfirmed choice starts nowhere.
    m_openDialog.selectFile(m_running.alarmSound());
    const bool chosen = m_openDialog.exec() == QDialog::Accepted;
    const QStringList files = m_openDialog.selectedFiles();
    // The dialog goes back to its owner without a filter, whatever the outcome.
    // An empty list would leave the view filtering *.wav; this is the dialog's
    // own filterless state.
    m_openDialog.setNameFilter(QFileDialog::tr("All Files (*)"));
    if (chosen && !files.isEmpty())
        EditFileAlarmSound->setText(files.constFirst());
}

void TFormSettings::SpBtnPlayAlarmClick()
{
    if (SpBtnPlayAlarm->isChecked()) {
        Timer1->start(UpDown1->value() * 1000);
        Timer1Timer();
    } else {
        // A sound already playing runs to its end.
        Timer1->stop();
    }
}

void TFormSettings::Timer1Timer()
{
    m_player.play(EditFileAlarmSound->text());
    // A repeat time changed meanwhile applies from the next repeat on.
    if (Timer1->isActive() && Timer1->interval() != UpDown1->value() * 1000)
        Timer1->setInterval(UpDown1->value() * 1000);
}

void TFormSettings::FormClose()
{
    Timer1->stop();
    SpBtnPlayAlarm->setChecked(false);
}

void TFormSettings::done(int result)
{
    FormClose();
    QDialog::done(result);
}
