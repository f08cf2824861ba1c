/*
 * Keeps the last settings, the last alarm state and the last state message so it can repeat them
 * all on each brokerConnected, and it only emits requests, never touching the network itself.
 * Until configure has run once, publishReading and publishAlarmState just store their message
 * without emitting it. brokerConnected and brokerFailed share an outage flag that limits
 * outageBegan to one emission per run of failures.
 */
#include "remote_publisher.h"

RemotePublisher::RemotePublisher(DiscoveryDevice device, QObject *parent)
    : QObject(parent), m_device(std::move(device))
{
}

void RemotePublisher::configure(const QString &baseTopic, const QString &discoveryPrefix, bool discovery,
                                bool remoteReset)
{
    // The new values are compared against the old settings before those are overwritten below.
    const bool placeChanged = baseTopic != m_topics.base || discoveryPrefix != m_discoveryPrefix;
    // The clearing messages are built from the old topics and prefix with discovery off, so every
    // entity published there gets an empty payload.
    if (m_configured && m_discovery && placeChanged) {
        // Entities left behind would stay in Home Assistant as unavailable forever.
        for (const MqttMessage &m : discoveryMessages(m_topics, m_discoveryPrefix, m_device, false, false))
            emit publishRequested(m);
    }
    const bool optionsChanged = discovery != m_discovery || remoteReset != m_remoteReset;
    const bool resetChanged = remoteReset != m_remoteReset || baseTopic != m_topics.base;
    // This unsubscribes while m_topics still names the old command topic. Doing it after the
    // assignment would drop the new topic instead.
    if (m_configured && m_remoteReset && resetChanged)
        emit subscriptionChanged(m_topics.command(), false);

    m_topics.base = baseTopic;
    m_discoveryPrefix = discoveryPrefix;
    m_discovery = discovery;
    m_remoteReset = remoteReset;

    // The first call only stores the settings, and the first discovery publish then comes from
    // brokerConnected.
    if (m_configured && (optionsChanged || placeChanged))
        publishDiscovery();
    if (m_configured && m_remoteReset && resetChanged)
        emit subscriptionChanged(m_topics.command(), true);
    m_configured = true;
}

void RemotePublisher::publishReading(const Reading &reading, const QDateTime &filedAt)
{
    MqttMessage message;
    message.topic = m_topics.state();
    message.payload = statePayload(reading, filedAt);
    message.retain = true;
    message.delivery = MqttMessage::Delivery::LatestOnly;
    // The message is stored even before configure, so a later connection can resend the latest
    // reading.
    m_lastState = message;
    if (m_configured)
        emit publishRequested(message);
}

void RemotePublisher::publishAlarmState(const RemoteAlarmState &state)
{
    // Repeats are dropped: the first state is always published, and an unchanged one is not
    // published again.
    if (m_alarm && *m_alarm == state)
        return;
    m_alarm = state;
    if (m_configured)
        emit publishRequested(MqttMessage{m_topics.alarm(), alarmPayload(state), true, MqttMessage::Delivery::Every});
}

void RemotePublisher::brokerConnected(const BrokerReport &report)
{
    // Clearing the flag lets the next failure emit outageBegan again.
    m_inOutage = false;
    emit statusChanged(brokerReportText(report));
    // Discovery, the subscription, the alarm state and the last reading are all sent again,
    // because the broker may have lost its retained messages.
    publishDiscovery();
    if (m_remoteReset)
        emit subscriptionChanged(m_topics.command(), true);
    if (m_alarm)
        emit publishRequested(MqttMessage{m_topics.alarm(), alarmPayload(*m_alarm), true,
                                          MqttMessage::Delivery::LatestOnly});
    if (m_lastState) {
        // The reading may have been filed under a topic used before.
        m_lastState->topic = m_topics.state();
        emit publishRequested(*m_lastState);
    }
}

void RemotePublisher::brokerFailed(const BrokerReport &report)
{
    const QString text = brokerReportText(report);
    // The first failure of a run emits outageBegan. Later failures only update the status line,
    // and only when their outcome differs from the last one.
    if (!m_inOutage) {
        m_inOutage = true;
        m_lastFailure = report.outcome;
        emit outageBegan(text);
        emit statusChanged(text);
    } else if (report.outcome != m_lastFailure) {
        m_lastFailure = report.outcome;
        emit statusChanged(text);
    }
}

void RemotePublisher::messageArrived(const QString &topic, const QByteArray &payload, bool retained)
{
    if (retained || !m_remoteReset || topic != m_topics.command())
        return;
    // trimmed lets the command still match when it has a trailing newline or blanks around it.
    if (payload.trimmed() == ResetAlarmCommand)
        emit resetRequested();
}

void RemotePublisher::publishDiscovery()
{
    for (const MqttMessage &m : discoveryMessages(m_topics, m_discoveryPrefix, m_device, m_discovery, m_remoteReset))
        emit publishRequested(m);
}
