/*
 * Joins the settings, a RemotePublisher and an MqttClient. The constructor wires the publisher's
 * requests to the client and the client's events back to the publisher, and passes reset, status
 * and problem signals outward. apply() chooses between stopping, refusing settings that cannot
 * work with a reason, and configuring the publisher. It restarts the client only when the client
 * was not running or the connection itself changed. m_running gates readings, but alarm states
 * always reach the publisher.
 */
#include "remote_alerting.h"

RemoteAlerting::RemoteAlerting(DiscoveryDevice device, QString defaultTopic, QObject *parent)
    : QObject(parent), m_defaultTopic(std::move(defaultTopic)), m_publisher(std::move(device))
{
    connect(&m_publisher, &RemotePublisher::publishRequested, &m_client, &MqttClient::publish);
    connect(&m_publisher, &RemotePublisher::subscriptionChanged, &m_client, &MqttClient::setSubscribed);
    connect(&m_publisher, &RemotePublisher::resetRequested, this, &RemoteAlerting::resetRequested);
    connect(&m_publisher, &RemotePublisher::statusChanged, this, &RemoteAlerting::statusChanged);
    connect(&m_publisher, &RemotePublisher::outageBegan, this, &RemoteAlerting::problem);
    connect(&m_client, &MqttClient::connected, &m_publisher, &RemotePublisher::brokerConnected);
    connect(&m_client, &MqttClient::failed, &m_publisher, &RemotePublisher::brokerFailed);
    connect(&m_client, &MqttClient::messageArrived, &m_publisher, &RemotePublisher::messageArrived);
    connect(&m_client, &MqttClient::messagesDropped, this, [this](int count) {
        // The count of dropped messages is placed into the problem line.
        emit problem(QStringLiteral("Брокер MQTT долго был недоступен, и очередь сообщений переполнилась: "
                                    "не отправлено старых сообщений: %1.")
                         .arg(count));
    });
}

void RemoteAlerting::apply(const MqttSettings &settings)
{
    // The previous state and settings are saved before m_applied is overwritten, for the
    // comparison further down.
    const bool wasRunning = m_running;
    const MqttSettings before = m_applied;
    m_applied = settings;
    if (!settings.enabled) {
        m_running = false;
        m_client.stop();
        // An empty status clears the status bar's line while the alerting is off.
        emit statusChanged(QString());
        return;
    }
    const QString reason = mqttSettingsProblem(settings);
    if (!reason.isEmpty()) {
        m_running = false;
        m_client.stop();
        // The same text goes to both the status line and the problem log.
        const QString text = QStringLiteral("Удалённое оповещение (MQTT) выключено: %1").arg(reason);
        emit statusChanged(text);
        emit problem(text);
        return;
    }
    // An empty topic falls back to the default given at construction.
    const QString topic = settings.topic.isEmpty() ? m_defaultTopic : settings.topic;
    // The publisher is reconfigured on every apply, even when the connection is kept.
    m_publisher.configure(topic, settings.discoveryPrefix, settings.discovery, settings.remoteReset);
    // The client keeps its connection only when it was running and needsNewConnection sees no
    // change. After being off, after bad settings, or after a change, it starts afresh.
    if (wasRunning && !settings.needsNewConnection(before))
        return;
    m_running = true;
    // The client id is derived from the topic, and the will and "online" topic come from the
    // publisher; reconnecting stays on.
    m_client.start(MqttClientOptions::forBroker(settings, mqttClientId(topic), m_publisher.topics().availability(),
                                                true));
}

void RemoteAlerting::shutdown()
{
    m_running = false;
    m_client.shutdown();
}

void RemoteAlerting::publishReading(const Reading &reading, const QDateTime &filedAt)
{
    // Readings that arrive while the alerting is off are dropped, not queued.
    if (m_running)
        m_publisher.publishReading(reading, filedAt);
}

void RemoteAlerting::publishAlarmState(const RemoteAlarmState &state)
{
    // Kept while off as well: switching on publishes the state of that moment.
    m_publisher.publishAlarmState(state);
}
