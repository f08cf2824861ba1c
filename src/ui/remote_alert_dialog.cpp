/*
 * Builds and runs the MQTT settings dialog: the constructor lays out the fields from an
 * MqttSettings value, settings() reads them back, and accept() closes the dialog only once
 * mqttSettingsProblem() has no objection. A trial connection uses one MqttClient, made on the
 * first press and reused after that. It starts from tryConnection() and ends in onTrialConnected()
 * or onTrialFailed(); each of these stops the client, shows brokerReportText() and enables the
 * button again. The reset warning and the port number follow the topic field and the TLS box
 * through signal connections, so they stay current while the user edits.
 */
#include "remote_alert_dialog.h"

#include "core/broker_outcome.h"
#include "platform/mqtt_client.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

const QString RemoteAlertDialog::Title = QStringLiteral("Удалённое оповещение (MQTT)");

namespace {

// Each field gets an object name so it can be found by name, for example with findChild.
QLineEdit *makeEdit(const QString &name, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    return edit;
}

QCheckBox *makeCheck(const QString &name, const QString &caption, bool checked, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

} // namespace

RemoteAlertDialog::RemoteAlertDialog(const MqttSettings &s, const QString &defaultTopic, QWidget *parent)
    : QDialog(parent), m_defaultTopic(defaultTopic)
{
    setWindowTitle(Title);

    m_enabled = makeCheck(QStringLiteral("CheckEnabled"), QStringLiteral("Отправлять показания и тревоги на брокер MQTT"),
                          s.enabled, this);

    auto *broker = new QGroupBox(QStringLiteral("Брокер"), this);
    m_host = makeEdit(QStringLiteral("EditHost"), s.host, broker);
    m_host->setPlaceholderText(QStringLiteral("имя узла или IP-адрес"));
    m_port = new QSpinBox(broker);
    m_port->setObjectName(QStringLiteral("SpinPort"));
    // QSpinBox clamps setValue to this range, so a stored port of 0 shows as 1 and is saved that
    // way on "Да".
    m_port->setRange(1, 65535);
    m_port->setValue(s.port);
    m_tls = makeCheck(QStringLiteral("CheckTls"), QStringLiteral("Защищённое соединение (TLS)"), s.tls, broker);
    m_caFile = makeEdit(QStringLiteral("EditCaFile"), s.caFile, broker);
    m_caFile->setPlaceholderText(QStringLiteral("сертификаты системы"));
    auto *chooseCa = new QToolButton(broker);
    chooseCa->setObjectName(QStringLiteral("ButtonCaFile"));
    chooseCa->setText(QStringLiteral("..."));
    m_user = makeEdit(QStringLiteral("EditUser"), s.user, broker);
    m_user->setPlaceholderText(QStringLiteral("без имени"));
    m_password = makeEdit(QStringLiteral("EditPassword"), s.password, broker);
    // Dots only; a password field also refuses to be copied from.
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("без пароля"));

    auto *caRow = new QHBoxLayout;
    caRow->addWidget(m_caFile);
    caRow->addWidget(chooseCa);
    auto *brokerForm = new QFormLayout(broker);
    brokerForm->addRow(QStringLiteral("Адрес:"), m_host);
    brokerForm->addRow(QStringLiteral("Порт:"), m_port);
    brokerForm->addRow(m_tls);
    brokerForm->addRow(QStringLiteral("Сертификат центра:"), caRow);
    brokerForm->addRow(QStringLiteral("Пользователь:"), m_user);
    brokerForm->addRow(QStringLiteral("Пароль:"), m_password);

    auto *publishing = new QGroupBox(QStringLiteral("Публикация"), this);
    m_topic = makeEdit(QStringLiteral("EditTopic"), s.topic, publishing);
    // The placeholder shows the topic used when the field is left empty, which is the same
    // fallback updateResetWarning() names.
    m_topic->setPlaceholderText(defaultTopic);
    m_discovery = makeCheck(QStringLiteral("CheckDiscovery"),
                            QStringLiteral("Home Assistant находит инкубатор сам (MQTT discovery)"), s.discovery,
                            publishing);
    m_discoveryPrefix = makeEdit(QStringLiteral("EditDiscoveryPrefix"), s.discoveryPrefix, publishing);
    m_remoteReset = makeCheck(QStringLiteral("CheckRemoteReset"),
                              QStringLiteral("Разрешить сброс тревоги через MQTT"), s.remoteReset, publishing);
    m_resetWarning = new QLabel(publishing);
    m_resetWarning->setObjectName(QStringLiteral("LabelResetWarning"));
    m_resetWarning->setWordWrap(true);
    auto *publishingForm = new QFormLayout(publishing);
    publishingForm->addRow(QStringLiteral("Базовый топик:"), m_topic);
    publishingForm->addRow(m_discovery);
    publishingForm->addRow(QStringLiteral("Префикс обнаружения:"), m_discoveryPrefix);
    publishingForm->addRow(m_remoteReset);
    publishingForm->addRow(m_resetWarning);

    m_tryButton = new QPushButton(QStringLiteral("Проверить соединение"), this);
    m_tryButton->setObjectName(QStringLiteral("ButtonTry"));
    m_trialResult = new QLabel(this);
    m_trialResult->setObjectName(QStringLiteral("LabelTrialResult"));
    m_trialResult->setWordWrap(true);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("LabelProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    // Hidden until accept() finds a problem; the red style sheet only marks why "Да" did nothing.
    m_problem->hide();

    auto *confirm = new QPushButton(QStringLiteral("Да"), this);
    confirm->setObjectName(QStringLiteral("ButtonYes"));
    confirm->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_tryButton);
    buttons->addStretch();
    buttons->addWidget(confirm);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
    layout->addWidget(broker);
    layout->addWidget(publishing);
    layout->addWidget(m_trialResult);
    layout->addWidget(m_problem);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    connect(m_tls, &QCheckBox::toggled, this, &RemoteAlertDialog::onTlsToggled);
    connect(chooseCa, &QToolButton::clicked, this, [this] {
        // Starts at the path already in the field; a cancelled file dialog returns an empty
        // string, so the field is left unchanged.
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Сертификат центра сертификации"),
                                                          m_caFile->text(),
                                                          QStringLiteral("Сертификаты (*.crt *.pem);;Все файлы (*)"));
        if (!file.isEmpty())
            m_caFile->setText(file);
    });
    // Only the topic changes the warning text; the reset box itself does not.
    connect(m_topic, &QLineEdit::textChanged, this, &RemoteAlertDialog::updateResetWarning);
    connect(m_tryButton, &QPushButton::clicked, this, &RemoteAlertDialog::tryConnection);
    connect(confirm, &QPushButton::clicked, this, &RemoteAlertDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &RemoteAlertDialog::reject);
    // Called once here so the warning holds text before the first edit.
    updateResetWarning();
}

RemoteAlertDialog::~RemoteAlertDialog() = default;

// Host, CA file, topic and discovery prefix are trimmed, so " broker.local " is stored as
// "broker.local". User and password are kept as typed, because a leading or trailing space may
// belong to the credential.
MqttSettings RemoteAlertDialog::settings() const
{
    MqttSettings s;
    s.enabled = m_enabled->isChecked();
    s.host = m_host->text().trimmed();
    s.port = m_port->value();
    s.tls = m_tls->isChecked();
    s.caFile = m_caFile->text().trimmed();
    s.user = m_user->text();
    s.password = m_password->text();
    s.topic = m_topic->text().trimmed();
    s.discovery = m_discovery->isChecked();
    s.discoveryPrefix = m_discoveryPrefix->text().trimmed();
    s.remoteReset = m_remoteReset->isChecked();
    return s;
}

void RemoteAlertDialog::accept()
{
    // With a non-empty problem the dialog stays open with the text shown. exec() then still runs,
    // and the caller does not read settings() yet.
    const QString problem = mqttSettingsProblem(settings());
    if (!problem.isEmpty()) {
        m_problem->setText(problem);
        m_problem->show();
        return;
    }
    QDialog::accept();
}

void RemoteAlertDialog::tryConnection()
{
    MqttSettings s = settings();
    // The trial is checked as a connection that is switched on, whatever the first box holds, so
    // it can be tested before it is enabled.
    s.enabled = true;
    const QString problem = mqttSettingsProblem(s);
    if (!problem.isEmpty()) {
        m_trialResult->setText(problem);
        return;
    }
    // The client and its two connections are made only once; making them on every press would
    // connect the slots again and run them twice per answer.
    if (!m_trial) {
        m_trial = new MqttClient(this);
        connect(m_trial, &MqttClient::connected, this, &RemoteAlertDialog::onTrialConnected);
        connect(m_trial, &MqttClient::failed, this, &RemoteAlertDialog::onTrialFailed);
    }
    // An identifier of its own: with the monitor's, the broker would drop the
    // monitor's own connection for the trial's sake.
    const QString clientId = QStringLiteral("incumon-t-%1")
                                 .arg(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 12, 16,
                                      QLatin1Char('0'));
    // The 48 low random bits are written as 12 zero-padded hex digits, e.g. a masked value 0xabc
    // gives "incumon-t-000000000abc".
    m_trial->start(MqttClientOptions::forBroker(s, clientId, QString(), false));
    // Disabled until onTrialConnected() or onTrialFailed() runs, so only one trial at a time uses
    // the shared client.
    m_tryButton->setEnabled(false);
    // Only the progress text is set here; the result replaces it when the client signals.
    m_trialResult->setText(QStringLiteral("Подключение к брокеру MQTT %1:%2…").arg(s.host).arg(s.port));
}

// Ticking TLS while the box holds PlainPort switches it to TlsPort, and unticking switches it
// back. Any other port stays as it is.
void RemoteAlertDialog::onTlsToggled(bool on)
{
    // Follow the usual ports, but keep one the user chose.
    if (on && m_port->value() == MqttSettings::PlainPort)
        m_port->setValue(MqttSettings::TlsPort);
    else if (!on && m_port->value() == MqttSettings::TlsPort)
        m_port->setValue(MqttSettings::PlainPort);
}

void RemoteAlertDialog::onTrialConnected(const BrokerReport &report)
{
    // Stopped as soon as the broker answers: the trial only reports and keeps no connection open.
    m_trial->stop();
    m_trialResult->setText(brokerReportText(report));
    m_tryButton->setEnabled(true);
}

void RemoteAlertDialog::onTrialFailed(const BrokerReport &report)
{
    // A failure ends the trial the same way, so the next press starts afresh on the same client.
    m_trial->stop();
    m_trialResult->setText(brokerReportText(report));
    m_tryButton->setEnabled(true);
}

void RemoteAlertDialog::updateResetWarning()
{
    // A blank or spaces-only topic falls back to the default, so the warning always names the
    // topic actually used for commands.
    const QString topic = m_topic->text().trimmed().isEmpty() ? m_defaultTopic : m_topic->text().trimmed();
    m_resetWarning->setText(
        QStringLiteral("Внимание: сбросить тревогу сможет любой, кому брокер разрешает публиковать в топик "
                       "«%1/command». Включайте, только если на брокере есть пароли и права доступа.")
            .arg(topic));
}
