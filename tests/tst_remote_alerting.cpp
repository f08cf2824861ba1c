/*
 * Runs RemoteAlerting against a real broker started by the test and checks what an MQTT client
 * subscribed there receives: retained state, alarm and availability messages, and Home Assistant
 * discovery configs. Each case builds a Broker, and usually a Subscriber, before it calls apply();
 * it then waits on statusChanged until the connected text appears and only after that publishes.
 * The cases cover removing discovery entities, the reset command arriving only once the
 * subscription exists, settings rejected before any connection, and republishing everything after
 * the broker restarts with its retained messages gone.
 */
#include "mqtt_broker.h"
#include "platform/remote_alerting.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using namespace testbroker;

// The remote alerting as the program uses it, against a real broker: what a
// phone or Home Assistant finds there, the remote reset, settings that
// cannot work, and a broker that goes away and comes back.
class TestRemoteAlerting : public QObject
{
    Q_OBJECT
private slots:
    void publishesWhatHomeAssistantNeeds();
    void remoteResetOnlyWhenAllowed();
    void unworkableSettingsStayOff_data();
    void unworkableSettingsStayOff();
    void brokerBackGetsEverythingAgain();
};

namespace {

const QString Topic = QStringLiteral("farm/shed");
const DiscoveryDevice Device{QStringLiteral("incumon"), QStringLiteral("shed"), QStringLiteral("1.21")};

// Settings that reach the test broker on the loopback address with the shared credentials.
// Discovery and remote reset are left at MqttSettings' defaults; the first case relies on that and
// expects 16 described entities with no button.
MqttSettings settingsFor(const Broker &broker)
{
    MqttSettings s;
    s.enabled = true;
    s.host = Loopback;
    s.port = broker.port();
    s.user = User;
    s.password = Password;
    s.topic = Topic;
    return s;
}

// Raw tenths and percent: 375 reads back as 37.5 in the state payload, 55 is the humidity, and the
// outputs string has outputs 2 and 4 switched on.
const Reading SomeReading{375, 374, 291, 55, QStringLiteral("_2_4____")};

// The configs of Home Assistant's entities the watcher saw last, by topic.
QMap<QString, QByteArray> discoveryConfigs(Subscriber &watcher)
{
    QMap<QString, QByteArray> configs;
    for (const Received &r : watcher.received()) {
        // A later message on the same topic overwrites an earlier one, so the map holds each
        // topic's latest payload. An empty payload is Home Assistant's removal of that entity.
        if (r.topic.startsWith(QLatin1String("homeassistant/")))
            configs[r.topic] = r.payload;
    }
    return configs;
}

bool connectedStatus(const QSignalSpy &status)
{
    // Only the latest status counts, because earlier ones may come from connection attempts that
    // failed.
    return !status.isEmpty() && status.last().at(0).toString().startsWith(QStringLiteral("Подключено"));
}

} // namespace

void TestRemoteAlerting::publishesWhatHomeAssistantNeeds()
{
    Broker broker({true, false});
    QVERIFY(broker.start());
    Subscriber watcher(broker, {Topic + QStringLiteral("/#"), QStringLiteral("homeassistant/#")}, true);
    QTRY_VERIFY(watcher.subscribed());

    RemoteAlerting alerting(Device, QStringLiteral("incumon/shed-incumon"));
    QSignalSpy status(&alerting, &RemoteAlerting::statusChanged);
    alerting.apply(settingsFor(broker));
    // Publishing before the connection is up is not what this case checks, so it waits for the
    // connected status first.
    QTRY_VERIFY(connectedStatus(status));
    RemoteAlarmState alarm;
    alarm.humidity = true;
    alarm.active = true;
    alerting.publishAlarmState(alarm);
    alerting.publishReading(SomeReading, QDateTime::currentDateTime());

    // The state and alarm messages can arrive in either order, so the case waits for both.
    QTRY_VERIFY(watcher.last(Topic + QStringLiteral("/state")) && watcher.last(Topic + QStringLiteral("/alarm")));
    const QJsonObject state = QJsonDocument::fromJson(watcher.last(Topic + QStringLiteral("/state"))->payload).object();
    QCOMPARE(state.value(QStringLiteral("t1")).toDouble(), 37.5);
    QCOMPARE(state.value(QStringLiteral("heater")).toBool(), true);
    const QJsonObject alarmSeen = QJsonDocument::fromJson(watcher.last(Topic + QStringLiteral("/alarm"))->payload).object();
    QCOMPARE(alarmSeen.value(QStringLiteral("humidity")).toBool(), true);
    QCOMPARE(alarmSeen.value(QStringLiteral("active")).toBool(), true);
    QCOMPARE(watcher.last(Topic + QStringLiteral("/availability"))->payload, QByteArray("online"));

    QMap<QString, QByteArray> configs = discoveryConfigs(watcher);
    // 17 topics: 4 sensors, 12 binary sensors and the reset button, the same totals that
    // tst_remote_payloads expects from discoveryMessages.
    QCOMPARE(configs.size(), 17);
    int described = 0;
    for (const QByteArray &payload : configs)
        described += payload.isEmpty() ? 0 : 1;
    QCOMPARE(described, 16); // remote reset is off: no button

    // Discovery off: Home Assistant is told to forget every entity.
    MqttSettings off = settingsFor(broker);
    off.discovery = false;
    alerting.apply(off);
    // The lambda is called right away, and QTRY_VERIFY evaluates the whole expression again on
    // each retry until every latest config is empty.
    QTRY_VERIFY([&] {
        for (const QByteArray &payload : discoveryConfigs(watcher)) {
            if (!payload.isEmpty())
                return false;
        }
        return true;
    }());
    // A retained message with an empty payload deletes the broker's retained message for that
    // topic, so a client that subscribes now gets no discovery configs. Waiting for availability
    // first ensures the retained messages have been delivered before the empty map is checked.
    Subscriber later(broker, {QStringLiteral("homeassistant/#"), Topic + QStringLiteral("/availability")}, true);
    QTRY_VERIFY(later.last(Topic + QStringLiteral("/availability")));
    QVERIFY(discoveryConfigs(later).isEmpty());
}

void TestRemoteAlerting::remoteResetOnlyWhenAllowed()
{
    Broker broker({true, false});
    QVERIFY(broker.start());
    Subscriber watcher(broker, {Topic + QStringLiteral("/alarm")}, true);
    QTRY_VERIFY(watcher.subscribed());
    // An empty second argument, unlike the first case, so here the topics depend only on the
    // configured base topic.
    RemoteAlerting alerting(Device, QString());
    QSignalSpy status(&alerting, &RemoteAlerting::statusChanged);
    QSignalSpy reset(&alerting, &RemoteAlerting::resetRequested);
    MqttSettings s = settingsFor(broker);
    alerting.apply(s);
    QTRY_VERIFY(connectedStatus(status));
    // Sent with QoS 1 and no retain flag, so a command that finds no subscriber is dropped rather
    // than kept for a later subscription.
    const QStringList resetCommand{QStringLiteral("-h"), Loopback, QStringLiteral("-p"), QString::number(broker.port()),
                                   QStringLiteral("-u"), WatcherUser, QStringLiteral("-P"), WatcherPassword,
                                   QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                                   Topic + QStringLiteral("/command"), QStringLiteral("-m"), QStringLiteral("reset_alarm")};

    // Not allowed: the command finds nobody listening.
    QVERIFY(run(QStringLiteral("mosquitto_pub"), resetCommand));
    s.remoteReset = true;
    alerting.apply(s);
    // An alarm change after the subscription: once the broker passes it on,
    // it has taken the subscription too.
    RemoteAlarmState latched;
    latched.t1 = true;
    alerting.publishAlarmState(latched);
    QTRY_VERIFY(watcher.last(Topic + QStringLiteral("/alarm"))
                && watcher.last(Topic + QStringLiteral("/alarm"))->payload == alarmPayload(latched));
    // The command sent while reset was off did not show up once the subscription came into place.
    QCOMPARE(reset.size(), 0);

    QVERIFY(run(QStringLiteral("mosquitto_pub"), resetCommand));
    QTRY_COMPARE(reset.size(), 1);
}

void TestRemoteAlerting::unworkableSettingsStayOff_data()
{
    QTest::addColumn<MqttSettings>("settings");
    QTest::addColumn<QString>("reason");
    // Each row changes one field of the previous one, so every later row keeps a valid port and
    // host and fails for one reason only.
    MqttSettings s;
    s.enabled = true;
    s.host = Loopback;
    s.port = 0;
    QTest::newRow("port 0") << s << QStringLiteral("от 1 до 65535");
    s.port = 99999;
    QTest::newRow("port 99999") << s << QStringLiteral("от 1 до 65535");
    s.port = 1883;
    s.host.clear();
    QTest::newRow("no host") << s << QStringLiteral("Не указан адрес брокера");
    s.host = Loopback;
    s.topic = QStringLiteral("farm/#");
    QTest::newRow("wildcard topic") << s << QStringLiteral("не может содержать «#» или «+»");
}

void TestRemoteAlerting::unworkableSettingsStayOff()
{
    QFETCH(MqttSettings, settings);
    QFETCH(QString, reason);
    RemoteAlerting alerting(Device, QStringLiteral("incumon/shed-incumon"));
    QSignalSpy status(&alerting, &RemoteAlerting::statusChanged);
    QSignalSpy problem(&alerting, &RemoteAlerting::problem);
    // The settings are rejected straight away: no broker is running here, and the counts are
    // checked with no wait.
    alerting.apply(settings);
    QVERIFY(!alerting.isRunning());
    QCOMPARE(status.size(), 1);
    QCOMPARE(problem.size(), 1);
    // The status starts with the fixed "remote alerting is off" prefix, and the row's reason
    // follows it; QVERIFY2 prints the whole line when the reason is missing.
    QVERIFY(status.at(0).at(0).toString().startsWith(QStringLiteral("Удалённое оповещение (MQTT) выключено: ")));
    QVERIFY2(status.at(0).at(0).toString().contains(reason), qPrintable(status.at(0).at(0).toString()));
    // Readings while off go nowhere and break nothing.
    alerting.publishReading(SomeReading, QDateTime::currentDateTime());
    // The fourth field is noData, as the alarm payload compared in tst_remote_publisher shows.
    alerting.publishAlarmState(RemoteAlarmState{true, false, false, false, true});
}

void TestRemoteAlerting::brokerBackGetsEverythingAgain()
{
    Broker broker({true, false});
    QVERIFY(broker.start());
    RemoteAlerting alerting(Device, QString());
    QSignalSpy status(&alerting, &RemoteAlerting::statusChanged);
    QSignalSpy problem(&alerting, &RemoteAlerting::problem);
    alerting.apply(settingsFor(broker));
    QTRY_VERIFY(connectedStatus(status));
    // noData is set, so after the restart the alarm payload shows that it came from this stored
    // state and not from a default one.
    const RemoteAlarmState noData{false, false, false, true, true};
    alerting.publishAlarmState(noData);
    alerting.publishReading(SomeReading, QDateTime::currentDateTime());

    // Killed: it forgets every retained message (no persistence).
    broker.kill();
    // One problem line for the lost connection, and its text names the loss.
    QTRY_COMPARE(problem.size(), 1);
    QVERIFY2(problem.at(0).at(0).toString().contains(QStringLiteral("потеряна")),
             qPrintable(problem.at(0).at(0).toString()));
    QVERIFY(broker.start());
    // Reconnecting can take several retry intervals, so this wait is much longer than the default
    // QTRY timeout.
    QTRY_VERIFY_WITH_TIMEOUT(connectedStatus(status), 20000);
    // One line for the whole outage, however many attempts it took.
    QCOMPARE(problem.size(), 1);

    Subscriber phone(broker, {Topic + QStringLiteral("/#"), QStringLiteral("homeassistant/#")}, true);
    // Removals are not kept: the button (remote reset is off) is not among them.
    QTRY_VERIFY(phone.last(Topic + QStringLiteral("/state")) && phone.last(Topic + QStringLiteral("/alarm"))
                && discoveryConfigs(phone).size() == 16);
    QCOMPARE(phone.last(Topic + QStringLiteral("/availability"))->payload, QByteArray("online"));
    QCOMPARE(phone.last(Topic + QStringLiteral("/alarm"))->payload, alarmPayload(noData));
    // The state comes back with the retain flag set, so a phone that subscribes late still gets
    // the last reading.
    QVERIFY(phone.last(Topic + QStringLiteral("/state"))->retained);
}

QTEST_GUILESS_MAIN(TestRemoteAlerting)
#include "tst_remote_alerting.moc"
