/*
 * Drives RemotePublisher directly, with no broker: the test plays the broker by calling
 * brokerConnected, brokerFailed and messageArrived, and records what the publisher emits on its
 * signals. configure() sets the base topic, discovery prefix, discovery and reset flags. What it
 * emits depends on the previous configuration, so the order of configure calls matters. The
 * publisher keeps the last alarm state and reading, so a later connection can send them again, and
 * it tracks whether an outage is in progress, so that one outage gives one outageBegan line.
 */
#include "core/remote_publisher.h"

#include <QSignalSpy>
#include <QtTest>

// What the publisher asks to send and when, the remote reset command, and
// its status and problem lines, without a broker.
class TestRemotePublisher : public QObject
{
    Q_OBJECT
private slots:
    void connectionRepeatsWhatBrokerMayHaveLost();
    void alarmGoesOutOnChangeOnly();
    void resetCommand_data();
    void resetCommand();
    void oneProblemLinePerOutage();
    void movingTopicRemovesWhatWasDescribed();
};

namespace {

const DiscoveryDevice Device{QStringLiteral("incumon"), QStringLiteral("shed"), QStringLiteral("1.21")};

QList<MqttMessage> messagesOf(const QSignalSpy &spy)
{
    QList<MqttMessage> messages;
    // Each publishRequested emission carries one MqttMessage as its first argument.
    for (const QList<QVariant> &args : spy)
        messages << args.at(0).value<MqttMessage>();
    return messages;
}

QStringList topicsOf(const QList<MqttMessage> &messages)
{
    QStringList topics;
    for (const MqttMessage &m : messages)
        topics << m.topic;
    return topics;
}

} // namespace

void TestRemotePublisher::connectionRepeatsWhatBrokerMayHaveLost()
{
    RemotePublisher publisher(Device);
    // configure() runs before the spies exist, so the discovery it may emit here is not counted.
    publisher.configure(QStringLiteral("farm/one"), QStringLiteral("homeassistant"), true, true);
    QSignalSpy published(&publisher, &RemotePublisher::publishRequested);
    QSignalSpy subscribed(&publisher, &RemotePublisher::subscriptionChanged);

    RemoteAlarmState alarm;
    alarm.t2 = true;
    alarm.active = true;
    publisher.publishAlarmState(alarm);
    publisher.publishReading(Reading{375, 374, 291, 55, QStringLiteral("_2_4____")}, QDateTime::currentDateTime());
    // With no connection reported yet, alarm and state still go out at once, in the order they
    // were given.
    QCOMPARE(topicsOf(messagesOf(published)), (QStringList{"farm/one/alarm", "farm/one/state"}));
    published.clear();

    // On connection the publisher sends everything again in a set order: all discovery configs,
    // then the last alarm, then the last reading, because a broker that restarted may have lost
    // its retained copies.
    publisher.brokerConnected(BrokerReport{BrokerOutcome::Connected, QStringLiteral("b"), 1883, {}});
    const QList<MqttMessage> again = messagesOf(published);
    const QList<MqttMessage> discovery = discoveryMessages(publisher.topics(), QStringLiteral("homeassistant"),
                                                           Device, true, true);
    QCOMPARE(again.size(), discovery.size() + 2);
    QCOMPARE(again.mid(0, discovery.size()), discovery);
    QCOMPARE(again.at(discovery.size()).topic, QStringLiteral("farm/one/alarm"));
    QCOMPARE(again.at(discovery.size()).payload, alarmPayload(alarm));
    QCOMPARE(again.last().topic, QStringLiteral("farm/one/state"));
    for (const MqttMessage &m : again)
        QVERIFY2(m.retain, qPrintable(m.topic));
    QCOMPARE(subscribed.size(), 1);
    QCOMPARE(subscribed.at(0).at(0).toString(), QStringLiteral("farm/one/command"));
    // The second argument is true for subscribing and false for unsubscribing.
    QCOMPARE(subscribed.at(0).at(1).toBool(), true);
}

void TestRemotePublisher::alarmGoesOutOnChangeOnly()
{
    RemotePublisher publisher(Device);
    publisher.configure(QStringLiteral("farm/one"), QStringLiteral("homeassistant"), false, false);
    QSignalSpy published(&publisher, &RemotePublisher::publishRequested);
    RemoteAlarmState s;
    // The first call is sent even though it is a default state; the second equals the first and is
    // skipped.
    publisher.publishAlarmState(s);
    publisher.publishAlarmState(s);
    s.noData = true;
    publisher.publishAlarmState(s);
    publisher.publishAlarmState(s);
    s.noData = false;
    publisher.publishAlarmState(s);
    const QList<MqttMessage> sent = messagesOf(published);
    // Three of the five calls go out: the first one, the change to noData, and the change back.
    QCOMPARE(sent.size(), 3);
    for (const MqttMessage &m : sent)
        QCOMPARE(m.delivery, MqttMessage::Delivery::Every);
    QCOMPARE(sent.at(1).payload, alarmPayload(RemoteAlarmState{false, false, false, true, false}));
}

void TestRemotePublisher::resetCommand_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("retained");
    QTest::addColumn<bool>("resets");
    QTest::newRow("allowed") << true << "farm/one/command" << QByteArray("reset_alarm") << false << true;
    // Trailing whitespace is ignored, so a command typed with a newline still resets.
    QTest::newRow("allowed, trailing newline") << true << "farm/one/command" << QByteArray("reset_alarm\n") << false
                                               << true;
    QTest::newRow("not allowed") << false << "farm/one/command" << QByteArray("reset_alarm") << false << false;
    // A retained command is ignored, so a reset left on the broker cannot fire again at each
    // reconnect.
    QTest::newRow("left on the broker") << true << "farm/one/command" << QByteArray("reset_alarm") << true << false;
    QTest::newRow("other command") << true << "farm/one/command" << QByteArray("reboot") << false << false;
    QTest::newRow("other topic") << true << "farm/two/command" << QByteArray("reset_alarm") << false << false;
}

void TestRemotePublisher::resetCommand()
{
    QFETCH(bool, allowed);
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    QFETCH(bool, retained);
    QFETCH(bool, resets);
    RemotePublisher publisher(Device);
    publisher.configure(QStringLiteral("farm/one"), QStringLiteral("homeassistant"), true, allowed);
    QSignalSpy reset(&publisher, &RemotePublisher::resetRequested);
    publisher.messageArrived(topic, payload, retained);
    QCOMPARE(reset.size(), resets ? 1 : 0);
}

void TestRemotePublisher::oneProblemLinePerOutage()
{
    RemotePublisher publisher(Device);
    publisher.configure(QStringLiteral("farm/one"), QStringLiteral("homeassistant"), true, false);
    QSignalSpy status(&publisher, &RemotePublisher::statusChanged);
    QSignalSpy outage(&publisher, &RemotePublisher::outageBegan);
    const auto report = [](BrokerOutcome o) { return BrokerReport{o, QStringLiteral("b"), 1883, {}}; };

    // Down from the start, retried again and again.
    for (int i = 0; i < 5; ++i)
        publisher.brokerFailed(report(BrokerOutcome::Refused));
    QCOMPARE(outage.size(), 1);
    QCOMPARE(status.size(), 1);
    // The same outage, another cause: the status follows, the log does not.
    publisher.brokerFailed(report(BrokerOutcome::NoAnswer));
    QCOMPARE(outage.size(), 1);
    QCOMPARE(status.size(), 2);
    QCOMPARE(status.last().at(0).toString(), brokerReportText(report(BrokerOutcome::NoAnswer)));

    publisher.brokerConnected(report(BrokerOutcome::Connected));
    QCOMPARE(status.last().at(0).toString(), brokerReportText(report(BrokerOutcome::Connected)));
    // After a connection, the next failure starts a new outage, and its line describes the first
    // cause, ConnectionLost, not the Refused that follows.
    publisher.brokerFailed(report(BrokerOutcome::ConnectionLost));
    publisher.brokerFailed(report(BrokerOutcome::Refused));
    QCOMPARE(outage.size(), 2);
    QCOMPARE(outage.last().at(0).toString(), brokerReportText(report(BrokerOutcome::ConnectionLost)));
}

void TestRemotePublisher::movingTopicRemovesWhatWasDescribed()
{
    RemotePublisher publisher(Device);
    publisher.configure(QStringLiteral("farm/one"), QStringLiteral("homeassistant"), true, true);
    const RemoteTopics old = publisher.topics();
    QSignalSpy published(&publisher, &RemotePublisher::publishRequested);
    QSignalSpy subscribed(&publisher, &RemotePublisher::subscriptionChanged);

    publisher.configure(QStringLiteral("farm/uno"), QStringLiteral("homeassistant"), true, true);
    // Moving the topic first empties every config under the old node, then describes everything
    // under the new one, as one ordered stream.
    const QList<MqttMessage> removals = discoveryMessages(old, QStringLiteral("homeassistant"), Device, false, false);
    const QList<MqttMessage> configs = discoveryMessages(publisher.topics(), QStringLiteral("homeassistant"), Device,
                                                         true, true);
    QCOMPARE(messagesOf(published), removals + configs);
    // The old command topic is unsubscribed before the new one is subscribed.
    QCOMPARE(subscribed.size(), 2);
    QCOMPARE(subscribed.at(0), (QList<QVariant>{QStringLiteral("farm/one/command"), false}));
    QCOMPARE(subscribed.at(1), (QList<QVariant>{QStringLiteral("farm/uno/command"), true}));

    // Discovery off: everything described goes; nothing to remove after that.
    published.clear();
    publisher.configure(QStringLiteral("farm/uno"), QStringLiteral("homeassistant"), false, true);
    QCOMPARE(messagesOf(published),
             discoveryMessages(publisher.topics(), QStringLiteral("homeassistant"), Device, false, false));
    published.clear();
    // Discovery was already off, so nothing is left described under the old node and nothing is
    // sent for it.
    publisher.configure(QStringLiteral("farm/dos"), QStringLiteral("homeassistant"), false, true);
    for (const MqttMessage &m : messagesOf(published))
        QVERIFY2(!m.topic.contains(discoveryNodeId(QStringLiteral("farm/uno"))), qPrintable(m.topic));
}

QTEST_GUILESS_MAIN(TestRemotePublisher)
#include "tst_remote_publisher.moc"
