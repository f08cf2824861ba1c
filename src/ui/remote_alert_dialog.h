#pragma once

#include "core/mqtt_settings.h"

#include <QDialog>

class MqttClient;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
struct BrokerReport;

// The modal dialog "Удалённое оповещение (MQTT)": the keys of section [Mqtt],
// a trial of the connection, and the warning that goes with remote reset.
//
// The password is shown as dots only and cannot be copied out. "Да" accepts
// only settings that can work (MqttSettingsProblem); otherwise the dialog
// stays open and says why. The caller reads settings() after exec() and
// stores them. The trial connects once with what the fields hold, under a
// client identifier of its own and without touching the monitor's topics, and
// says in plain Russian how it went; the window never waits for it.
class RemoteAlertDialog : public QDialog
{
    Q_OBJECT
public:
    static const QString Title;

    // defaultTopic: shown when the settings name no topic of their own.
    RemoteAlertDialog(const MqttSettings &settings, const QString &defaultTopic, QWidget *parent = nullptr);
    ~RemoteAlertDialog() override;

    // The settings as the fields hold them.
    MqttSettings settings() const;

public slots:
    void accept() override;
    // "Проверить соединение".
    void tryConnection();

private:
    void onTlsToggled(bool on);
    void onTrialConnected(const BrokerReport &report);
    void onTrialFailed(const BrokerReport &report);
    void updateResetWarning();

    const QString m_defaultTopic;
    QCheckBox *m_enabled = nullptr;
    QLineEdit *m_host = nullptr;
    QSpinBox *m_port = nullptr;
    QCheckBox *m_tls = nullptr;
    QLineEdit *m_caFile = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_topic = nullptr;
    QCheckBox *m_discovery = nullptr;
    QLineEdit *m_discoveryPrefix = nullptr;
    QCheckBox *m_remoteReset = nullptr;
    QLabel *m_resetWarning = nullptr;
    QPushButton *m_tryButton = nullptr;
    QLabel *m_trialResult = nullptr;
    QLabel *m_problem = nullptr;
    MqttClient *m_trial = nullptr;
};
