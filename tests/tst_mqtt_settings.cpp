/*
 * Checks the MQTT settings rules in mqttSettingsProblem, the topic and client id builders, the
 * broker messages from brokerReportText, and the waits from ReconnectBackoff. QtTest runs each
 * _data slot first to fill a table of rows, then runs the matching test slot once per row, which
 * reads the row with QFETCH. The helper working() gives settings that pass, and each problem row
 * changes one field from it, so the expected reason can only come from that field. MqttSettings
 * and BrokerReport go into table columns, so QMetaType must know both types.
 */
#include "core/broker_outcome.h"
#include "core/mqtt_settings.h"
#include "core/reconnect_backoff.h"

#include <QTemporaryDir>
#include <QtTest>

// The [Mqtt] values the alerting refuses and why, the messages the user reads
// about the broker, and the waits between attempts.
class TestMqttSettings : public QObject
{
    Q_OBJECT
private slots:
    void problems_data();
    void problems();
    void absentSectionMeansOff();
    void defaultTopic_data();
    void defaultTopic();
    void clientIdIsStableAndShort();
    void reportTexts_data();
    void reportTexts();
    void waitsGrowAndReset();
};

namespace {

// Enabled settings with a host and every other field left at its default; the "working" row shows
// that mqttSettingsProblem accepts them.
MqttSettings working()
{
    MqttSettings s;
    s.enabled = true;
    s.host = QStringLiteral("192.168.1.10");
    return s;
}

} // namespace

void TestMqttSettings::problems_data()
{
    QTest::addColumn<MqttSettings>("settings");
    QTest::addColumn<QString>("problem"); // a part of the reason; empty: none

    QTest::newRow("working") << working() << QString();
    // s is reused from row to row and reset with working() only at group boundaries, so "port
    // 99999" still has the working host and the host rows change nothing but the host.
    MqttSettings s = working();
    s.port = 0;
    QTest::newRow("port 0") << s << QStringLiteral("от 1 до 65535, а указан 0");
    s.port = 99999;
    QTest::newRow("port 99999") << s << QStringLiteral("от 1 до 65535, а указан 99999");
    s = working();
    s.host.clear();
    QTest::newRow("no host") << s << QStringLiteral("Не указан адрес брокера");
    s.host = QStringLiteral("   ");
    QTest::newRow("blank host") << s << QStringLiteral("Не указан адрес брокера");
    s.host = QStringLiteral("mqtt://broker");
    QTest::newRow("host as a URL") << s << QStringLiteral("без «mqtt://»");
    s = working();
    // Disabled settings report nothing, even with no host and port 0, so every check applies only
    // when enabled is true.
    s.enabled = false;
    s.host.clear();
    s.port = 0;
    QTest::newRow("off: anything goes") << s << QString();
    s = working();
    s.topic = QStringLiteral("farm/#");
    QTest::newRow("topic with #") << s << QStringLiteral("не может содержать «#» или «+»");
    s.topic = QStringLiteral("farm/+/incubator");
    QTest::newRow("topic with +") << s << QStringLiteral("не может содержать «#» или «+»");
    s.topic = QStringLiteral("farm/");
    QTest::newRow("topic ending in /") << s << QStringLiteral("не должен начинаться или кончаться");
    s.topic = QStringLiteral("farm/инкубатор 1");
    // Cyrillic letters and a blank are accepted in a topic; among these rows, only '#', '+' and a
    // slash at either end are refused.
    QTest::newRow("topic with Cyrillic and a blank") << s << QString();
    s = working();
    s.discoveryPrefix.clear();
    QTest::newRow("no discovery prefix") << s << QStringLiteral("Не указан префикс");
    // With discovery off, an empty prefix is no longer a problem.
    s.discovery = false;
    QTest::newRow("no prefix, no discovery") << s << QString();
    s = working();
    s.tls = true;
    s.caFile = QStringLiteral("/nonexistent/ca.crt");
    QTest::newRow("missing certificate file") << s << QStringLiteral("«/nonexistent/ca.crt» не найден");
    // TLS with no CA file is accepted and leans on the system certificates; only a named file that
    // does not exist is refused.
    s.caFile.clear();
    QTest::newRow("system certificates") << s << QString();
    s = working();
    s.password = QStringLiteral("secret");
    QTest::newRow("password without user") << s << QStringLiteral("без имени пользователя");
}

void TestMqttSettings::problems()
{
    QFETCH(MqttSettings, settings);
    QFETCH(QString, problem);
    const QString reason = mqttSettingsProblem(settings);
    if (problem.isEmpty())
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
    else
        QVERIFY2(reason.contains(problem), qPrintable(reason));
    // The one row with a password uses "secret", and no reason may quote it back.
    QVERIFY(!reason.contains(QStringLiteral("secret")));
}

void TestMqttSettings::absentSectionMeansOff()
{
    const MqttSettings absent;
    QVERIFY(!absent.enabled);
    QCOMPARE(absent.port, 1883);
    QVERIFY(absent.discovery);
    QCOMPARE(absent.discoveryPrefix, QStringLiteral("homeassistant"));
    QVERIFY(!absent.remoteReset);
    // Since enabled is false, none of the other fields is checked.
    QVERIFY(mqttSettingsProblem(absent).isEmpty());
}

void TestMqttSettings::defaultTopic_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("monitor");
    QTest::addColumn<QString>("topic");
    QTest::newRow("plain") << "shed" << "incumon" << "" << "incumon/shed-incumon";
    QTest::newRow("tall") << "shed" << "incumon-tall" << "" << "incumon/shed-incumon-tall";
    QTest::newRow("named monitor") << "shed" << "incumon" << "Инкубатор 2" << "incumon/shed-incumon-Инкубатор_2";
    // Traced: in host "a/b+c#d", each '/', '+' and '#' becomes '_', giving "a_b_c_d". Program
    // "incumon" is then joined with '-', and the whole sits under "incumon/". A monitor name is
    // added after a further '-', with its blank turned into '_'.
    QTest::newRow("odd host") << "a/b+c#d" << "incumon" << "" << "incumon/a_b_c_d-incumon";
}

void TestMqttSettings::defaultTopic()
{
    QFETCH(QString, host);
    QFETCH(QString, program);
    QFETCH(QString, monitor);
    QFETCH(QString, topic);
    QCOMPARE(defaultMqttTopic(host, program, monitor), topic);
    // Every default topic must also pass the topic rules, which is why the wildcard characters
    // from the host are replaced.
    MqttSettings s = working();
    s.topic = topic;
    QVERIFY(mqttSettingsProblem(s).isEmpty());
}

void TestMqttSettings::clientIdIsStableAndShort()
{
    const QString a = mqttClientId(QStringLiteral("incumon/shed-incumon"));
    QCOMPARE(a, mqttClientId(QStringLiteral("incumon/shed-incumon")));
    QVERIFY(a != mqttClientId(QStringLiteral("incumon/shed-incumon-tall")));
    // 23 characters is the client id length the MQTT 3.1.1 standard requires every server to
    // accept.
    QVERIFY(a.size() <= 23);
    QVERIFY(a.startsWith(QStringLiteral("incumon-")));
}

void TestMqttSettings::reportTexts_data()
{
    QTest::addColumn<BrokerReport>("report");
    QTest::addColumn<QString>("text");
    // Every report uses port 1883, host broker.lan unless another is given, and an empty detail. A
    // detail, when given, follows a colon before the final full stop.
    const auto r = [](BrokerOutcome o, const QString &host = QStringLiteral("broker.lan"), const QString &detail = {}) {
        return BrokerReport{o, host, 1883, detail};
    };
    QTest::newRow("connected") << r(BrokerOutcome::Connected) << "Подключено к брокеру MQTT broker.lan:1883.";
    QTest::newRow("host not found") << r(BrokerOutcome::HostNotFound, QStringLiteral("brokr.lan"))
                                    << "Брокер MQTT не найден: узла с именем «brokr.lan» нет в сети.";
    QTest::newRow("refused") << r(BrokerOutcome::Refused) << "Брокер MQTT broker.lan:1883 отказал в подключении.";
    QTest::newRow("refused, reason") << r(BrokerOutcome::Refused, QStringLiteral("broker.lan"),
                                          QStringLiteral("служба брокера сейчас недоступна"))
                                     << "Брокер MQTT broker.lan:1883 отказал в подключении: служба брокера сейчас "
                                        "недоступна.";
    QTest::newRow("login") << r(BrokerOutcome::BadCredentials)
                           << "Брокер MQTT broker.lan:1883 не принял имя пользователя или пароль.";
    QTest::newRow("certificate") << r(BrokerOutcome::CertificateNotTrusted)
                                 << "Сертификат брокера MQTT broker.lan:1883 не вызывает доверия: он не подписан "
                                    "указанным центром сертификации или выдан на другое имя.";
    QTest::newRow("no answer") << r(BrokerOutcome::NoAnswer) << "Брокер MQTT broker.lan:1883 не ответил за 10 секунд.";
    // An IPv6 literal host is put in brackets so its colons are not read as the port separator.
    QTest::newRow("IPv6") << r(BrokerOutcome::NoAnswer, QStringLiteral("::1"))
                          << "Брокер MQTT [::1]:1883 не ответил за 10 секунд.";
    QTest::newRow("lost") << r(BrokerOutcome::ConnectionLost) << "Связь с брокером MQTT broker.lan:1883 потеряна.";
    QTest::newRow("network") << r(BrokerOutcome::NetworkError, QStringLiteral("broker.lan"),
                                  QStringLiteral("Сеть недоступна"))
                             << "Нет связи с брокером MQTT broker.lan:1883: Сеть недоступна.";
}

void TestMqttSettings::reportTexts()
{
    QFETCH(BrokerReport, report);
    QFETCH(QString, text);
    QCOMPARE(brokerReportText(report), text);
}

void TestMqttSettings::waitsGrowAndReset()
{
    using std::chrono::seconds;
    ReconnectBackoff backoff;
    QList<qint64> waits;
    for (int i = 0; i < 9; ++i)
        waits << backoff.next(BrokerOutcome::Refused).count();
    // Refused doubles from 1 second: 1, 2, 4, 8, 16, 32. The next doubling would give 64, so the
    // wait is capped at 60 and stays there.
    QCOMPARE(waits, (QList<qint64>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    backoff.reset();
    // After reset the sequence starts again from 1 second.
    QCOMPARE(backoff.next(BrokerOutcome::ConnectionLost), seconds(1));
    // The user must act: no use asking again soon.
    QCOMPARE(backoff.next(BrokerOutcome::BadCredentials), seconds(60));
    QCOMPARE(backoff.next(BrokerOutcome::CertificateNotTrusted), seconds(60));
    // Traced: after the 1 second, the two fixed 60-second waits did not move the doubling on, so
    // NoAnswer gets 2.
    QCOMPARE(backoff.next(BrokerOutcome::NoAnswer), seconds(2));
}

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestMqttSettings)
#include "tst_mqtt_settings.moc"
