/*
 * Drives MqttClient against a mosquitto broker started for each test, and against peers that
 * accept and stay silent or never accept, reading results through QSignalSpy recordings of the
 * connected, failed and messageArrived signals. The broker, and where needed a Subscriber, is
 * started before the client, so retained messages and arrival order can be read back afterwards.
 * The tests read the failed signal's arguments by position: argument 0 is a BrokerReport and
 * argument 1 is the wait before the next attempt. FreezeWatch runs beside the client to show that
 * the test thread kept its event loop turning. outcomeOfMosquittoResult is checked alone, from a
 * table, with no network.
 */
#include "core/remote_payloads.h"
#include "mqtt_broker.h"
#include "platform/mqtt_client.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <mosquitto.h>

#include <cerrno>

using namespace testbroker;

// The MQTT client against a real mosquitto on loopback: what arrives, in
// which order, what the broker keeps, how failures are told, and that the
// caller's thread never waits meanwhile.
class TestMqttClient : public QObject
{
    Q_OBJECT
private slots:
    void outcomeOfLibraryResults_data();
    void outcomeOfLibraryResults();
    void publishesInOrderAndSaysGoodbye();
    void keepsAlarmChangesWhileBrokerIsAway();
    void failures_data();
    void failures();
    void trustedCertificateConnects_data();
    void trustedCertificateConnects();
    void waitsGrowWhileNothingListens();
    void receivesCommandsAndTellsRetainedOnes();
};

namespace {

// Common topic prefix: the alarm, state, availability and command topics all sit under it, so one
// watcher on Base/# sees every one of them.
const QString Base = QStringLiteral("test/incubator");

// Sets only host, port, client id and availability topic; tests add credentials or TLS on top, and
// failures passes 0 and sets the port once it knows the peer.
MqttClientOptions optionsFor(int port)
{
    MqttClientOptions o;
    o.host = Loopback;
    o.port = port;
    o.clientId = QStringLiteral("incumon-test");
    o.availabilityTopic = Base + QStringLiteral("/availability");
    return o;
}

// Retained with Delivery::Every, so each alarm change is expected at the broker;
// keepsAlarmChangesWhileBrokerIsAway counts on all three queued alarms arriving in order.
MqttMessage alarm(const QByteArray &payload)
{
    return MqttMessage{Base + QStringLiteral("/alarm"), payload, true, MqttMessage::Delivery::Every};
}

// Retained but LatestOnly: readings that wait for a connection give way to the newest, so s1
// queued before connecting is expected to vanish behind s2.
MqttMessage state(const QByteArray &payload)
{
    return MqttMessage{Base + QStringLiteral("/state"), payload, true, MqttMessage::Delivery::LatestOnly};
}

// The longest stretch without a tick of a 100 ms timer in this thread: a
// window driven by this thread would not have been repainted for that long.
class FreezeWatch
{
public:
    // The clock starts before the timer, so the first gap is measured from construction; each tick
    // restarts the clock and keeps the larger interval.
    FreezeWatch()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_timer.start(100);
    }
    // Also counts the stretch since the last tick, so a freeze still running when asked is not
    // missed: ticks 100 ms apart and then 1500 ms of silence give 1500.
    qint64 longestGapMs() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// Each spy entry holds one emission's arguments; for both connected and failed the tests take
// argument 0 as the BrokerReport.
BrokerReport reportOf(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(0).value<BrokerReport>();
}

} // namespace

void TestMqttClient::outcomeOfLibraryResults_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("systemError");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<BrokerOutcome>("outcome");
    // A lookup that finds nothing, whatever the resolver's words.
    QTest::newRow("lookup") << int(MOSQ_ERR_EAI) << 0 << QString() << BrokerOutcome::HostNotFound;
    // These MOSQ_ERR_ERRNO rows differ only in the system error, and ECONNREFUSED and ECONNRESET
    // must map to different outcomes.
    QTest::newRow("refused") << int(MOSQ_ERR_ERRNO) << ECONNREFUSED << QString() << BrokerOutcome::Refused;
    QTest::newRow("reset") << int(MOSQ_ERR_ERRNO) << ECONNRESET << QString() << BrokerOutcome::ConnectionLost;
    QTest::newRow("unreachable") << int(MOSQ_ERR_ERRNO) << ENETUNREACH << QString() << BrokerOutcome::NetworkError;
    // For TLS results the logged library text decides: the certificate-verify message must give
    // CertificateNotTrusted, and the other message TlsFailed.
    QTest::newRow("untrusted") << int(MOSQ_ERR_TLS) << 0
                               << "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
                               << BrokerOutcome::CertificateNotTrusted;
    QTest::newRow("other TLS") << int(MOSQ_ERR_TLS) << 0 << "OpenSSL Error[0]: error:0A00010B:SSL routines::wrong version number"
                               << BrokerOutcome::TlsFailed;
    // A lost connection and a missed keep-alive are both expected to read as ConnectionLost.
    QTest::newRow("lost") << int(MOSQ_ERR_CONN_LOST) << 0 << QString() << BrokerOutcome::ConnectionLost;
    QTest::newRow("keep-alive") << int(MOSQ_ERR_KEEPALIVE) << 0 << QString() << BrokerOutcome::ConnectionLost;
}

void TestMqttClient::outcomeOfLibraryResults()
{
    QFETCH(int, result);
    QFETCH(int, systemError);
    QFETCH(QString, logged);
    QFETCH(BrokerOutcome, outcome);
    QCOMPARE(outcomeOfMosquittoResult(result, systemError, logged), outcome);
}

void TestMqttClient::publishesInOrderAndSaysGoodbye()
{
    Broker broker({true, false});
    QVERIFY(broker.start());
    // The watcher is subscribed before the client starts, so it sees the availability message
    // first and every later publish.
    Subscriber watcher(broker, {Base + QStringLiteral("/#")}, true);
    QTRY_VERIFY2(watcher.subscribed(), qPrintable(watcher.errors() + broker.logText()));

    MqttClient client;
    QSignalSpy connected(&client, &MqttClient::connected);
    MqttClientOptions options = optionsFor(broker.port());
    options.user = User;
    options.password = Password;
    client.start(options);
    // Given before the connection is up: they wait for it.
    client.publish(alarm("a1"));
    client.publish(state("s1"));
    // s2 joins s1 in the queue before connecting; as LatestOnly, s1 should give way to it.
    client.publish(state("s2"));
    client.publish(alarm("a2"));
    QTRY_COMPARE(connected.size(), 1);
    QCOMPARE(reportOf(connected, 0).outcome, BrokerOutcome::Connected);
    // Once connected, s3 to s60 go out one at a time, giving the order check below 58 readings to
    // work on.
    for (int i = 3; i <= 60; ++i)
        client.publish(state(QByteArray("s") + QByteArray::number(i)));

    const QString availability = Base + QStringLiteral("/availability");
    // a1 and a2 were queued around the two states, showing that alarms are not merged the way
    // states are.
    QTRY_COMPARE(watcher.payloadsOf(Base + QStringLiteral("/alarm")), (QList<QByteArray>{"a1", "a2"}));
    QTRY_VERIFY(watcher.last(Base + QStringLiteral("/state"))
                && watcher.last(Base + QStringLiteral("/state"))->payload == "s60");
    // The first message of all is availability online, sent by the client on connecting, ahead of
    // anything it had queued.
    const QList<Received> seen = watcher.received();
    QCOMPARE(seen.first().topic, availability);
    QCOMPARE(seen.first().payload, QByteArray("online"));
    // Waiting readings gave way to the newest; those sent one by one all came, in order.
    const QList<QByteArray> states = watcher.payloadsOf(Base + QStringLiteral("/state"));
    QCOMPARE(states.first(), QByteArray("s2"));
    // mid(1) drops the leading s, so s9 then s10 compare as 9 < 10 rather than as text, where
    // "s10" sorts before "s9".
    for (int i = 1; i < states.size(); ++i)
        QVERIFY(states[i].mid(1).toInt() > states[i - 1].mid(1).toInt());

    // The watcher must then see offline as the last availability payload.
    client.shutdown();
    QTRY_COMPARE(watcher.last(availability)->payload, QByteArray("offline"));
    // What a phone opening its app later finds on the broker.
    Subscriber later(broker, {Base + QStringLiteral("/#")}, true);
    QTRY_VERIFY(later.last(availability) && later.last(Base + QStringLiteral("/alarm"))
                && later.last(Base + QStringLiteral("/state")));
    QCOMPARE(later.last(availability)->payload, QByteArray("offline"));
    QVERIFY(later.last(availability)->retained);
    QCOMPARE(later.last(Base + QStringLiteral("/alarm"))->payload, QByteArray("a2"));
    QCOMPARE(later.last(Base + QStringLiteral("/state"))->payload, QByteArray("s60"));
}

void TestMqttClient::keepsAlarmChangesWhileBrokerIsAway()
{
    Broker broker({false, false});
    QVERIFY(broker.start());
    MqttClient client;
    QSignalSpy connected(&client, &MqttClient::connected);
    QSignalSpy failed(&client, &MqttClient::failed);
    client.start(optionsFor(broker.port()));
    QTRY_COMPARE(connected.size(), 1);
    // Started once connected, so only the outage and the reconnection are timed.
    FreezeWatch freeze;

    broker.kill();
    QTRY_VERIFY(!failed.isEmpty());
    QCOMPARE(reportOf(failed, 0).outcome, BrokerOutcome::ConnectionLost);
    // The first wait after losing a connection is expected to be 1.
    QCOMPARE(failed.at(0).at(1).toInt(), 1);
    // Queued while disconnected: all three alarms should come through in order, while r1 should
    // give way to r2.
    client.publish(alarm("latched"));
    client.publish(state("r1"));
    client.publish(alarm("reset"));
    client.publish(state("r2"));
    client.publish(alarm("latched again"));

    // The next attempt is two seconds away at least: time for the broker and
    // a watcher to be back before the client is.
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() && failed.last().at(1).toInt() >= 2, 10000);
    // Still one connection: the client has not come back before the broker is started again.
    QCOMPARE(connected.size(), 1);
    QVERIFY(broker.start());
    Subscriber watcher(broker, {Base + QStringLiteral("/#")}, false);
    QTRY_VERIFY(watcher.subscribed());
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, 10000);

    QTRY_COMPARE(watcher.payloadsOf(Base + QStringLiteral("/alarm")),
                 (QList<QByteArray>{"latched", "reset", "latched again"}));
    QTRY_COMPARE(watcher.payloadsOf(Base + QStringLiteral("/state")), QList<QByteArray>{"r2"});
    QCOMPARE(watcher.received().first().payload, QByteArray("online"));
    // A gap of a second or more would mean the test thread was held up by the lost connection or
    // the retries.
    QVERIFY2(freeze.longestGapMs() < 1000, qPrintable(QString::number(freeze.longestGapMs())));
}

void TestMqttClient::failures_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<BrokerOutcome>("outcome");
    QTest::addColumn<int>("nextWait");
    // Faults that retrying cannot mend expect a wait of 60; the network faults below start at 1.
    QTest::newRow("wrong password") << "wrong password" << BrokerOutcome::BadCredentials << 60;
    QTest::newRow("no login where one is needed") << "no login" << BrokerOutcome::BadCredentials << 60;
    QTest::newRow("certificate of a stranger") << "stranger" << BrokerOutcome::CertificateNotTrusted << 60;
    QTest::newRow("nothing listens") << "closed port" << BrokerOutcome::Refused << 1;
    QTest::newRow("takes the connection, never answers") << "silent" << BrokerOutcome::NoAnswer << 1;
    QTest::newRow("never takes the connection") << "unanswering" << BrokerOutcome::NoAnswer << 1;
}

void TestMqttClient::failures()
{
    QFETCH(QString, peer);
    QFETCH(BrokerOutcome, outcome);
    QFETCH(int, nextWait);

    // SilentPeer and UnansweringPort are built for every row, but each is used only by its own.
    Broker broker({true, true});
    SilentPeer silent;
    UnansweringPort unanswering;
    MqttClientOptions options = optionsFor(0);
    if (peer == QLatin1String("wrong password") || peer == QLatin1String("no login")) {
        QVERIFY(broker.start());
        options.port = broker.port();
        if (peer == QLatin1String("wrong password")) {
            options.user = User;
            options.password = QStringLiteral("hatch-22-days");
        }
    } else if (peer == QLatin1String("stranger")) {
        QVERIFY(broker.start());
        options.port = broker.tlsPort();
        options.tls = true;
        // The client is given strangerCaFile to trust, and this row expects CertificateNotTrusted.
        options.caFile = broker.strangerCaFile();
        options.user = User;
        options.password = Password;
    } else if (peer == QLatin1String("closed port")) {
        // A port with nothing listening, expected to give Refused.
        options.port = freePort();
    } else if (peer == QLatin1String("silent")) {
        options.port = silent.port();
    } else {
        // A zero port would aim the client at no peer, so the row fails here instead.
        QVERIFY(unanswering.port() != 0);
        options.port = unanswering.port();
    }

    MqttClient client;
    QSignalSpy connected(&client, &MqttClient::connected);
    QSignalSpy failed(&client, &MqttClient::failed);
    FreezeWatch freeze;
    QElapsedTimer clock;
    clock.start();
    client.start(options);
    // 15 s leaves room for the NoAnswer rows, which must themselves take at least 9500 ms.
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 15000);
    const BrokerReport report = reportOf(failed, 0);
    QCOMPARE(report.outcome, outcome);
    QCOMPARE(failed.at(0).at(1).toInt(), nextWait);
    QCOMPARE(report.port, options.port);
    if (outcome == BrokerOutcome::NoAnswer)
        QVERIFY(clock.elapsed() >= 9500);
    QVERIFY(connected.isEmpty());
    // Whenever a password was set, the readable report must not contain it.
    if (!options.password.isEmpty())
        QVERIFY(!brokerReportText(report).contains(options.password));
    QVERIFY2(freeze.longestGapMs() < 1000, qPrintable(QString::number(freeze.longestGapMs())));
}

void TestMqttClient::trustedCertificateConnects_data()
{
    QTest::addColumn<QString>("host");
    // The same trusted CA must let the client connect both by address and by name.
    QTest::newRow("by address") << "127.0.0.1";
    QTest::newRow("by name") << "localhost";
}

void TestMqttClient::trustedCertificateConnects()
{
    QFETCH(QString, host);
    Broker broker({true, true});
    QVERIFY(broker.start());
    MqttClientOptions options = optionsFor(broker.tlsPort());
    options.host = host;
    options.tls = true;
    options.caFile = broker.caFile();
    options.user = User;
    options.password = Password;
    MqttClient client;
    QSignalSpy connected(&client, &MqttClient::connected);
    QSignalSpy failed(&client, &MqttClient::failed);
    client.start(options);
    QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty() || !failed.isEmpty(), 15000);
    // On failure the report's text becomes the test's message.
    if (!failed.isEmpty())
        QFAIL(qPrintable(brokerReportText(reportOf(failed, 0))));
}

void TestMqttClient::waitsGrowWhileNothingListens()
{
    MqttClient client;
    QSignalSpy failed(&client, &MqttClient::failed);
    client.start(optionsFor(freePort()));
    // Failures come at about 0, 1 and 3 s when the waits are 1, 2 and 4, so three fit well inside
    // the 10 s timeout.
    QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 3, 10000);
    QList<int> waits;
    for (const QList<QVariant> &f : failed)
        waits << f.at(1).toInt();
    QCOMPARE(waits.mid(0, 3), (QList<int>{1, 2, 4}));
    client.stop();
}

void TestMqttClient::receivesCommandsAndTellsRetainedOnes()
{
    Broker broker({false, false});
    QVERIFY(broker.start());
    const QString command = Base + QStringLiteral("/command");
    // Shared mosquitto_pub arguments, QoS 1 to the command topic on this broker; each use appends
    // -m and, for the retained one, -r.
    const QStringList publish{QStringLiteral("-h"), Loopback, QStringLiteral("-p"), QString::number(broker.port()),
                              QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"), command};
    // One left on the broker before the client listens.
    QVERIFY(run(QStringLiteral("mosquitto_pub"), publish + QStringList{QStringLiteral("-r"), QStringLiteral("-m"),
                                                                       QStringLiteral("reset_alarm")}));

    const QString other = Base + QStringLiteral("/other");
    MqttClient client;
    QSignalSpy connected(&client, &MqttClient::connected);
    QSignalSpy arrived(&client, &MqttClient::messageArrived);
    // Both subscriptions are set before start, so they are made on connecting and the retained
    // command arrives without further calls.
    client.setSubscribed(command, true);
    client.setSubscribed(other, true);
    client.start(optionsFor(broker.port()));
    QTRY_COMPARE(arrived.size(), 1);
    QCOMPARE(arrived.at(0).at(0).toString(), command);
    QCOMPARE(arrived.at(0).at(1).toByteArray(), QByteArray("reset_alarm"));
    // Argument 2 tells whether the message came retained: true for the one left before the client
    // listened, false for the live one below.
    QCOMPARE(arrived.at(0).at(2).toBool(), true);

    QVERIFY(run(QStringLiteral("mosquitto_pub"), publish + QStringList{QStringLiteral("-m"), QStringLiteral("reset_alarm")}));
    QTRY_COMPARE(arrived.size(), 2);
    QCOMPARE(arrived.at(1).at(2).toBool(), false);

    client.setSubscribed(command, false);
    // The broker keeps each connection's order: once the client's own marker
    // has come back, the broker has ended the subscription; and once the
    // second marker is here, a command sent before it would have come too.
    client.publish(MqttMessage{other, "first marker", false, MqttMessage::Delivery::Every});
    // The third arrival is the client's own first marker on other, to which it is still
    // subscribed.
    QTRY_COMPARE(arrived.size(), 3);
    // The same arguments with the topic changed to other, so the second marker goes where the
    // client still listens.
    QStringList after = publish;
    after.replace(after.indexOf(command), other);
    // Sent to command after unsubscribing, and expected not to arrive.
    QVERIFY(run(QStringLiteral("mosquitto_pub"), publish + QStringList{QStringLiteral("-m"), QStringLiteral("reset_alarm")}));
    QVERIFY(run(QStringLiteral("mosquitto_pub"), after + QStringList{QStringLiteral("-m"), QStringLiteral("second marker")}));
    // If the command still came, it would arrive before the marker and take fourth place, failing
    // the payload check below.
    QTRY_VERIFY(arrived.size() >= 4);
    QCOMPARE(arrived.size(), 4);
    QCOMPARE(arrived.at(3).at(1).toByteArray(), QByteArray("second marker"));
    // One connection throughout, so every arrival belongs to the same session.
    QCOMPARE(connected.size(), 1);
}

QTEST_GUILESS_MAIN(TestMqttClient)
#include "tst_mqtt_client.moc"
