#pragma once

#include "core/mqtt_settings.h"
#include "core/remote_publisher.h"
#include "platform/mqtt_client.h"

#include <QObject>

// The remote alerting as one part of the program: the settings of section
// [Mqtt] applied to an MQTT client and the publisher that feeds it. The
// program connects the data path's filed readings and alarm changes to its
// slots and its resetRequested() to the alarm reset, and shows its status.
//
// Settings that cannot work (checked by MqttSettingsProblem) leave it off and
// say why, once. Every call returns at once.
class RemoteAlerting : public QObject
{
    Q_OBJECT
public:
    // defaultTopic: the base topic when the settings name none.
    RemoteAlerting(DiscoveryDevice device, QString defaultTopic, QObject *parent = nullptr);

    // Starts, reconnects, reconfigures or stops as the settings ask.
    void apply(const MqttSettings &settings);
    // The program ends: goodbye to the broker, waiting a moment at most.
    void shutdown();

    const RemotePublisher &publisher() const { return m_publisher; }
    bool isRunning() const { return m_client.isStarted(); }

public slots:
    void publishReading(const Reading &reading, const QDateTime &filedAt);
    void publishAlarmState(const RemoteAlarmState &state);

signals:
    // A remote "reset_alarm" arrived and remote reset is allowed.
    void resetRequested();
    // The status bar's line; empty when the alerting is off.
    void statusChanged(const QString &text);
    // One line for the problem log: an outage began, settings cannot work,
    // messages were dropped.
    void problem(const QString &text);

private:
    const QString m_defaultTopic;
    MqttClient m_client;
    RemotePublisher m_publisher;
    MqttSettings m_applied;
    bool m_running = false;
};
