#pragma once

#include "core/broker_outcome.h"
#include "core/mqtt_message.h"
#include "core/remote_payloads.h"

#include <QObject>

#include <optional>

// What the monitor tells a broker and when, without the network: it turns
// filed readings and alarm changes into messages, says everything again when
// a connection is (re)made (the broker may have lost its retained messages),
// takes the remote reset command, and turns the client's reports into one
// status line and one problem line per outage.
//
// It asks for messages by publishRequested; whoever carries them (the MQTT
// client) keeps them while the broker is away. Single-threaded.
class RemotePublisher : public QObject
{
    Q_OBJECT
public:
    explicit RemotePublisher(DiscoveryDevice device, QObject *parent = nullptr);

    // What to publish under which topics. Changing the discovery options asks
    // at once for the discovery messages that match them; leaving a topic or a
    // prefix that had discovery on first removes the entities published there.
    void configure(const QString &baseTopic, const QString &discoveryPrefix, bool discovery, bool remoteReset);
    const RemoteTopics &topics() const { return m_topics; }

public slots:
    // A reading was filed at this local time.
    void publishReading(const Reading &reading, const QDateTime &filedAt);
    // The alarm state now; published only when it changed.
    void publishAlarmState(const RemoteAlarmState &state);

    void brokerConnected(const BrokerReport &report);
    void brokerFailed(const BrokerReport &report);
    // A message from the broker. Retained commands are ignored: a command
    // left on the broker would otherwise act again at every connection.
    void messageArrived(const QString &topic, const QByteArray &payload, bool retained);

signals:
    void publishRequested(const MqttMessage &message);
    void subscriptionChanged(const QString &topic, bool subscribed);
    // The remote reset command came and is allowed: clear the latched alarms.
    void resetRequested();
    // The line for the status bar.
    void statusChanged(const QString &text);
    // A connection failed after working (or never worked): once per outage.
    void outageBegan(const QString &text);

private:
    void publishDiscovery();

    const DiscoveryDevice m_device;
    RemoteTopics m_topics;
    QString m_discoveryPrefix;
    bool m_discovery = false;
    bool m_remoteReset = false;
    bool m_configured = false;

    std::optional<RemoteAlarmState> m_alarm;
    std::optional<MqttMessage> m_lastState;

    bool m_inOutage = false;
    BrokerOutcome m_lastFailure = BrokerOutcome::Connected;
};
